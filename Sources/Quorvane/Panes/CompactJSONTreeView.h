#pragma once

#include "Quorvane/Core/Inspectors/KorvidCompactTree.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;
class QTreeView;

namespace Quorvane {

// The compact rows as an item model: a node row's children are its field rows, then its child
// nodes. Rows point into the shared list, which the model keeps alive.
class CompactTreeModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    using QAbstractItemModel::QAbstractItemModel;

    void setNodes(std::shared_ptr<const std::vector<CompactDisplayNode>> nodes);
    const std::vector<CompactDisplayNode>& nodes() const;
    const CompactDisplayNode* node(const QModelIndex& index) const;
    QModelIndex indexOf(const CompactDisplayNode* node) const;

    // View state the rows draw: opened values, the highlighted row, the zoom.
    QSet<QString> expandedValues;
    std::optional<QString> highlightedPath;
    double zoom = 1.0;
    QColor secondary;
    QColor accent;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Redraws every row after a change of the view state.
    void refreshAll();

private:
    struct Place {
        const CompactDisplayNode* parent = nullptr;
        int row = 0;
    };
    void index(const std::vector<CompactDisplayNode>& rows, const CompactDisplayNode* parent);

    std::shared_ptr<const std::vector<CompactDisplayNode>> nodes_;
    QHash<const CompactDisplayNode*, Place> places_;
};

// The "Compact" view of a format-engine file's result tree: an indented, collapsible outline of
// nodes and "name: value" fields. A click reports the row's path and opens or closes it (a
// truncated value shows whole); the chevron only opens or closes.
class CompactJSONTreeView final : public QWidget {
    Q_OBJECT

public:
    explicit CompactJSONTreeView(QWidget* parent = nullptr);

    // New rows keep the open state of rows whose path stays; top-level rows open.
    void setNodes(std::shared_ptr<const std::vector<CompactDisplayNode>> nodes);
    void setZoom(double zoom);
    void expandAll();
    void collapseAll();
    // Opens the row's ancestors, highlights it and centres it; a path no row has changes nothing.
    void focusPath(const QString& jsonPath);
    // A row's click, as the view handles it (tests call it too).
    void handleTap(const QModelIndex& index);

    QTreeView* tree() const { return tree_; }
    QLabel* emptyLabel() const { return empty_; }
    CompactTreeModel* model() const { return model_; }
    bool isExpanded(const QString& jsonPath) const;
    std::optional<QString> highlightedPath() const { return model_->highlightedPath; }

signals:
    void pathSelected(const QString& jsonPath);

private:
    QModelIndex indexOfPath(const QString& jsonPath) const;
    void restoreExpansion();

    CompactTreeModel* model_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* empty_ = nullptr;
    QTreeView* tree_ = nullptr;
    QSet<QString> expandedPaths_;
    std::vector<std::string> topLevelIds_;
};

} // namespace Quorvane
