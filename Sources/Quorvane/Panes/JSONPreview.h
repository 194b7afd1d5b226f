#pragma once

#include "Quorvane/Core/Inspectors/JSONTreeCommands.h"
#include "Quorvane/Panes/StructurePreview.h"

#include <optional>
#include <vector>

namespace Quorvane {

class CompactJSONTreeView;
class JSONTreeView;

// The JSON side: Compact (format-engine files), Tree and Pretty, with the whole-tree buttons.
class JSONPreview final : public StructurePreview {
    Q_OBJECT

public:
    // Schedules the window's parse of the preview text: the preview has come on screen.
    JSONPreview(DocumentWindowController& controller, QWidget* parent = nullptr);

    void render() override;
    JSONTreeView* tree() const { return tree_; }
    QWidget* expandCollapseButtons() const { return buttons_; }
    CompactJSONTreeView* compactView() const { return compact_; }

    // The segments offered for a tab.
    static std::vector<PreviewTab> jsonPreviewTabs(const QuorvaneDocumentState& document);

private:
    JSONTreeView* tree_ = nullptr;
    CompactJSONTreeView* compact_ = nullptr;
    QWidget* buttons_ = nullptr;
    // The commands as last seen: a command acts when it changes, not when it was already set.
    std::optional<JSONTreeExpansionCommand> seenExpansion_;
    std::optional<JSONTreeFocusCommand> seenFocus_;
};

} // namespace Quorvane
