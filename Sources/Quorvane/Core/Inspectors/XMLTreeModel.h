#pragma once

#include "Quorvane/Core/Inspectors/StructureTreeModel.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include <cstdint>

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

} // namespace Quorvane
