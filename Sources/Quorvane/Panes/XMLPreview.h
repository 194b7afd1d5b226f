#pragma once

#include "Quorvane/Panes/StructurePreview.h"

#include <optional>

namespace Quorvane {

class XMLTreeView;

// The XML side: Tree and Pretty, over a parse made once per change of the preview text.
class XMLPreview final : public StructurePreview {
    Q_OBJECT

public:
    XMLPreview(DocumentWindowController& controller, QWidget* parent = nullptr);

    void render() override;
    XMLTreeView* tree() const { return tree_; }

private:
    XMLTreeView* tree_ = nullptr;
    std::optional<QString> parsedText_;
};

} // namespace Quorvane
