/*
 * Shows one of three pages: a centred placeholder, a parse error, or the rows of a tree model as a
 * flat list. The model gives each row's depth, state and label runs, and the delegate paints them.
 * The list sends presses to the view's hit and click, which toggle the row in the model or report
 * it through rowClicked. Painting and hit testing work out the chevron's place separately from the
 * same constants, and sizeHint and centreRow share rowHeight, so these pairs must stay in step.
 * Zoom scales fonts, chevron strokes and row height, but not the indents.
 */
#include "Quorvane/Panes/StructureTreeView.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// Pixels, the same at every zoom. A row at depth 2 has its chevron square at 8 + 2 * 14 = 36 and
// its label at 36 + 12 + 4 = 52.
constexpr int indentPerLevel = 14;
constexpr int chevronSize = 12;
constexpr int horizontalPadding = 8;
constexpr int partGap = 4;
// Past this many rows the list lays itself out in steps of this many, between other events: it
// measures every row, and millions of them would hold the window for a second.
constexpr int rowsLaidOutAtOnce = 50'000;

QFont runFont(const TreeLabelRun& run, double zoom)
{
    QFont font = run.monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPointSizeF(run.pointSize * zoom);
    if (run.semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

// Draws one row: the highlight, the indent, the chevron or a blank square, the label.
class StructureTreeDelegate final : public QStyledItemDelegate {
public:
    explicit StructureTreeDelegate(StructureTreeView& view)
        : QStyledItemDelegate(&view)
        , view_(view)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const StructureTreeModel& model = view_.model();
        const int row = index.row();
        const StructureTreeModel::Row& entry = model.row(row);
        const QPalette& palette = option.palette;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The inset leaves two pixels between the highlights of neighbouring rows.
        const QRectF line = QRectF(option.rect).adjusted(2, 1, -2, -1);
        if (model.isHighlighted(row)) {
            QColor accent = palette.color(QPalette::Highlight);
            // The highlight is mostly transparent because the label keeps its own colours on top
            // of it.
            accent.setAlphaF(0.18f);
            QPainterPath shape;
            shape.addRoundedRect(line, 3, 3);
            painter->fillPath(shape, accent);
        }
        qreal x = option.rect.left() + horizontalPadding + entry.depth * indentPerLevel;
        const qreal middle = line.center().y();
        if (model.hasChildren(row)) {
            QPen pen(palette.color(QPalette::PlaceholderText), 1.6 * view_.zoom());
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter->setPen(pen);
            // At zoom 1 the open chevron is 5 wide and 2.5 high, pointing down; the closed one is
            // the same shape turned to the right.
            const qreal half = 2.5 * view_.zoom();
            const QPointF centre(x + chevronSize / 2.0, middle);
            if (model.isExpanded(row))
                painter->drawPolyline(QPolygonF { centre + QPointF(-half, -half / 2),
                    centre + QPointF(0, half / 2), centre + QPointF(half, -half / 2) });
            else
                painter->drawPolyline(QPolygonF { centre + QPointF(-half / 2, -half),
                    centre + QPointF(half / 2, 0), centre + QPointF(-half / 2, half) });
        }
        // Added with or without a chevron, so the labels of rows at one depth line up.
        x += chevronSize;
        const qreal right = option.rect.right() - horizontalPadding;
        bool first = true;
        for (const TreeLabelRun& run : model.label(entry.node)) {
            // The first run takes the fixed gap after the chevron square, and its own gapBefore is
            // not used. Once no width is left, the remaining runs are dropped.
            x += first ? partGap : run.gapBefore;
            first = false;
            if (x >= right)
                break;
            const QFont font = runFont(run, view_.zoom());
            const QFontMetricsF metrics(font);
            QString text = run.text;
            // Text that fits comes back from elidedText as it was, so a run marked to elide is
            // shortened only when it is too wide.
            if (run.elides || metrics.horizontalAdvance(text) > right - x)
                text = metrics.elidedText(text, Qt::ElideRight, right - x);
            painter->setFont(font);
            painter->setPen(StructureTreeView::color(run.color, palette));
            const QRectF box(x, line.top(), right - x, line.height());
            painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            // Advances by the text as drawn, after any shortening, so the next run follows
            // directly on it.
            x += metrics.horizontalAdvance(text);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Only the height counts: a single-column list stretches its rows to at least the
        // viewport's width.
        return { 100, view_.rowHeight() };
    }

private:
    StructureTreeView& view_;
};

// Tells chevron clicks from row clicks; the list itself selects nothing.
class StructureTreeList final : public QListView {
public:
    explicit StructureTreeList(StructureTreeView& view)
        : QListView(&view)
        , view_(view)
    {
        // The rows sit 6 pixels below the top and above the bottom.
        setViewportMargins(0, 6, 0, 6);
    }

protected:
    // The base class is not called, so a press changes neither the current row nor the selection.
    // The event's position is already in viewport coordinates, as hit expects.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (const auto target = view_.hit(event->position().toPoint()))
            view_.click(target->first, target->second);
    }
    // Qt delivers the second press of a double click as this event. Passing it on makes two quick
    // clicks on a chevron toggle it twice.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
    // The rows take no keys: Return goes on to the window's default button, and nothing typed
    // here reaches the text.
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
    // The press has done all the work; the base class would go on to treat the movement as a drag
    // over the items.
    void mouseMoveEvent(QMouseEvent*) override { }
    void mouseReleaseEvent(QMouseEvent*) override { }

private:
    StructureTreeView& view_;
};

} // namespace

// The view becomes the model's parent and so deletes it: the model must be non-null and allocated
// with new.
StructureTreeView::StructureTreeView(StructureTreeModel* model, const QString& placeholder, QWidget* parent)
    : QWidget(parent)
    , model_(*model)
{
    model->setParent(this);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    placeholder_ = new QLabel(placeholder, this);
    placeholder_->setObjectName(u"treePlaceholder"_s);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setForegroundRole(QPalette::PlaceholderText);
    placeholder_->setBackgroundRole(QPalette::Base);
    placeholder_->setAutoFillBackground(true);
    // This size is set once: setZoom leaves the placeholder alone.
    QFont fixed = placeholder_->font();
    fixed.setPointSize(12);
    placeholder_->setFont(fixed);
    stack_->addWidget(placeholder_);

    errorPanel_ = new QWidget(this);
    errorPanel_->setObjectName(u"treeErrorPanel"_s);
    errorPanel_->setBackgroundRole(QPalette::Base);
    errorPanel_->setAutoFillBackground(true);
    auto* errorLayout = new QVBoxLayout(errorPanel_);
    errorLayout->setContentsMargins(12, 12, 12, 12);
    errorLayout->setSpacing(6);
    errorTitle_ = new QLabel(u"Parse error"_s, errorPanel_);
    QPalette red = errorTitle_->palette();
    red.setColor(QPalette::WindowText, QColor(0xd1, 0x45, 0x3b));
    errorTitle_->setPalette(red);
    errorMessage_ = new QLabel(errorPanel_);
    errorMessage_->setWordWrap(true);
    errorMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorOffset_ = new QLabel(errorPanel_);
    for (QLabel* label : { errorMessage_, errorOffset_ })
        label->setForegroundRole(QPalette::PlaceholderText);
    for (QLabel* label : { errorTitle_, errorMessage_, errorOffset_ })
        errorLayout->addWidget(label);
    errorLayout->addStretch();
    stack_->addWidget(errorPanel_);

    list_ = new StructureTreeList(*this);
    list_->setObjectName(u"treeRows"_s);
    list_->setModel(&model_);
    list_->setItemDelegate(new StructureTreeDelegate(*this));
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The delegate cuts each label to the row's width, so there is nothing to scroll to sideways.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went as nodes open and close would change the width the labels are cut
    // to.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setFrameShape(QFrame::NoFrame);
    // A click keeps the keys here, away from the node's text the click selects in the editor.
    list_->setFocusPolicy(Qt::ClickFocus);
    list_->setBatchSize(rowsLaidOutAtOnce);
    // Exactly 50,000 rows are still laid out in one pass; one more switches to steps. Removing
    // rows does not run this, so the mode stays until the next insertion or reset.
    const auto chooseLayout = [this] {
        list_->setLayoutMode(
            model_.rowCount() > rowsLaidOutAtOnce ? QListView::Batched : QListView::SinglePass);
    };
    connect(&model_, &QAbstractItemModel::modelReset, this, chooseLayout);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, chooseLayout);
    stack_->addWidget(list_);
    scroll_ = new QPropertyAnimation(list_->verticalScrollBar(), "value", this);
    scroll_->setDuration(150);
    scroll_->setEasingCurve(QEasingCurve::InOutQuad);
    setZoom(1.0);
    showPlaceholder();
}

void StructureTreeView::setZoom(double zoom)
{
    // The weight tells whether the fonts were ever set: the constructor's call must get through
    // even if the zoom already equals 1.
    if (zoom == zoom_ && errorTitle_->font().weight() == QFont::DemiBold)
        return;
    zoom_ = zoom;
    QFont title = errorTitle_->font();
    title.setPointSizeF(12 * zoom);
    title.setWeight(QFont::DemiBold);
    errorTitle_->setFont(title);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(12 * zoom);
    errorMessage_->setFont(mono);
    QFont small;
    small.setPointSizeF(11 * zoom);
    errorOffset_->setFont(small);
    // Uniform rows keep their first height: make the list measure again.
    list_->setUniformItemSizes(false);
    list_->setUniformItemSizes(true);
    list_->doItemsLayout();
}

int StructureTreeView::rowHeight() const
{
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(12 * zoom_);
    // The chevron square does not scale, so it sets the least height. A font 15 pixels high gives
    // 19, one 10 pixels high gives 12 + 4 = 16.
    return std::max(QFontMetrics(mono).height(), chevronSize) + 4;
}

QColor StructureTreeView::color(TreeTextColor kind, const QPalette& palette)
{
    // Only primary and secondary text follow the palette; the syntax colours are the same under a
    // light or a dark one.
    switch (kind) {
    case TreeTextColor::primary:
        return palette.color(QPalette::Text);
    case TreeTextColor::secondary:
        return palette.color(QPalette::PlaceholderText);
    case TreeTextColor::key:
    case TreeTextColor::tag:
        return { 0x35, 0x74, 0xf0 };
    case TreeTextColor::string:
    case TreeTextColor::attributeValue:
        return { 0xd1, 0x45, 0x3b };
    case TreeTextColor::number:
        return { 0x9a, 0x4f, 0xd6 };
    case TreeTextColor::literal:
    case TreeTextColor::attributeName:
        return { 0x1f, 0x9e, 0x9e };
    }
    return palette.color(QPalette::Text);
}

void StructureTreeView::showPlaceholder()
{
    stack_->setCurrentWidget(placeholder_);
}

void StructureTreeView::showError(const QString& message, qint64 location)
{
    errorMessage_->setText(message);
    errorOffset_->setText(u"at offset "_s + QString::number(location));
    stack_->setCurrentWidget(errorPanel_);
}

void StructureTreeView::showRows()
{
    stack_->setCurrentWidget(list_);
}

bool StructureTreeView::showsTree() const
{
    return stack_->currentWidget() == list_;
}

QStringList StructureTreeView::shownTexts() const
{
    if (stack_->currentWidget() == placeholder_)
        return { placeholder_->text() };
    if (stack_->currentWidget() == errorPanel_)
        return { errorTitle_->text(), errorMessage_->text(), errorOffset_->text() };
    // The rows' labels are not collected: an empty list means the tree is on show.
    return {};
}

// Answers the row and whether the point is on its chevron, or nothing where there is no row, such
// as below the last one.
std::optional<std::pair<int, bool>> StructureTreeView::hit(QPoint viewportPoint) const
{
    const QModelIndex index = list_->indexAt(viewportPoint);
    if (!index.isValid())
        return std::nullopt;
    const int row = index.row();
    // The clickable strip is two pixels wider than the square on each side. At depth 1 the square
    // starts at 22, so x from 20 to 35 counts. A row without children never reports a chevron.
    const int chevronLeft = horizontalPadding + model_.row(row).depth * indentPerLevel;
    const bool onChevron = model_.hasChildren(row) && viewportPoint.x() >= chevronLeft - 2
        && viewportPoint.x() < chevronLeft + chevronSize + 2;
    return std::pair { row, onChevron };
}

void StructureTreeView::click(int row, bool onChevron)
{
    // Row numbers outside the model are ignored, which covers an empty model too.
    if (row < 0 || row >= model_.rowCount())
        return;
    if (onChevron)
        model_.toggle(row);
    else
        rowClicked(row);
}

void StructureTreeView::centreRow(int row)
{
    QScrollBar* bar = list_->verticalScrollBar();
    // Rows are laid out lazily, and a long list in steps: all of them now, so that the scroll
    // range reaches the row.
    const QListView::LayoutMode mode = list_->layoutMode();
    // Single pass makes doItemsLayout finish all rows before it returns. The old mode comes back
    // afterwards, so later layouts of a long list go in steps again.
    list_->setLayoutMode(QListView::SinglePass);
    list_->doItemsLayout();
    list_->setLayoutMode(mode);
    const int height = rowHeight();
    // The bar counts pixels because the list scrolls per pixel. With rows of 20 and a viewport of
    // 400, row 100 gives 2000 + 10 - 200 = 1810; row 3 gives -130, which is held at the bar's
    // minimum.
    const int target = std::clamp(
        row * height + height / 2 - list_->viewport()->height() / 2, bar->minimum(), bar->maximum());
    // A scroll still running is stopped first, so the new one starts from where the bar stands
    // now.
    scroll_->stop();
    scroll_->setStartValue(bar->value());
    scroll_->setEndValue(target);
    scroll_->start();
}

} // namespace Quorvane
