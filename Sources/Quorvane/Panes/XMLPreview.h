#pragma once

#include "Quorvane/Panes/StructurePreview.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"

#include <cstdint>
#include <optional>

namespace Quorvane {

class XMLTreeView;

// The XML side: Tree and Pretty, over a parse made once per change of the preview text. A long
// text is parsed on a worker; its tree shows when it comes back, unless the text changed since.
class XMLPreview final : public StructurePreview {
    Q_OBJECT

public:
    XMLPreview(DocumentWindowController& controller, QWidget* parent = nullptr);

    void render() override;
    XMLTreeView* tree() const { return tree_; }

private:
    void parseInBackground(const QString& text);

    XMLTreeView* tree_ = nullptr;
    std::optional<QString> parsedText_;
    // Counts the texts handed to the tree; a worker's tree of an older one is dropped.
    std::int64_t parseGeneration_ = 0;
    ThreadPoolRunner runner_;
};

} // namespace Quorvane
