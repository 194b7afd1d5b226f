/*
 * Shows a tree of compact JSON nodes in which rows open and close and cut-off values can be opened
 * in full. The model puts node addresses into its indexes and keeps a map from each node to its
 * parent and row, rebuilt with each new list. The view remembers open rows by id, so that setNodes
 * can open them again after the model reset has closed them. A click reports the row's path and
 * then toggles either its value or its children. Zoom, opened values and the highlight live in the
 * model, which needs refreshAll after they change.
 */
#include "Quorvane/Panes/CompactJSONTreeView.h"

#include <QFontDatabase>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

const std::vector<CompactDisplayNode> noNodes;

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

// Indexes and places_ hold raw node addresses, so the shared list must stay alive and unchanged
// while it is shown. The map is cleared and rebuilt within the reset, before a view can ask for
// parents in the new list.
void CompactTreeModel::setNodes(std::shared_ptr<const std::vector<CompactDisplayNode>> nodes)
{
    beginResetModel();
    nodes_ = std::move(nodes);
    places_.clear();
    index(this->nodes(), nullptr);
    endResetModel();
}

// Walks the whole tree and records where each node sits; top-level nodes get a null parent. The
// first child of the third top-level row is stored with that row's address and row 0.
void CompactTreeModel::index(const std::vector<CompactDisplayNode>& rows, const CompactDisplayNode* parent)
{
    for (std::size_t row = 0; row < rows.size(); ++row) {
        places_.insert(&rows[row], Place { parent, static_cast<int>(row) });
        index(rows[row].children, &rows[row]);
    }
}

const std::vector<CompactDisplayNode>& CompactTreeModel::nodes() const
{
    return nodes_ ? *nodes_ : noNodes;
}

const CompactDisplayNode* CompactTreeModel::node(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<const CompactDisplayNode*>(index.internalPointer()) : nullptr;
}

// Finds the row through the map, so a node that is not in the current list gives an invalid index.
QModelIndex CompactTreeModel::indexOf(const CompactDisplayNode* node) const
{
    const auto found = places_.constFind(node);
    if (found == places_.constEnd())
        return {};
    return createIndex(found->row, 0, const_cast<CompactDisplayNode*>(node));
}

QModelIndex CompactTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const std::vector<CompactDisplayNode>& rows = parent.isValid() ? node(parent)->children : nodes();
    if (column != 0 || row < 0 || static_cast<std::size_t>(row) >= rows.size())
        return {};
    return createIndex(row, 0, const_cast<CompactDisplayNode*>(&rows[static_cast<std::size_t>(row)]));
}

// An invalid result means the root to Qt, and that is what top-level rows return.
QModelIndex CompactTreeModel::parent(const QModelIndex& child) const
{
    const CompactDisplayNode* row = node(child);
    if (!row)
        return {};
    const auto found = places_.constFind(row);
    if (found == places_.constEnd() || !found->parent)
        return {};
    return indexOf(found->parent);
}

int CompactTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention just the first column has children. The invalid root index has column -1
    // and passes.
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(parent.isValid() ? node(parent)->children.size() : nodes().size());
}

int CompactTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CompactTreeModel::data(const QModelIndex& index, int role) const
{
    const CompactDisplayNode* row = node(index);
    if (!row)
        return {};
    const QString id = text(row->id);
    // Opening needs all three: a row marked truncated but without a full value keeps its label,
    // even if its id is in the set.
    const bool opened = row->isTruncated && row->fullValue && expandedValues.contains(id);
    switch (role) {
    case Qt::DisplayRole:
        // An opened value shows alone, without its field name.
        return opened ? text(*row->fullValue) : text(row->displayLabel);
    case Qt::ToolTipRole:
        return row->fullValue ? QVariant(text(*row->fullValue)) : QVariant();
    case Qt::FontRole: {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(std::max(1, qRound(12 * zoom)));
        // Rows with children stand out in weight, and leaves take the secondary colour below. An
        // opened value gets neither.
        if (!row->children.empty() && !opened)
            font.setWeight(QFont::DemiBold);
        return font;
    }
    case Qt::ForegroundRole:
        if (row->children.empty() && !opened && secondary.isValid())
            return secondary;
        return {};
    case Qt::BackgroundRole:
        // Compares ids, because focusPath stores the row's id here and not its JSON path.
        if (highlightedPath == id) {
            QColor tint = accent;
            tint.setAlphaF(0.18f);
            return tint;
        }
        return {};
    default:
        return {};
    }
}

// The nodes keep their places, so a layout change is enough and open rows stay open, which a reset
// would undo.
void CompactTreeModel::refreshAll()
{
    // Opened values change row heights, which only a layout pass measures again.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

CompactJSONTreeView::CompactJSONTreeView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"compactTreeView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    empty_ = new QLabel(u"No compact tree available."_s, stack_);
    empty_->setObjectName(u"compactEmpty"_s);
    empty_->setAlignment(Qt::AlignCenter);
    QFont small = empty_->font();
    small.setPixelSize(12);
    empty_->setFont(small);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setAutoFillBackground(true);
    empty_->setBackgroundRole(QPalette::Base);
    stack_->addWidget(empty_);
    tree_ = new QTreeView(stack_);
    tree_->setObjectName(u"compactTree"_s);
    tree_->setHeaderHidden(true);
    tree_->setIndentation(14);
    // Opened values wrap over several lines, so each row needs its own height.
    tree_->setUniformRowHeights(false);
    tree_->setWordWrap(true);
    tree_->setTextElideMode(Qt::ElideNone);
    // A click already toggles the row in handleTap, and a double click toggling too would work
    // against it.
    tree_->setExpandsOnDoubleClick(false);
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree_->setContentsMargins(8, 6, 8, 6);
    model_ = new CompactTreeModel(this);
    model_->secondary = palette().color(QPalette::PlaceholderText);
    model_->accent = palette().color(QPalette::Highlight);
    tree_->setModel(model_);
    stack_->addWidget(tree_);
    layout->addWidget(stack_);

    // A click on the row (not its chevron, which toggles by itself) reports and toggles.
    connect(tree_, &QTreeView::clicked, this, &CompactJSONTreeView::handleTap);
    // Keeps expandedPaths_ in step with the tree, whoever opens or closes a row. Its entries are
    // row ids.
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (const CompactDisplayNode* row = model_->node(index))
            expandedPaths_.insert(text(row->id));
    });
    connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (const CompactDisplayNode* row = model_->node(index))
            expandedPaths_.remove(text(row->id));
    });
    stack_->setCurrentWidget(empty_);
}

// Passing the list already shown does nothing; a null list shows the empty label. The open rows
// are restored last, because the tree forgets them when the model resets.
void CompactJSONTreeView::setNodes(std::shared_ptr<const std::vector<CompactDisplayNode>> nodes)
{
    if (nodes && nodes.get() == &model_->nodes())
        return;
    model_->setNodes(std::move(nodes));
    std::vector<std::string> ids;
    for (const CompactDisplayNode& row : model_->nodes())
        ids.push_back(row.id);
    // With the same top-level ids in the same order, a row the user closed stays closed. If a, b
    // becomes a, b, c, then all three are opened, even if b was closed before.
    if (ids != topLevelIds_) {
        // Top-level rows start open; nothing already open is closed.
        for (const std::string& id : ids)
            expandedPaths_.insert(text(id));
        topLevelIds_ = std::move(ids);
    }
    stack_->setCurrentWidget(model_->nodes().empty() ? static_cast<QWidget*>(empty_) : tree_);
    restoreExpansion();
}

void CompactJSONTreeView::restoreExpansion()
{
    // Expanding a row sends the signal that writes to expandedPaths_, so the walk reads a copy and
    // puts it back at the end. Ids missing from this list stay in the set and open again if a
    // later list has them.
    const QSet<QString> wanted = expandedPaths_;
    // Only open rows are walked: a large tree's closed parts cost nothing.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model_->rowCount(parent); ++row) {
            const QModelIndex index = model_->index(row, 0, parent);
            if (wanted.contains(text(model_->node(index)->id))) {
                tree_->expand(index);
                walk(index);
            }
        }
    };
    walk({});
    expandedPaths_ = wanted;
}

void CompactJSONTreeView::setZoom(double zoom)
{
    if (zoom == model_->zoom)
        return;
    model_->zoom = zoom;
    model_->refreshAll();
}

bool CompactJSONTreeView::isExpanded(const QString& jsonPath) const
{
    return expandedPaths_.contains(jsonPath);
}

// Truncation is tested first, so a truncated row toggles its value and leaves its children alone.
// The path is reported for any valid row, including leaves that have nothing to toggle.
void CompactJSONTreeView::handleTap(const QModelIndex& index)
{
    const CompactDisplayNode* row = model_->node(index);
    if (!row)
        return;
    const QString id = text(row->id);
    emit pathSelected(text(row->jsonPath));
    if (row->isTruncated) {
        // The removal reports whether the id was there, so the first click inserts it and the
        // second takes it out.
        if (!model_->expandedValues.remove(id))
            model_->expandedValues.insert(id);
        model_->refreshAll();
    } else if (!row->children.empty()) {
        tree_->setExpanded(index, !tree_->isExpanded(index));
    }
}

void CompactJSONTreeView::expandAll()
{
    // Exactly the rows with children; opened values stay as they are.
    tree_->expandAll();
    // The set is rebuilt from the nodes, so it does not depend on which signals the tree sends
    // while expanding.
    expandedPaths_.clear();
    std::function<void(const std::vector<CompactDisplayNode>&)> collect
        = [&](const std::vector<CompactDisplayNode>& rows) {
              for (const CompactDisplayNode& row : rows) {
                  if (!row.children.empty())
                      expandedPaths_.insert(text(row.id));
                  collect(row.children);
              }
          };
    collect(model_->nodes());
}

// Closes opened values as well, which expandAll leaves alone. The remembered top-level ids stay,
// so a new list with the same ones does not open them again.
void CompactJSONTreeView::collapseAll()
{
    tree_->collapseAll();
    expandedPaths_.clear();
    model_->expandedValues.clear();
    model_->refreshAll();
}

// Searches depth first with a parent before its children, so the first match in display order wins
// when rows share a path. No match gives an invalid index.
QModelIndex CompactJSONTreeView::indexOfPath(const QString& jsonPath) const
{
    const std::string wanted = jsonPath.toStdString();
    std::function<const CompactDisplayNode*(const std::vector<CompactDisplayNode>&)> find
        = [&](const std::vector<CompactDisplayNode>& rows) -> const CompactDisplayNode* {
        for (const CompactDisplayNode& row : rows) {
            if (row.jsonPath == wanted)
                return &row;
            if (const CompactDisplayNode* deeper = find(row.children))
                return deeper;
        }
        return nullptr;
    };
    const CompactDisplayNode* found = find(model_->nodes());
    return found ? model_->indexOf(found) : QModelIndex();
}

// An unknown path changes nothing, and the earlier highlight stays. The ancestors are opened
// before scrolling, because a row inside a closed parent has no position to scroll to. The row
// itself is not opened.
void CompactJSONTreeView::focusPath(const QString& jsonPath)
{
    const QModelIndex index = indexOfPath(jsonPath);
    if (!index.isValid())
        return;
    for (QModelIndex ancestor = index.parent(); ancestor.isValid(); ancestor = ancestor.parent())
        tree_->expand(ancestor);
    model_->highlightedPath = text(model_->node(index)->id);
    model_->refreshAll();
    tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

} // namespace Quorvane
