#include "Quorvane/Core/Inspectors/StructureTreeModel.h"

#include <QStringList>

#include <algorithm>

namespace Quorvane {

int StructureTreeModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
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

bool StructureTreeModel::isExpanded(int index) const
{
    return hasChildren(index) && expandedPaths_.contains(rowPath(index));
}

bool StructureTreeModel::isHighlighted(int index) const
{
    return highlightedPath_ && rowPath(index) == *highlightedPath_;
}

std::optional<int> StructureTreeModel::rowOfPath(const std::string& wanted) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (path(rows_[i].node) == wanted)
            return static_cast<int>(i);
    return std::nullopt;
}

bool StructureTreeModel::expandsBelow(const std::string& parentPath) const
{
    // Past a few paths the scan would cost more than it spares.
    if (expandedPaths_.size() > 64)
        return true;
    return std::any_of(expandedPaths_.begin(), expandedPaths_.end(), [&](const std::string& expanded) {
        return expanded.size() > parentPath.size() && expanded.starts_with(parentPath);
    });
}

void StructureTreeModel::appendVisible(Node node, int depth, std::vector<Row>& rows) const
{
    rows.push_back({ node, depth });
    const int count = childCount(node);
    if (count == 0)
        return;
    const std::string key = path(node);
    if (!expandedPaths_.contains(key))
        return;
    appendChildren(node, key, depth, rows);
}

void StructureTreeModel::appendChildren(
    Node node, const std::string& key, int depth, std::vector<Row>& rows) const
{
    const int count = childCount(node);
    // A child's path starts with its parent's: when no expanded path goes on from this one, the
    // children all show closed, and a wide node's thousands of paths need not be made.
    if (!expandsBelow(key)) {
        rows.reserve(rows.size() + static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            rows.push_back({ child(node, i), depth + 1 });
        return;
    }
    for (int i = 0; i < count; ++i)
        appendVisible(child(node, i), depth + 1, rows);
}

void StructureTreeModel::rebuild()
{
    beginResetModel();
    rows_.clear();
    for (Node root : roots_)
        appendVisible(root, 0, rows_);
    endResetModel();
}

void StructureTreeModel::setRoots(std::vector<Node> roots)
{
    roots_ = std::move(roots);
    if (!roots_.empty()) {
        std::string seed = path(roots_.front());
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
    const auto start = rows_.begin() + index + 1;
    if (expandedPaths_.erase(key) > 0) {
        const auto end
            = std::find_if(start, rows_.end(), [&](const Row& next) { return next.depth <= entry.depth; });
        if (end == start)
            return;
        beginRemoveRows({}, index + 1, index + static_cast<int>(end - start));
        rows_.erase(start, end);
        endRemoveRows();
        return;
    }
    expandedPaths_.insert(key);
    std::vector<Row> added;
    appendChildren(entry.node, key, entry.depth, added);
    beginInsertRows({}, index + 1, index + static_cast<int>(added.size()));
    rows_.insert(start, added.begin(), added.end());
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
        expandedPaths_.insert(path(node));
        for (int i = count; i-- > 0;)
            pending.push_back(child(node, i));
    }
    rebuild();
}

void StructureTreeModel::collapseAll()
{
    expandedPaths_.clear();
    rebuild();
}

void StructureTreeModel::expandPrefixes(const std::vector<std::string>& prefixes)
{
    expandedPaths_.insert(prefixes.begin(), prefixes.end());
    rebuild();
}

void StructureTreeModel::setHighlightedPath(std::optional<std::string> highlighted)
{
    highlightedPath_ = std::move(highlighted);
    if (!rows_.empty())
        emit dataChanged(index(0), index(rowCount() - 1));
}

} // namespace Quorvane
