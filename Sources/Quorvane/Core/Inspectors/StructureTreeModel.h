#pragma once

#include <QAbstractListModel>
#include <QString>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace Quorvane {

// The colour of one part of a row's label; each kind of text keeps its own.
enum class TreeTextColor {
    primary,
    secondary,
    key,
    string,
    number,
    literal,
    tag,
    attributeName,
    attributeValue
};

// One coloured text of a row's label, in points before the window's zoom.
struct TreeLabelRun {
    QString text;
    TreeTextColor color = TreeTextColor::primary;
    qreal pointSize = 12;
    bool monospaced = true;
    bool semibold = false;
    int gapBefore = 4; // logical pixels after the previous part
    bool elides = false; // cut at the end with "…" when the row is too narrow
};

// The visible rows of a parsed tree as one flat list: a depth-first walk over the expanded
// nodes. Nodes are borrowed from a tree the subclass keeps alive; expansion and the highlight
// are kept as paths, so they outlive a re-parse. Toggling inserts or removes one node's visible
// descendants; the whole-tree operations rebuild the list in one pass. The closed children of a
// node are kept as one stretch, so a node with millions of them costs one entry, not a row each.
class StructureTreeModel : public QAbstractListModel {
    Q_OBJECT

public:
    using Node = const void*;
    struct Row {
        Node node = nullptr;
        int depth = 0;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    // The label's texts joined by spaces, for tests and accessibility.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    Row row(int index) const;
    bool hasChildren(int index) const { return childCount(row(index).node) > 0; }
    bool isExpanded(int index) const;
    bool isHighlighted(int index) const;
    std::string rowPath(int index) const { return path(row(index).node); }
    // The row showing the node at `path`, if it is on show.
    std::optional<int> rowOfPath(const std::string& path) const;

    // New top-level nodes (none for no tree): the first one is expanded once, the first time
    // its path is seen.
    void setRoots(std::vector<Node> roots);
    void toggle(int index);
    void expandAll();
    void collapseAll();
    // Expands every prefix of the path.
    void expandPrefixes(const std::vector<std::string>& prefixes);
    void setHighlightedPath(std::optional<std::string> path);
    // As a newly shown view: nothing expanded or highlighted, the first root seeded again.
    void startAfresh();
    const std::optional<std::string>& highlightedPath() const { return highlightedPath_; }

    virtual std::vector<TreeLabelRun> label(Node node) const = 0;

protected:
    virtual int childCount(Node node) const = 0;
    virtual Node child(Node node, int index) const = 0;
    virtual std::string path(Node node) const = 0;

private:
    // Rows from `start` on: one node when `count` is 0, else `count` children of `node` from its
    // child `first` on, all closed.
    struct Stretch {
        Node node = nullptr;
        int start = 0;
        int first = 0;
        int count = 0;
        int depth = 0;

        int rows() const { return count == 0 ? 1 : count; }
    };

    void appendVisible(Node node, int depth, std::vector<Stretch>& stretches, int& rows) const;
    // The rows of an expanded node's children (and theirs, where expanded) after it.
    void appendChildren(
        Node node, const std::string& key, int depth, std::vector<Stretch>& stretches, int& rows) const;
    // The stretch holding the row.
    std::size_t stretchOf(int index) const;
    // Makes the row a stretch of its own, splitting the closed children around it; its place.
    std::size_t isolate(int index);
    void renumberFrom(std::size_t stretch);
    // Whether some expanded path lies below `parentPath` (or may, past a few paths).
    bool expandsBelow(const std::string& parentPath) const;
    void rebuild();

    std::vector<Node> roots_;
    std::vector<Stretch> stretches_;
    int rowCount_ = 0;
    std::unordered_set<std::string> expandedPaths_;
    std::optional<std::string> seededRootPath_;
    std::optional<std::string> highlightedPath_;
};

} // namespace Quorvane
