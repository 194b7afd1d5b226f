#pragma once

#include "Quorvane/Core/Inspectors/StructureTreeModel.h"
#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include <cstdint>

namespace Quorvane {

// The rows of a parsed JSON document; the only place the tree view reads the parser's nodes.
class JSONTreeModel final : public StructureTreeModel {
    Q_OBJECT

public:
    using StructureTreeModel::StructureTreeModel;

    static const ZephCore::JSONNode& node(Node node) { return *static_cast<const ZephCore::JSONNode*>(node); }
    std::vector<TreeLabelRun> label(Node node) const override;

protected:
    int childCount(Node node) const override;
    Node child(Node node, int index) const override;
    std::string path(Node node) const override;
};

} // namespace Quorvane
