/*
 * Shows a find and replace panel inside a document window and keeps it in step with the
 * controller's state. Edits, clicks and Return go out as calls on the controller's find object;
 * nothing here searches or replaces text. The way back is the controller's stateChanged signal, on
 * which render() copies the view state into the widgets, has the list model catch up with the
 * matches, and then place() fits the panel between its anchors. The model and the panel read the
 * same view state, so the model must be refreshed before the list is scrolled or measured. Event
 * filters on the window and the anchors repeat the placement whenever one of them moves, resizes,
 * shows or hides.
 */
#include "Quorvane/Panes/SourceFindPanel.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

constexpr int panelWidth = 420;
constexpr int topPadding = 52;
constexpr int trailingPadding = 14;
constexpr int anchorGap = 8;
constexpr int listMaximumHeight = 220;
constexpr int emptyHeight = 80;

// Starts from the platform's fixed-pitch font or the application's font, so only size and weight
// are set here and the family follows the user's setup.
QFont systemFont(double points, bool fixed = false, QFont::Weight weight = QFont::Normal)
{
    QFont font = fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// One result row: the line number right-aligned in a narrow column, then the match text over
// its line's context, each on one line.
class ResultDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is the sum of what paint() uses: 4 above, the match line, 1 between, the context
    // line, 4 below, and 2 that paint() leaves bare as a gap between rows. render() repeats this
    // sum to size the list, so a change here must be made there too. The index is ignored, which
    // is what lets the view treat all rows as equally high.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const QFontMetrics match(systemFont(11, true, QFont::DemiBold));
        const QFontMetrics context(systemFont(10, true));
        return { option.rect.width(), 4 + match.height() + 1 + context.height() + 4 + 2 };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        // Leaves the bottom 2 pixels unpainted, so the tints of neighbouring rows don't touch.
        const QRect row = option.rect.adjusted(0, 0, 0, -2);
        if (index.data(SourceFindResultsModel::currentRole).toBool()) {
            QColor accent = option.palette.color(QPalette::Highlight);
            accent.setAlphaF(0.2f);
            painter->fillRect(row, accent);
        } else if (option.state & QStyle::State_MouseOver) {
            QColor hover = option.palette.color(QPalette::Highlight);
            hover.setAlphaF(0.08f);
            painter->fillRect(row, hover);
        }
        const QRect inner = row.adjusted(5, 4, -5, -4);
        const QColor secondary = option.palette.color(QPalette::PlaceholderText);
        const QFont lineFont = systemFont(11, true);
        const QFont matchFont = systemFont(11, true, QFont::DemiBold);
        const QFont contextFont = systemFont(10, true);
        painter->setFont(lineFont);
        painter->setPen(secondary);
        painter->drawText(QRect(inner.left(), inner.top(), 34, QFontMetrics(lineFont).height()),
            Qt::AlignRight | Qt::AlignTop, index.data(SourceFindResultsModel::lineRole).toString());
        // The text begins after the 34 pixel number column and a 6 pixel gap; both lines share
        // this left edge.
        const int textLeft = inner.left() + 34 + 6;
        // A very narrow row would give a negative width, so it is held at zero before it reaches
        // the rectangles and the eliding.
        const int textWidth = std::max(0, inner.right() - textLeft);
        const QFontMetrics matchMetrics(matchFont);
        painter->setFont(matchFont);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(QRect(textLeft, inner.top(), textWidth, matchMetrics.height()),
            Qt::AlignLeft | Qt::AlignTop,
            matchMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
        const QFontMetrics contextMetrics(contextFont);
        painter->setFont(contextFont);
        painter->setPen(secondary);
        painter->drawText(
            QRect(textLeft, inner.top() + matchMetrics.height() + 1, textWidth, contextMetrics.height()),
            Qt::AlignLeft | Qt::AlignTop,
            contextMetrics.elidedText(
                index.data(SourceFindResultsModel::contextRole).toString(), Qt::ElideRight, textWidth));
        painter->restore();
    }
};

// Fixes the English locale, so 1234567 reads "1,234,567" whatever the user's own locale is.
QString grouped(std::int64_t number)
{
    return QLocale(QLocale::English).toString(static_cast<qlonglong>(number));
}

QLabel* secondaryText(const QString& text, double points, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(systemFont(points));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// Keeps a reference to the controller and no copy of the matches, so the controller must outlive
// the model.
SourceFindResultsModel::SourceFindResultsModel(DocumentWindowController& controller, QObject* parent)
    : QAbstractListModel(parent)
    , controller_(controller)
{
}

// Returns the number of rows already announced to the view, not the current size of the match
// list, which may have grown since the last refresh(). A valid parent has no children, because the
// list is flat.
int SourceFindResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

// Reads straight from the controller's current matches. The row is checked against the real size
// of that list rather than rows_, because the list can shrink before refresh() tells the view;
// such a row yields an empty value.
QVariant SourceFindResultsModel::data(const QModelIndex& index, int role) const
{
    const auto& matches = controller_.view().sourceFindMatches;
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(matches.size()))
        return {};
    const SourceFindMatch& match = matches[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return match.matchText;
    case Qt::ToolTipRole:
        return match.context;
    case lineRole:
        return QString::number(match.line);
    case contextRole:
        return match.context;
    case currentRole:
        return controller_.view().currentSourceFindIndex == index.row();
    default:
        return {};
    }
}

// Brings the view up to date with the least disturbance: a reset for a different set of matches,
// an insertion for added ones, and a repaint of single rows when only the current match moved.
// Calling it with nothing changed emits nothing, so render() can call it every time.
void SourceFindResultsModel::refresh()
{
    const std::optional<int> current = controller_.view().currentSourceFindIndex;
    const auto listed = static_cast<int>(controller_.view().sourceFindMatches.size());
    // A new generation means the old rows may no longer stand for the same matches, even if the
    // count is equal. A shorter list can't be expressed as an append, so it resets as well.
    if (controller_.find().sourceFindGeneration() != generation_ || listed < rows_) {
        beginResetModel();
        generation_ = controller_.find().sourceFindGeneration();
        rows_ = listed;
        current_ = current;
        endResetModel();
        return;
    }
    // Within one generation new matches are taken as appended. With 100 rows known and 150 listed,
    // rows 100 to 149 are inserted, and the scroll position survives. rows_ has to change between
    // the begin and end calls, since rowCount() reports it.
    if (listed > rows_) {
        beginInsertRows({}, rows_, listed - 1);
        rows_ = listed;
        endInsertRows();
    }
    if (current == current_)
        return;
    // Both the row losing the highlight and the one gaining it need repainting: going from row 2
    // to row 5 touches just those two. Either may be empty, when there was or is no current match,
    // and is then skipped.
    for (const std::optional<int>& row : { current_, current }) {
        if (row && *row >= 0 && *row < rowCount())
            emit dataChanged(index(*row), index(*row), { currentRole });
    }
    current_ = current;
}

// Builds the widgets once and connects them; after that render() alone changes what they show.
// Children created with a parent are owned by it, so nothing is deleted by hand.
SourceFindPanel::SourceFindPanel(DocumentWindowController& controller, QWidget* window)
    : QFrame(window)
    , controller_(controller)
{
    // The style sheet below selects by this name, which keeps the border on the panel and off the
    // widgets inside it.
    setObjectName(u"sourceFindPanel"_s);
    setFixedWidth(panelWidth);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // A drop shadow effect would render the panel and its fields through a blurred pixmap: a
    // border sets it off instead. A style sheet paints no background of its own: the panel names
    // the window's, or the text under it shows through.
    setStyleSheet(
        u"#sourceFindPanel { background-color: palette(window); border: 1px solid rgba(128, 128, 128, 110);"
        " border-radius: 8px; }"_s);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(10, 10, 10, 10);
    rows->setSpacing(8);

    auto* title = new QHBoxLayout;
    auto* heading = new QLabel(u"Find / Replace"_s, this);
    heading->setFont(systemFont(13, false, QFont::DemiBold));
    title->addWidget(heading);
    title->addStretch(1);
    auto* close = new QToolButton(this);
    close->setObjectName(u"sourceFindClose"_s);
    close->setText(u"\u2715"_s);
    close->setAutoRaise(true);
    close->setToolTip(u"Close"_s);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, [this] { controller_.find().closeSourceFindPanel(); });
    title->addWidget(close);
    rows->addLayout(title);

    findField_ = new QLineEdit(this);
    findField_->setObjectName(u"sourceFindField"_s);
    findField_->setPlaceholderText(u"Find"_s);
    findField_->setClearButtonEnabled(false);
    // textEdited fires for the user's typing but not for setText(), so when render() writes the
    // query into the field it doesn't come back to the controller as a new edit.
    connect(findField_, &QLineEdit::textEdited, this,
        [this](const QString& text) { controller_.find().setSourceFindQuery(text); });
    connect(findField_, &QLineEdit::returnPressed, this,
        [this] { controller_.find().runSourceFind(true, std::nullopt, true); });
    rows->addWidget(findField_);

    replaceField_ = new QLineEdit(this);
    replaceField_->setObjectName(u"sourceReplaceField"_s);
    replaceField_->setPlaceholderText(u"Replace"_s);
    connect(replaceField_, &QLineEdit::textEdited, this,
        [this](const QString& text) { controller_.find().setSourceFindReplacement(text); });
    rows->addWidget(replaceField_);

    auto* switches = new QHBoxLayout;
    switches->setSpacing(12);
    // Takes the controller's setter as a member pointer, so one helper serves all three options.
    // It listens to clicked, which setChecked() doesn't emit, and so render() can set the boxes
    // without calling the setters again.
    const auto makeSwitch = [this, switches](const QString& label, void (FindController::*set)(bool)) {
        auto* box = new QCheckBox(label, this);
        box->setObjectName(u"sourceFind"_s + label);
        box->setFont(systemFont(11));
        connect(box, &QCheckBox::clicked, this, [this, set](bool on) { (controller_.find().*set)(on); });
        switches->addWidget(box);
        return box;
    };
    regex_ = makeSwitch(u"Regex"_s, &FindController::setSourceFindRegex);
    caseSensitive_ = makeSwitch(u"Case"_s, &FindController::setSourceFindCaseSensitive);
    wholeWord_ = makeSwitch(u"Words"_s, &FindController::setSourceFindWholeWord);
    switches->addStretch(1);
    rows->addLayout(switches);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    const auto makeButton = [this, buttons](const QString& label, std::function<void()> action) {
        auto* button = new QPushButton(label, this);
        // Spaces are dropped from the object name: "Replace All" becomes
        // "sourceFindReplaceAllButton".
        button->setObjectName(u"sourceFind"_s + QString(label).remove(u' ') + u"Button"_s);
        button->setAutoDefault(false);
        // Clicking a button leaves the keyboard focus where it was, so the user can go on typing
        // in the field.
        button->setFocusPolicy(Qt::NoFocus);
        // The style makes a button at least 80 pixels wide; in the fixed-width panel that left a
        // nine-digit count cut off. The buttons give way down to their text instead.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(label) + 16);
        connect(button, &QPushButton::clicked, this, std::move(action));
        buttons->addWidget(button);
        return button;
    };
    findButton_
        = makeButton(u"Find"_s, [this] { controller_.find().runSourceFind(true, std::nullopt, true); });
    nextButton_ = makeButton(u"Next"_s, [this] { controller_.find().findNextSourceMatch(); });
    replaceButton_ = makeButton(u"Replace"_s, [this] { controller_.find().replaceCurrentSourceMatch(); });
    replaceAllButton_
        = makeButton(u"Replace All"_s, [this] { controller_.find().replaceAllSourceMatches(); });
    buttons->addStretch(1);
    count_ = secondaryText(u"0"_s, 11, this);
    count_->setObjectName(u"sourceFindCount"_s);
    buttons->addWidget(count_);
    rows->addLayout(buttons);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    rows->addWidget(line);

    empty_ = secondaryText(u"Enter a search term."_s, 12, this);
    empty_->setObjectName(u"sourceFindEmpty"_s);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(emptyHeight);
    rows->addWidget(empty_);

    model_ = new SourceFindResultsModel(controller_, this);
    results_ = new QListView(this);
    results_->setObjectName(u"sourceFindResults"_s);
    results_->setModel(model_);
    // The view doesn't take ownership of a delegate, so it is given the view as its parent to be
    // deleted with it.
    results_->setItemDelegate(new ResultDelegate(results_));
    results_->setUniformItemSizes(true);
    results_->setMouseTracking(true);
    results_->setFrameShape(QFrame::NoFrame);
    // The highlighted row comes from the model's currentRole, which follows the controller; a
    // selection kept by the view would be a second, competing mark.
    results_->setSelectionMode(QAbstractItemView::NoSelection);
    results_->setFocusPolicy(Qt::NoFocus);
    results_->setMaximumHeight(listMaximumHeight);
    results_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    results_->viewport()->setAutoFillBackground(false);
    connect(results_, &QListView::clicked, this,
        [this](const QModelIndex& index) { controller_.find().selectSourceFindMatch(index.row()); });
    rows->addWidget(results_);

    note_ = secondaryText(QString(), 10, this);
    note_->setObjectName(u"sourceFindNote"_s);
    note_->hide();
    rows->addWidget(note_);

    auto* help = secondaryText(
        u"Regex replacement supports $1, $2, etc. Results are source-text snapshots and refresh after edits."_s,
        10, this);
    help->setWordWrap(true);
    rows->addWidget(help);

    connect(&controller_, &DocumentWindowController::stateChanged, this, &SourceFindPanel::render);
    // A focus request is dropped while the panel is hidden, so the state change that shows the
    // panel has to be handled before the request arrives.
    connect(&controller_, &DocumentWindowController::sourceFindFocusRequested, this, [this] {
        if (!isVisible())
            return;
        findField_->setFocus(Qt::ShortcutFocusReason);
        findField_->selectAll();
    });
    window->installEventFilter(this);
    // Hidden explicitly, or the panel would appear together with its window. This comes before
    // render(), which shows the panel again if the state already asks for it.
    hide();
    render();
}

// Copies the whole view state into the widgets on every state change. When the panel is to be
// hidden it only hides and refreshes the model, so the rows don't fall behind in the meantime.
void SourceFindPanel::render()
{
    const ContentView& view = controller_.view();
    const bool shown = view.sourceFindPanelVisible;
    if (!shown) {
        if (isVisible()) {
            // Must be asked before hide(), which takes the focus away from the field.
            const bool hadFocus = isAncestorOf(QApplication::focusWidget());
            hide();
            // The keys go back to the text the panel searched.
            if (hadFocus)
                controller_.editorSelection().editor().focusEditor();
        }
        model_->refresh();
        return;
    }
    const SourceFindOptions& options = view.sourceFindOptions;
    // Setting the text moves the cursor to the end, so it is written only when it differs;
    // otherwise typing in the middle of a query would throw the cursor to the end after each
    // letter.
    if (findField_->text() != options.query)
        findField_->setText(options.query);
    if (replaceField_->text() != options.replacement)
        replaceField_->setText(options.replacement);
    regex_->setChecked(options.regex);
    caseSensitive_->setChecked(options.caseSensitive);
    wholeWord_->setChecked(options.wholeWord);
    const auto count = view.sourceFindMatches.size();
    nextButton_->setEnabled(count > 0);
    replaceButton_->setEnabled(controller_.find().currentSourceFindRange().has_value());
    replaceAllButton_->setEnabled(count > 0 && !view.sourceFindReplacing);
    // The list stops at its cap; the count goes on, with a "+" while the search still runs.
    const std::int64_t counted
        = std::max<std::int64_t>(view.sourceFindCount, static_cast<std::int64_t>(count));
    count_->setText(grouped(counted) + (view.sourceFindSearching ? u"+"_s : QString()));
    // The first case that fits wins: replacing, then searching, then a list that stops short of
    // the count. A search with nothing found yet is left to the text in the empty area.
    QString note;
    if (view.sourceFindReplacing)
        note = u"Replacing\u2026"_s;
    else if (view.sourceFindSearching && count > 0)
        note = u"Searching\u2026"_s;
    else if (counted > static_cast<std::int64_t>(count))
        note = u"The first "_s + grouped(static_cast<std::int64_t>(count)) + u" matches are listed."_s;
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
    empty_->setText(options.query.isEmpty() ? u"Enter a search term."_s
            : view.sourceFindSearching      ? u"Searching\u2026"_s
                                            : u"No matches."_s);
    empty_->setVisible(count == 0);
    results_->setVisible(count > 0);
    model_->refresh();
    if (count > 0) {
        const QFontMetrics match(systemFont(11, true, QFont::DemiBold));
        const QFontMetrics context(systemFont(10, true));
        const int rowHeight = 4 + match.height() + 1 + context.height() + 4 + 2;
        // Tall enough for the rows plus 2 pixels, up to the cap: with rows of 40 pixels, 3 matches
        // give 122, while 6 would give 242 and are cut to 220. Counting at most 100 rows keeps the
        // product small for huge results and changes nothing, as 100 rows exceed the cap anyway.
        listHeight_ = std::min<int>(
            listMaximumHeight, static_cast<int>(std::min<std::size_t>(count, 100)) * rowHeight + 2);
        // Relies on the refresh() above: until then the model may not have a row for the current
        // match.
        if (const std::optional<int> current = view.currentSourceFindIndex;
            current && *current < static_cast<int>(count))
            results_->scrollTo(model_->index(*current));
    }
    if (!isVisible()) {
        show();
        raise();
    }
    place();
}

// Shared by both anchors; the slot is passed by reference. The filter moves from the old widget to
// the new one, and a null anchor just empties the slot. The slot is a QPointer, so it turns null
// by itself if the widget is destroyed.
void SourceFindPanel::watch(QPointer<QWidget>& slot, QWidget* anchor)
{
    if (slot)
        slot->removeEventFilter(this);
    slot = anchor;
    if (slot)
        slot->installEventFilter(this);
    if (isVisible())
        place();
}

// The panel sits below this widget while it is visible; with none, or a hidden one, it falls back
// to topPadding.
void SourceFindPanel::setTopAnchor(QWidget* anchor)
{
    watch(anchor_, anchor);
}

void SourceFindPanel::setBottomAnchor(QWidget* anchor)
{
    watch(bottomAnchor_, anchor);
}

// Works out the free span in window coordinates, sizes the panel to it and pins it to the right
// edge. In a window 1000 wide and 400 high without anchors, the span runs from 52 to 392 and the
// left edge is at 1000 - 420 - 14 = 566. The anchors must lie inside the window for the mapping to
// hold.
void SourceFindPanel::place()
{
    QWidget* window = parentWidget();
    int top = topPadding;
    if (anchor_ && anchor_->isVisible())
        top = anchor_->mapTo(window, QPoint(0, anchor_->height())).y() + anchorGap;
    int bottom = window->height() - anchorGap;
    if (bottomAnchor_ && bottomAnchor_->isVisible())
        bottom = bottomAnchor_->mapTo(window, QPoint(0, 0)).y() - anchorGap;
    // Full size first; what does not fit comes off the list (down to one row) or the empty text.
    results_->setFixedHeight(listHeight_);
    empty_->setMinimumHeight(emptyHeight);
    adjustSize();
    // With a span of 340 and a natural height of 420, the overflow is 80, and a 220 pixel list
    // shrinks to 140. The list keeps at least one row's height but never grows past listHeight_;
    // the empty text may lose all of its minimum height.
    if (const int overflow = height() - (bottom - top); overflow > 0) {
        if (results_->isVisibleTo(this))
            results_->setFixedHeight(
                std::max(std::min(listHeight_, results_->sizeHintForRow(0) + 2), listHeight_ - overflow));
        else
            empty_->setMinimumHeight(std::max(0, emptyHeight - overflow));
        adjustSize();
    }
    move(window->width() - width() - trailingPadding, top);
    raise();
}

// The filter sits on the window and the anchors, not on the panel, so the move and resize done by
// place() don't trigger it again. Showing and hiding count too, because place() ignores a hidden
// anchor. The event is only observed and goes on to its widget as usual.
bool SourceFindPanel::eventFilter(QObject* watched, QEvent* event)
{
    const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move
        || event->type() == QEvent::Show || event->type() == QEvent::Hide;
    if ((watched == parentWidget() || watched == anchor_ || watched == bottomAnchor_) && moved && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}

void SourceFindPanel::keyPressEvent(QKeyEvent* event)
{
    // Return in a field is the panel's own: it must not reach the window, where it hands the text back.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // The base class ignores keys it has no use for, so they travel on to the window.
    QFrame::keyPressEvent(event);
}

} // namespace Quorvane
