#pragma once

#include "Quorvane/Core/Inspectors/JSONTreeCommands.h"
#include "Quorvane/Core/Inspectors/JSONTreeModel.h"
#include "Quorvane/Panes/StructureTreeView.h"
#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include <functional>
#include <memory>

namespace Quorvane {

// The JSON preview's Tree: the window's parse outcome as rows, with a highlight that a click or a
// focus request sets and centres.
class JSONTreeView final : public StructureTreeView {
    Q_OBJECT

public:
    explicit JSONTreeView(QWidget* parent = nullptr);

    // Shows an outcome; the same outcome again changes nothing.
    void setResult(std::shared_ptr<const ZephCore::JSONParseResult> result);
    // Whether the empty tree asks for JSON to be typed: not for a decoded file, whose JSON only
    // its render gives (a failed render says why in the error line).
    void setInvitesTyping(bool invites);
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
