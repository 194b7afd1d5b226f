/*
 * Shows the printable strings found in a byte buffer, or in editor text when there are no bytes,
 * with the scan options above the list. A control's signal goes through edit to setOptions, which
 * redraws the controls and, once a source is set, starts a run unless just the offset column
 * changed. The worker scans its captured input and posts the list to the main thread, where
 * showResults hands it to the model and the delegate paints the rows. The flag rendering_ mutes
 * control signals while the view sets values, and generation_ drops late results of older runs.
 */
#include "Quorvane/Panes/AsciiRenderView.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSpinBox>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// Stands in until a first list arrives, so that results() can return a reference at any time.
const AsciiResults noResults;

QFont monospaced(double pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Qt wants a pixel size above zero: 12 * 0.03 = 0.36 rounds to 0 and is raised to 1.
    font.setPixelSize(std::max(1, qRound(pixels)));
    font.setWeight(weight);
    return font;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    return label;
}

QLineEdit* field(const QString& placeholder, const QString& tooltip, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setToolTip(tooltip);
    edit->setFont(monospaced(11));
    edit->setClearButtonEnabled(false);
    return edit;
}

QSpinBox* stepper(int minimum, int maximum, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setFont(monospaced(11, QFont::Medium));
    box->setAlignment(Qt::AlignCenter);
    box->setMinimumWidth(64);
    // Focus comes by click and not by Tab or the wheel.
    box->setFocusPolicy(Qt::ClickFocus);
    return box;
}

constexpr int badgePadding = 4;

} // namespace

// The swap sits between the begin and end calls because attached views drop their old indexes and
// selection on a reset. The list itself is shared, not copied.
void AsciiResultsModel::setResults(std::shared_ptr<const AsciiResults> results)
{
    beginResetModel();
    results_ = std::move(results);
    endResetModel();
}

const AsciiResults& AsciiResultsModel::results() const
{
    return results_ ? *results_ : noResults;
}

int AsciiResultsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, which is itself a row, has no children.
    return parent.isValid() ? 0 : static_cast<int>(results().size());
}

QVariant AsciiResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= results().size())
        return {};
    const ZephCore::AsciiExtractResult& result = results()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(result.text);
    case offsetRole:
        // Pads to at least eight hex digits and grows past them: 255 gives 000000FF, and 2^32
        // gives the nine digits 100000000.
        return QString::asprintf("%08llX", static_cast<unsigned long long>(result.offset));
    case utf16Role:
        return result.hasUTF16;
    default:
        return {};
    }
}

// Lays the row out from left to right: x starts 8 pixels in, and the offset and the text each move
// it on by their own drawn width plus 8. The font must match the one in sizeHint, or the text
// would not fit the row height.
void AsciiResultDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view paints its rows with one painter, so the pen, font and antialiasing set here must
    // not leak into the next row.
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.color(QPalette::Highlight).lighter(170));
    const QFont font = monospaced(12 * zoom);
    const QFontMetrics metrics(font);
    painter->setFont(font);
    int x = option.rect.left() + 8;
    // Drawing at a point places the baseline there, not the top, so the ascent is added below a 1
    // pixel margin.
    const int baseline = option.rect.top() + 1 + metrics.ascent();
    if (showOffset) {
        const QString offset = index.data(AsciiResultsModel::offsetRole).toString();
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(QPoint(x, baseline), offset);
        x += metrics.horizontalAdvance(offset) + 8;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QPoint(x, baseline), text);
    x += metrics.horizontalAdvance(text) + 8;
    if (index.data(AsciiResultsModel::utf16Role).toBool()) {
        QFont badgeFont = option.font;
        // The badge keeps its size at any zoom, while the text beside it scales.
        badgeFont.setPixelSize(10);
        badgeFont.setWeight(QFont::DemiBold);
        const QFontMetrics badgeMetrics(badgeFont);
        // Centred in the row: with a row 18 high and a badge 12 high, it starts (18 - 12) / 2 = 3
        // pixels below the top. The padding counts once on each side of the text.
        const QRect badge(x, option.rect.top() + (option.rect.height() - badgeMetrics.height()) / 2,
            badgeMetrics.horizontalAdvance(u"U16"_s) + 2 * badgePadding, badgeMetrics.height());
        QColor accent = option.palette.color(QPalette::Highlight);
        QPainterPath shape;
        shape.addRoundedRect(badge, 3, 3);
        QColor fill = accent;
        fill.setAlphaF(0.18f);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(shape, fill);
        painter->setFont(badgeFont);
        painter->setPen(accent);
        painter->drawText(badge, Qt::AlignCenter, u"U16"_s);
    }
    painter->restore();
}

// Adds 16 for margins, the offset column with its gap of 8 when shown, and a flat 40 whether or
// not the row has a badge. A text 70 wide with offsets 56 wide gives 70 + 16 + 64 + 40 = 190.
QSize AsciiResultDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const QFontMetrics metrics(monospaced(12 * zoom));
    const int width = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 16
        + (showOffset ? metrics.horizontalAdvance(u"00000000"_s) + 8 : 0) + 40;
    return { width, metrics.height() + 2 };
}

// Builds the controls, the divider and the stack first, then connects the signals, and fills in
// the default options last, since renderControls writes to widgets that must already exist.
AsciiRenderView::AsciiRenderView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"asciiRenderView"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* controls = new QWidget(this);
    auto* rows = new QVBoxLayout(controls);
    rows->setContentsMargins(12, 6, 12, 6);
    rows->setSpacing(4);

    auto* first = new QHBoxLayout;
    first->setSpacing(14);
    const auto labelled = [&](const QString& title, QSpinBox* box) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(6);
        pair->addWidget(caption(title, controls));
        pair->addWidget(box);
        first->addLayout(pair);
    };
    // The ranges of both steppers are repeated as clamps in renderControls, so change them
    // together.
    minLength_ = stepper(1, 64, controls);
    minLength_->setObjectName(u"asciiMinLength"_s);
    labelled(u"Min length"_s, minLength_);
    alpha_ = stepper(0, 100, controls);
    alpha_->setObjectName(u"asciiAlpha"_s);
    labelled(u"Alpha %"_s, alpha_);
    utf8_ = new QCheckBox(u"UTF-8"_s, controls);
    utf16_ = new QCheckBox(u"UTF-16"_s, controls);
    offsets_ = new QCheckBox(u"Offsets"_s, controls);
    for (QCheckBox* box : { utf8_, utf16_, offsets_ })
        first->addWidget(box);
    first->addStretch(1);
    rows->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    second->addWidget(caption(u"Suppress:"_s, controls));
    suppress_ = field(u"Helvetica, Times*, *Bold, *Pro*"_s,
        u"Comma-separated. Supports prefix*, *suffix, *contains*"_s, controls);
    suppress_->setObjectName(u"asciiSuppress"_s);
    second->addWidget(suppress_, 1);
    second->addWidget(caption(u"Ignore:"_s, controls));
    ignore_ = field(u"e.g. <>,"_s, u"Bytes/characters to drop from the ASCII set"_s, controls);
    ignore_->setObjectName(u"asciiIgnore"_s);
    ignore_->setFixedWidth(100);
    second->addWidget(ignore_);
    rows->addLayout(second);

    auto* third = new QHBoxLayout;
    third->setSpacing(8);
    third->addWidget(caption(u"Search:"_s, controls));
    search_
        = field(u"Comma-separated substrings (case-insensitive); blank = no filter"_s, QString(), controls);
    search_->setObjectName(u"asciiSearch"_s);
    third->addWidget(search_, 1);
    scope_ = caption(QString(), controls);
    scope_->setObjectName(u"asciiScope"_s);
    third->addWidget(scope_);
    rows->addLayout(third);
    column->addWidget(controls);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    stack_ = new QStackedWidget(this);
    empty_ = new QLabel(u"No strings matched the current parameters."_s, stack_);
    empty_->setObjectName(u"asciiEmpty"_s);
    empty_->setAlignment(Qt::AlignCenter);
    QFont emptyFont = empty_->font();
    emptyFont.setPixelSize(12);
    empty_->setFont(emptyFont);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setAutoFillBackground(true);
    empty_->setBackgroundRole(QPalette::Base);
    stack_->addWidget(empty_);
    list_ = new QListView(stack_);
    list_->setObjectName(u"asciiResults"_s);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setSpacing(0);
    model_ = new AsciiResultsModel(this);
    delegate_ = new AsciiResultDelegate(this);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    // Lets eventFilter see the list's key presses before the list does.
    list_->installEventFilter(this);
    stack_->addWidget(list_);
    column->addWidget(stack_, 1);

    // Each handler changes its own field on the copy that edit hands it. The change runs before
    // edit returns, so the text handlers can capture their argument by reference.
    connect(minLength_, &QSpinBox::valueChanged, this,
        [this](int value) { edit([value](auto& options) { options.minLen = value; }); });
    connect(alpha_, &QSpinBox::valueChanged, this,
        [this](int value) { edit([value](auto& options) { options.alphaRatio = value; }); });
    connect(utf8_, &QCheckBox::toggled, this,
        [this](bool on) { edit([on](auto& options) { options.utf8 = on; }); });
    connect(utf16_, &QCheckBox::toggled, this,
        [this](bool on) { edit([on](auto& options) { options.utf16 = on; }); });
    connect(offsets_, &QCheckBox::toggled, this,
        [this](bool on) { edit([on](auto& options) { options.showOffset = on; }); });
    connect(suppress_, &QLineEdit::textChanged, this, [this](const QString& text) {
        edit([&text](auto& options) {
            options.suppress = ZephCore::AsciiExtractOptions::parseSuppressList(text.toStdString());
        });
    });
    connect(ignore_, &QLineEdit::textChanged, this, [this](const QString& text) {
        edit([&text](auto& options) { options.ignoreChars = text.toStdString(); });
    });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        edit([&text](auto& options) {
            options.search = ZephCore::AsciiExtractOptions::parseList(text.toStdString());
        });
    });
    // Shows the default options. The signals this sets off are ignored through rendering_, so
    // nothing is emitted and no run starts.
    renderControls();
}

// Changes a copy, because setOptions compares the new options with options_ to decide whether to
// scan. The signal goes out after options_ is updated. A host that passes the same options
// straight back meets the early return in setOptions, so no second run starts.
void AsciiRenderView::edit(const std::function<void(ZephCore::AsciiExtractOptions&)>& change)
{
    if (rendering_)
        return;
    ZephCore::AsciiExtractOptions changed = options_;
    change(changed);
    setOptions(changed);
    emit optionsEdited(options_);
}

void AsciiRenderView::setSource(const SharedBytes& bytes, const QString& text)
{
    // The editor text is scanned only when there are no bytes.
    const bool same = hasSource_ && bytes.sharesStorageWith(bytes_) && bytes.size() == bytes_.size()
        && (!bytes.empty() || text == text_);
    if (same)
        return;
    // Tells a view that was never given a source from one given an empty source, which still gets
    // its run.
    hasSource_ = true;
    bytes_ = bytes;
    // Text is kept just when it will be scanned. While there are bytes, a changed text alone
    // therefore starts no run.
    text_ = bytes.empty() ? text : QString();
    renderControls();
    startExtraction();
}

// Equal options are ignored once a source is set; before that they still refresh the controls. A
// change starts a run unless showOffset is all that differs, since offsets are already in the
// results and need just a repaint.
void AsciiRenderView::setOptions(const ZephCore::AsciiExtractOptions& options)
{
    if (options == options_ && hasSource_)
        return;
    // Gives the new options the old showOffset and compares the rest. Switching offsets on leaves
    // the two equal, so there is no scan; raising minLen from 4 to 5 leaves them different. This
    // must come before options_ is overwritten.
    const bool offsetsOnly = hasSource_ && [&] {
        ZephCore::AsciiExtractOptions other = options;
        other.showOffset = options_.showOffset;
        return other == options_;
    }();
    options_ = options;
    renderControls();
    delegate_->showOffset = options_.showOffset;
    list_->viewport()->update();
    if (!offsetsOnly && hasSource_)
        startExtraction();
}

void AsciiRenderView::setZoom(double zoom)
{
    if (zoom == delegate_->zoom)
        return;
    delegate_->zoom = zoom;
    // Makes the list measure and lay out its rows again at the new size. It also clears the
    // selection.
    list_->reset();
}

QString AsciiRenderView::scopeText() const
{
    if (!bytes_.empty())
        return (bytes_.size() == 1 ? u"Scanning %1 byte"_s : u"Scanning %1 bytes"_s).arg(bytes_.size());
    // Counts UTF-8 bytes, which is what the extraction reads, and not characters: a lone "é"
    // counts as 2.
    const qsizetype size = text_.toUtf8().size();
    return (
        size == 1 ? u"Scanning editor text (%1 byte UTF-8)"_s : u"Scanning editor text (%1 bytes UTF-8)"_s)
        .arg(size);
}

// Setting a value makes the control emit its change signal at once, and rendering_ makes edit
// ignore it. The suppress and search fields are not written, so they keep the text as typed.
// Numbers outside a stepper's range are clamped for display alone: a minLen of 100 shows as 64,
// while options_ keeps 100.
void AsciiRenderView::renderControls()
{
    rendering_ = true;
    minLength_->setValue(static_cast<int>(std::clamp<std::int64_t>(options_.minLen, 1, 64)));
    alpha_->setValue(static_cast<int>(std::clamp<std::int64_t>(options_.alphaRatio, 0, 100)));
    utf8_->setChecked(options_.utf8);
    utf16_->setChecked(options_.utf16);
    offsets_->setChecked(options_.showOffset);
    const QString ignore = QString::fromStdString(options_.ignoreChars);
    // This runs after each keystroke in the field, and setting the text would move the cursor to
    // the end, so an equal text is left alone.
    if (ignore_->text() != ignore)
        ignore_->setText(ignore);
    scope_->setText(scopeText());
    rendering_ = false;
}

// The worker gets copies of the members it needs and never touches the view. Older runs are not
// cancelled; they finish and their results are dropped. If run 5 starts while run 4 is out, the
// list of run 4 fails the generation check and that of run 5 is shown, whichever ends first.
void AsciiRenderView::startExtraction()
{
    const int generation = ++generation_;
    running_ = true;
    QPointer<AsciiRenderView> guard(this);
    workerPool().start([guard, generation, bytes = bytes_, text = text_.toStdString(), options = options_] {
        auto results = std::make_shared<const AsciiResults>(bytes.empty()
                ? ZephCore::AsciiExtractor::extract(std::string_view(text), options)
                : ZephCore::AsciiExtractor::extract(bytes.span(), options));
        // Back on the main thread, where the view may be gone; only the newest run shows.
        QMetaObject::invokeMethod(
            qApp,
            [guard, generation, results] {
                // The view is checked before its generation is read, and both happen on the main
                // thread, where widgets live and die.
                if (guard && guard->generation_ == generation)
                    guard->showResults(results);
            },
            Qt::QueuedConnection);
    });
}

// Clears running_ before the signal, so a listener that asks isExtracting gets false. The pointer
// is moved into the model, so the emptiness check must read the model and not the parameter.
void AsciiRenderView::showResults(std::shared_ptr<const AsciiResults> results)
{
    running_ = false;
    model_->setResults(std::move(results));
    stack_->setCurrentWidget(model_->results().empty() ? static_cast<QWidget*>(empty_) : list_);
    emit resultsShown();
}

QString AsciiRenderView::selectedText() const
{
    QModelIndexList rows = list_->selectionModel()->selectedRows();
    // The selection lists rows in no promised order: rows picked as 7, 2, 5 are copied as 2, 5, 7.
    std::sort(rows.begin(), rows.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& row : rows)
        lines << row.data(Qt::DisplayRole).toString();
    return lines.join(u'\n');
}

bool AsciiRenderView::eventFilter(QObject* watched, QEvent* event)
{
    // The list's own copy takes the current row only; every selected row is copied instead.
    if (watched == list_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(selectedText());
        // True stops the event here, so the list's own copy cannot overwrite the clipboard.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Quorvane
