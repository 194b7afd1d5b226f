#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QLabel;
class QPropertyAnimation;
class QStackedLayout;

namespace Quorvane {

// The colour of one part of a row's label; each kind of text keeps its own.
enum class TreeTextColor { primary, secondary, key, string, number, literal, tag, attributeName, attributeValue };

// One coloured text of a row's label, in points before the window's zoom.
struct TreeLabelRun {
    QString text;
    TreeTextColor color = TreeTextColor::primary;
    qreal pointSize = 12;
    bool monospaced = true;
    bool semibold = false;
    int gapBefore = 4;   // logical pixels after the previous part
    bool elides = false; // cut at the end with "…" when the row is too narrow
};

// The visible rows of a parsed tree as one flat list: a depth-first walk over the expanded
// nodes. Nodes are borrowed from a tree the subclass keeps alive; expansion and the highlight
// are kept as paths, so they outlive a re-parse. Toggling inserts or removes one node's visible
// descendants; the whole-tree operations rebuild the list in one pass.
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

    const Row& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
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
    const std::optional<std::string>& highlightedPath() const { return highlightedPath_; }
    const std::unordered_set<std::string>& expandedPaths() const { return expandedPaths_; }

    virtual std::vector<TreeLabelRun> label(Node node) const = 0;

protected:
    virtual int childCount(Node node) const = 0;
    virtual Node child(Node node, int index) const = 0;
    virtual std::string path(Node node) const = 0;

private:
    void appendVisible(Node node, int depth, std::vector<Row>& rows) const;
    void rebuild();

    std::vector<Node> roots_;
    std::vector<Row> rows_;
    std::unordered_set<std::string> expandedPaths_;
    std::optional<std::string> seededRootPath_;
    std::optional<std::string> highlightedPath_;
};

// A parsed tree's view: a placeholder for no tree, a three-line panel for a parse error, else
// the rows. A click on a chevron toggles its node; a click elsewhere on a row is the subclass's.
class StructureTreeView : public QWidget {
    Q_OBJECT

public:
    // Takes the model, made by the subclass, as its child.
    StructureTreeView(StructureTreeModel* model, const QString& placeholder, QWidget* parent = nullptr);

    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    StructureTreeModel& model() const { return model_; }
    QListView* list() const { return list_; }
    QLabel* placeholder() const { return placeholder_; }
    QWidget* errorPanel() const { return errorPanel_; }
    // The texts of the error panel, or of the placeholder; empty while rows are on show.
    QStringList shownTexts() const;
    bool showsTree() const;
    // The click target of a point in the list's viewport: the row, and whether it hit the chevron.
    std::optional<std::pair<int, bool>> hit(QPoint viewportPoint) const;
    // Clicks as the list gets them: the chevron toggles, the rest goes to rowClicked.
    void click(int row, bool onChevron);

    // Rows are this high at the current zoom.
    int rowHeight() const;
    // Scrolls, animated, so that the row sits in the middle of the visible area.
    void centreRow(int row);
    // The colour of a kind of text in this palette.
    static QColor color(TreeTextColor kind, const QPalette& palette);

protected:
    void showPlaceholder();
    void showError(const QString& message, qint64 location);
    void showRows();
    virtual void rowClicked(int row) = 0;

private:
    StructureTreeModel& model_;
    double zoom_ = 1.0;
    QStackedLayout* stack_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QWidget* errorPanel_ = nullptr;
    QLabel* errorTitle_ = nullptr;
    QLabel* errorMessage_ = nullptr;
    QLabel* errorOffset_ = nullptr;
    QListView* list_ = nullptr;
    QPropertyAnimation* scroll_ = nullptr;
};

} // namespace Quorvane
