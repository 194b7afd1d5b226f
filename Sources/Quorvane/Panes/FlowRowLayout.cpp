/*
 * Flows child items left to right and breaks to a new line when the next one would overflow the
 * width. Measuring and placing share one routine, arrange(): heightForWidth() runs it dry to learn
 * the height, and setGeometry() runs it again to move the items. Hidden items are skipped wherever
 * sizes are summed, so they leave no gap. The layout owns the item wrappers in items_ and deletes
 * them when destroyed.
 */
#include "Quorvane/Panes/FlowRowLayout.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace Quorvane {

FlowRowLayout::FlowRowLayout(int spacing, QWidget* parent)
    : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

FlowRowLayout::~FlowRowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop. Deleting a QWidgetItem
    // leaves its widget alone.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowRowLayout::insertWidget(int index, QWidget* widget)
{
    addChildWidget(widget);
    // An index outside the list is clamped, so -1 inserts at the front and a large one appends.
    // The new wrapper belongs to the layout.
    items_.insert(std::clamp<qsizetype>(index, 0, items_.size()), new QWidgetItem(widget));
    invalidate();
}

void FlowRowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int FlowRowLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowRowLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so out-of-range must not assert.
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowRowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowRowLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool FlowRowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowRowLayout::heightForWidth(int width) const
{
    // The zero height is harmless, because arrange() reads just the left, top and width of the
    // area.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowRowLayout::minimumSize() const
{
    // One control a line at worst: as wide as the widest control.
    QSize size;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowRowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    const QMargins margins = contentsMargins();
    // The preferred size is a single unwrapped line: three shown items add two gaps. The max()
    // keeps the count from going to -1 when nothing is shown.
    return { width + std::max(0, shown - 1) * spacing() + margins.left() + margins.right(),
        height + margins.top() + margins.bottom() };
}

void FlowRowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Returns the total height including margins, and moves the items when apply is set. With width
// 300, gap 10 and items 120, 100 and 90 wide, the first two use 230; the third would need 330, so
// it starts a second line.
int FlowRowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    struct Placed {
        QLayoutItem* item;
        int width;
    };
    std::vector<Placed> line;
    int top = area.top();
    int used = 0;
    const auto finishLine = [&] {
        if (line.empty())
            return;
        std::vector<Placed*> growing;
        for (Placed& placed : line) {
            if (placed.item->expandingDirections() & Qt::Horizontal)
                growing.push_back(&placed);
        }
        // Spare width is split evenly in whole pixels, so 25 spare over two items gives 12 each
        // and leaves one unused. This must come before the heights, which depend on the final
        // widths.
        if (!growing.empty() && used < area.width()) {
            const int spare = area.width() - used;
            for (Placed* placed : growing)
                placed->width = std::min(placed->item->maximumSize().width(),
                    placed->width + spare / static_cast<int>(growing.size()));
        }
        // A wrapping text is as high as its lines at the width it was given.
        const auto heightOf = [](const Placed& placed) {
            return placed.item->hasHeightForWidth()
                ? std::max(placed.item->heightForWidth(placed.width), placed.item->minimumSize().height())
                : placed.item->sizeHint().height();
        };
        int height = 0;
        for (const Placed& placed : line)
            height = std::max(height, heightOf(placed));
        if (apply) {
            int x = area.left();
            for (const Placed& placed : line) {
                const int itemHeight = std::min(height, heightOf(placed));
                placed.item->setGeometry(QRect(x, top + (height - itemHeight) / 2, placed.width, itemHeight));
                x += placed.width + gap;
            }
        }
        top += height + gap;
        line.clear();
        used = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        // The upper bound is raised to the minimum width because std::clamp needs low <= high. An
        // item wider than the area shrinks to it, but not below its own minimum.
        const int width = std::clamp(item->sizeHint().width(), item->minimumSize().width(),
            std::max(item->minimumSize().width(), area.width()));
        const int need = line.empty() ? width : used + gap + width;
        if (!line.empty() && need > area.width())
            finishLine();
        used = line.empty() ? width : used + gap + width;
        line.push_back({ item, width });
    }
    finishLine();
    // Each finished line added a trailing gap, so the last one is taken off: two lines of 20 with
    // gap 10 give 60 - 10 = 50.
    const int height = top == area.top() ? 0 : top - gap - area.top();
    return height + contentsMargins().top() + contentsMargins().bottom();
}

} // namespace Quorvane
