#pragma once

#include "Quorvane/Panes/StructureTreeView.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include <functional>
#include <memory>

namespace Quorvane {

// The rows of a parsed XML document: its top-level elements at depth 0, the document node itself
// not shown. The only place the tree view reads the parser's nodes.
class XMLTreeModel final : public StructureTreeModel {
    Q_OBJECT

public:
    using StructureTreeModel::StructureTreeModel;

    // Attribute values of this many characters or more are cut.
    static constexpr std::int64_t longAttributeValue = 25;

    static const ZephCore::XMLStructuredNode& node(Node node)
    {
        return *static_cast<const ZephCore::XMLStructuredNode*>(node);
    }
    std::vector<TreeLabelRun> label(Node node) const override;

protected:
    int childCount(Node node) const override;
    Node child(Node node, int index) const override;
    std::string path(Node node) const override;
};

// The XML preview's Tree: elements with their first attributes, and text runs.
class XMLTreeView final : public StructureTreeView {
    Q_OBJECT

public:
    explicit XMLTreeView(QWidget* parent = nullptr);

    // Shows an outcome; the same outcome again changes nothing.
    void setResult(std::shared_ptr<const ZephCore::XMLParseResult> result);
    std::function<void(const ZephCore::XMLStructuredNode&)> onSelectNode;

protected:
    void rowClicked(int row) override;

private:
    XMLTreeModel& model_;
    std::shared_ptr<const ZephCore::XMLParseResult> result_;
};

} // namespace Quorvane
