#include "Quorvane/Panes/XMLTreeView.h"

#include "Platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace Quorvane {

std::vector<TreeLabelRun> XMLTreeModel::label(Node handle) const
{
    const ZephCore::XMLStructuredNode& xml = node(handle);
    std::vector<TreeLabelRun> runs;
    if (xml.kind == ZephCore::XMLStructuredNodeKind::text) {
        TreeLabelRun text{QString::fromStdString(xml.label()), TreeTextColor::primary};
        text.elides = true;
        runs.push_back(std::move(text));
        return runs;
    }
    runs.push_back({u"<"_s + QString::fromStdString(xml.name) + u">"_s, TreeTextColor::tag});
    const std::size_t shown = std::min<std::size_t>(xml.attributes.size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
        const ZephCore::XMLAttribute& attribute = xml.attributes[i];
        std::string value = attribute.value;
        if (Platform::graphemeCount(value) >= longAttributeValue)
            value = std::string(Platform::graphemePrefix(value, longAttributeValue - 2)) + "\u2026";
        runs.push_back({QString::fromStdString(attribute.name) + u'=', TreeTextColor::attributeName, 11});
        runs.push_back({u'"' + QString::fromStdString(value) + u'"', TreeTextColor::attributeValue, 11, true, false, 1});
    }
    if (xml.attributes.size() > 3)
        runs.push_back({u"\u2026"_s, TreeTextColor::secondary, 11, false});
    return runs;
}

int XMLTreeModel::childCount(Node handle) const
{
    return static_cast<int>(node(handle).children.size());
}

StructureTreeModel::Node XMLTreeModel::child(Node handle, int index) const
{
    return &node(handle).children[static_cast<std::size_t>(index)];
}

std::string XMLTreeModel::path(Node handle) const
{
    return node(handle).path;
}

XMLTreeView::XMLTreeView(QWidget* parent)
    : StructureTreeView(new XMLTreeModel, u"Type or paste XML to see its structure."_s, parent)
    , model_(static_cast<XMLTreeModel&>(StructureTreeView::model()))
{
    setObjectName(u"xmlTreeView"_s);
}

void XMLTreeView::setResult(std::shared_ptr<const ZephCore::XMLParseResult> result)
{
    if (result == result_ && result)
        return;
    result_ = std::move(result);
    const auto* document = result_ ? std::get_if<ZephCore::XMLStructuredNode>(result_.get()) : nullptr;
    if (const auto* failure = result_ ? std::get_if<ZephCore::XMLParseError>(result_.get()) : nullptr) {
        model_.setRoots({});
        showError(QString::fromStdString(failure->message), failure->location);
    } else if (!document || document->children.empty()) {
        // A document without an element has nothing to show but the placeholder.
        model_.setRoots({});
        showPlaceholder();
    } else {
        std::vector<StructureTreeModel::Node> roots;
        for (const ZephCore::XMLStructuredNode& element : document->children)
            roots.push_back(&element);
        model_.setRoots(std::move(roots));
        showRows();
    }
}

void XMLTreeView::rowClicked(int row)
{
    const std::shared_ptr<const ZephCore::XMLParseResult> shown = result_;
    const ZephCore::XMLStructuredNode& node = XMLTreeModel::node(model_.row(row).node);
    if (onSelectNode)
        onSelectNode(node);
    if (result_ == shown)
        model_.toggle(row);
}

} // namespace Quorvane
