#pragma once

#include "Quorvane/Core/Inspectors/XMLTreeModel.h"
#include "Quorvane/Panes/StructureTreeView.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include <functional>
#include <memory>

namespace Quorvane {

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
