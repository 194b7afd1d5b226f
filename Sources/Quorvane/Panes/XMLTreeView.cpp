/*
 * Turns a parse outcome into what the tree displays: an error with its location, a placeholder, or
 * rows for the document node's children. The view shares ownership of the outcome, because the
 * model's rows are plain pointers into it.
 */
#include "Quorvane/Panes/XMLTreeView.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

XMLTreeView::XMLTreeView(QWidget* parent)
    : StructureTreeView(new XMLTreeModel, u"Type or paste XML to see its structure."_s, parent)
    , model_(static_cast<XMLTreeModel&>(StructureTreeView::model()))
{
    setObjectName(u"xmlTreeView"_s);
}

void XMLTreeView::setResult(std::shared_ptr<const ZephCore::XMLParseResult> result)
{
    // Null is let through even when nothing is held, so that call still brings up the placeholder.
    if (result == result_ && result)
        return;
    // The rows point into the old tree: it goes only once they have been replaced.
    const std::shared_ptr<const ZephCore::XMLParseResult> previous
        = std::exchange(result_, std::move(result));
    const auto* tree = result_ ? std::get_if<ZephCore::XMLTree>(result_.get()) : nullptr;
    const ZephCore::XMLStructuredNode* document = tree ? &tree->root() : nullptr;
    if (const auto* failure = result_ ? std::get_if<ZephCore::XMLParseError>(result_.get()) : nullptr) {
        model_.setRoots({});
        showError(QString::fromStdString(failure->message), failure->location);
    } else if (!document || document->children().empty()) {
        // A document without an element has nothing to show but the placeholder.
        model_.setRoots({});
        showPlaceholder();
    } else {
        std::vector<StructureTreeModel::Node> roots;
        for (const ZephCore::XMLStructuredNode& element : document->children())
            roots.push_back(&element);
        model_.setRoots(std::move(roots));
        showRows();
    }
}

void XMLTreeView::rowClicked(int row)
{
    // This extra reference keeps the node alive if the callback replaces the outcome through
    // setResult.
    const std::shared_ptr<const ZephCore::XMLParseResult> shown = result_;
    const ZephCore::XMLStructuredNode& node = XMLTreeModel::node(model_.row(row).node);
    if (onSelectNode)
        onSelectNode(node);
    // After such a replacement the row number would refer to other rows, so toggling happens only
    // if the outcome is unchanged.
    if (result_ == shown)
        model_.toggle(row);
}

} // namespace Quorvane
