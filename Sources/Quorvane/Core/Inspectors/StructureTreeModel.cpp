/*
 * Shows a tree as a flat list of rows without a record for each row. A stretch stands either for
 * one node (count 0) or for a run of neighbouring closed children of one parent, and the stretches
 * lie in row order. Open nodes are remembered by path, so they stay open when new roots bring the
 * same paths. Most changes go through rebuild, which resets the model; toggle edits the stretches
 * in place and announces just the rows that come or go.
 */
#include "Quorvane/Core/Inspectors/StructureTreeModel.h"

#include <QStringList>

#include <algorithm>

namespace Quorvane {

int StructureTreeModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so no row has child rows; nesting shows only in a row's depth.
    return parent.isValid() ? 0 : rowCount_;
}

QVariant StructureTreeModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    QStringList texts;
    for (const TreeLabelRun& run : label(row(index.row()).node))
        texts.push_back(run.text);
    return texts.join(u' ');
}

std::size_t StructureTreeModel::stretchOf(int index) const
{
    // Finds the first stretch starting after the row and steps back one: with starts 0, 1 and 5,
    // row 3 lies in the second. The row must exist, as with no stretches the step back would wrap
    // around.
    const auto after = std::upper_bound(stretches_.begin(), stretches_.end(), index,
        [](int wanted, const Stretch& stretch) { return wanted < stretch.start; });
    return static_cast<std::size_t>(after - stretches_.begin()) - 1;
}

StructureTreeModel::Row StructureTreeModel::row(int index) const
{
    const Stretch& stretch = stretches_[stretchOf(index)];
    if (stretch.count == 0)
        return { stretch.node, stretch.depth };
    // In a run that starts at row 5 with child 2, row 7 is child 4.
    return { child(stretch.node, stretch.first + index - stretch.start), stretch.depth };
}

bool StructureTreeModel::isExpanded(int index) const
{
    return hasChildren(index) && expandedPaths_.contains(rowPath(index));
}

bool StructureTreeModel::isHighlighted(int index) const
{
    return highlightedPath_ && rowPath(index) == *highlightedPath_;
}

// Searches only shown rows, making their paths one by one; a node under a closed parent is not
// found until its ancestors are open.
std::optional<int> StructureTreeModel::rowOfPath(const std::string& wanted) const
{
    for (const Stretch& stretch : stretches_) {
        if (stretch.count == 0) {
            if (path(stretch.node) == wanted)
                return stretch.start;
            continue;
        }
        for (int i = 0; i < stretch.count; ++i)
            if (path(child(stretch.node, stretch.first + i)) == wanted)
                return stretch.start + i;
    }
    return std::nullopt;
}

bool StructureTreeModel::expandsBelow(const std::string& parentPath) const
{
    // Past a few paths the scan would cost more than it spares.
    if (expandedPaths_.size() > 64)
        return true;
    // The longer-than test keeps the node's own path from counting. The match is by text, so
    // "$.ab" counts as below "$.a"; that costs only a walk over the children, each of which is
    // still looked up by its exact path.
    return std::any_of(expandedPaths_.begin(), expandedPaths_.end(), [&](const std::string& expanded) {
        return expanded.size() > parentPath.size() && expanded.starts_with(parentPath);
    });
}

void StructureTreeModel::appendVisible(Node node, int depth, std::vector<Stretch>& stretches, int& rows) const
{
    // The counter holds the number of the next free row, and a node takes its row before its
    // descendants do.
    stretches.push_back({ node, rows++, 0, 0, depth });
    const int count = childCount(node);
    if (count == 0)
        return;
    const std::string key = path(node);
    if (!expandedPaths_.contains(key))
        return;
    appendChildren(node, key, depth, stretches, rows);
}

void StructureTreeModel::appendChildren(
    Node node, const std::string& key, int depth, std::vector<Stretch>& stretches, int& rows) const
{
    const int count = childCount(node);
    // A child's path starts with its parent's: when no expanded path goes on from this one, the
    // children all show closed, and a wide node's thousands of paths need not be made.
    if (!expandsBelow(key)) {
        // A run of no children must not be stored, because a count of 0 stands for the node's own
        // row.
        if (count > 0) {
            stretches.push_back({ node, rows, 0, count, depth + 1 });
            rows += count;
        }
        return;
    }
    for (int i = 0; i < count; ++i)
        appendVisible(child(node, i), depth + 1, stretches, rows);
}

void StructureTreeModel::renumberFrom(std::size_t stretch)
{
    // Stretches before this one must already have correct starts, since numbering goes on from the
    // previous one.
    int start = stretch == 0 ? 0 : stretches_[stretch - 1].start + stretches_[stretch - 1].rows();
    for (std::size_t i = stretch; i < stretches_.size(); ++i) {
        stretches_[i].start = start;
        start += stretches_[i].rows();
    }
    rowCount_ = start;
}

// Splits a run so that the row gets a stretch of its own, and returns that stretch's position. A
// run of rows 10 to 14 split at 12 becomes 10 to 11, 12, and 13 to 14. No row changes its number
// or node, so views need no notice.
std::size_t StructureTreeModel::isolate(int index)
{
    std::size_t at = stretchOf(index);
    // This has to be a copy, as the erase below would leave a reference dangling.
    const Stretch whole = stretches_[at];
    if (whole.count == 0)
        return at;
    const int offset = index - whole.start;
    std::vector<Stretch> parts;
    if (offset > 0)
        parts.push_back({ whole.node, whole.start, whole.first, offset, whole.depth });
    parts.push_back({ child(whole.node, whole.first + offset), index, 0, 0, whole.depth });
    if (offset + 1 < whole.count)
        parts.push_back(
            { whole.node, index + 1, whole.first + offset + 1, whole.count - offset - 1, whole.depth });
    stretches_.erase(stretches_.begin() + static_cast<std::ptrdiff_t>(at));
    stretches_.insert(stretches_.begin() + static_cast<std::ptrdiff_t>(at), parts.begin(), parts.end());
    return offset > 0 ? at + 1 : at;
}

void StructureTreeModel::rebuild()
{
    beginResetModel();
    stretches_.clear();
    int rows = 0;
    for (Node root : roots_)
        appendVisible(root, 0, stretches_, rows);
    rowCount_ = rows;
    // A rebuild after a large tree gives its room back.
    stretches_.shrink_to_fit();
    endResetModel();
}

void StructureTreeModel::setRoots(std::vector<Node> roots)
{
    roots_ = std::move(roots);
    if (!roots_.empty()) {
        std::string seed = path(roots_.front());
        // The first root is opened once for each new path. If the user closes it and a new parse
        // brings the same root path, it stays closed.
        if (seededRootPath_ != seed) {
            expandedPaths_.insert(seed);
            seededRootPath_ = std::move(seed);
        }
    }
    rebuild();
}

void StructureTreeModel::startAfresh()
{
    expandedPaths_.clear();
    // Forgetting the seeded path lets setRoots open the first root again.
    seededRootPath_.reset();
    highlightedPath_.reset();
    std::vector<Node> roots = roots_;
    setRoots(std::move(roots));
}

void StructureTreeModel::toggle(int index)
{
    if (index < 0 || index >= rowCount() || !hasChildren(index))
        return;
    const Row entry = row(index);
    const std::string key = path(entry.node);
    // This must come before any iterator is taken, since splitting a run changes the vector. With
    // its own stretch, the node has its descendants directly after it.
    const std::size_t at = isolate(index);
    const auto next = stretches_.begin() + static_cast<std::ptrdiff_t>(at) + 1;
    // Only the node's own path goes; open descendants keep theirs and show open again when the
    // node is reopened.
    if (expandedPaths_.erase(key) > 0) {
        // The node's shown descendants are the stretches after it that stand deeper.
        const auto end = std::find_if(
            next, stretches_.end(), [&](const Stretch& stretch) { return stretch.depth <= entry.depth; });
        // With nothing shown below the node there is no row range to announce.
        if (end == next)
            return;
        int removed = 0;
        for (auto it = next; it != end; ++it)
            removed += it->rows();
        // Both ends are included: three rows below row 4 are announced as 5 to 7.
        beginRemoveRows({}, index + 1, index + removed);
        stretches_.erase(next, end);
        renumberFrom(at);
        endRemoveRows();
        return;
    }
    expandedPaths_.insert(key);
    // The new stretches are gathered apart, because the number of rows must be announced before
    // the model changes.
    std::vector<Stretch> added;
    int rows = index + 1;
    appendChildren(entry.node, key, entry.depth, added, rows);
    if (added.empty())
        return;
    beginInsertRows({}, index + 1, rows - 1);
    stretches_.insert(next, added.begin(), added.end());
    // The insertion invalidated the iterators, so numbering resumes from the position instead and
    // moves all later rows down.
    renumberFrom(at);
    endInsertRows();
}

void StructureTreeModel::expandAll()
{
    expandedPaths_.clear();
    std::vector<Node> pending(roots_.rbegin(), roots_.rend());
    while (!pending.empty()) {
        const Node node = pending.back();
        pending.pop_back();
        const int count = childCount(node);
        if (count == 0)
            continue;
        // Only nodes with children are entered, so the set does not grow with the leaves.
        expandedPaths_.insert(path(node));
        for (int i = count; i-- > 0;)
            pending.push_back(child(node, i));
    }
    rebuild();
}

void StructureTreeModel::collapseAll()
{
    // The roots close too, and the seeded path stays, so setting roots with the same first path
    // does not reopen them.
    expandedPaths_.clear();
    rebuild();
}

void StructureTreeModel::expandPrefixes(const std::vector<std::string>& prefixes)
{
    // Adds to what is already open. A path that matches no node has no effect on the rows.
    expandedPaths_.insert(prefixes.begin(), prefixes.end());
    rebuild();
}

void StructureTreeModel::setHighlightedPath(std::optional<std::string> highlighted)
{
    highlightedPath_ = std::move(highlighted);
    // All rows are announced, which covers both the old and the new highlight without looking
    // either up; an empty model has no last row to name.
    if (rowCount_ > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

} // namespace Quorvane
