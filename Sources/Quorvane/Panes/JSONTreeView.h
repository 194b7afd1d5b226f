#pragma once

#include "Quorvane/Core/StructurePaths.h"
#include "Quorvane/Panes/StructureTreeView.h"
#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include <functional>
#include <memory>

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

// The JSON preview's Tree: the window's parse outcome as rows, with a highlight that a click or a
// focus request sets and centres.
class JSONTreeView final : public StructureTreeView {
    Q_OBJECT

public:
    explicit JSONTreeView(QWidget* parent = nullptr);

    // Shows an outcome; the same outcome again changes nothing.
    void setResult(std::shared_ptr<const ZephCore::JSONParseResult> result);
    // Told of each row click, after the row became the highlighted one.
    std::function<void(const ZephCore::JSONNode&)> onSelectNode;

    // False, and nothing done, while no tree is on show.
    bool performExpansion(JSONTreeExpansionCommand command);
    bool focusPath(const QString& path);

protected:
    void rowClicked(int row) override;

private:
    void highlight(const std::string& path);

    JSONTreeModel& model_;
    std::shared_ptr<const ZephCore::JSONParseResult> result_;
};

} // namespace Quorvane
