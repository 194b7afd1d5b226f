#pragma once

#include <QString>

namespace Quorvane {

// The one-shot whole-tree request of the expand and collapse buttons.
enum class JSONTreeExpansionCommand { expandAll, collapseAll };

// The one-shot request to reveal and highlight the node at a path.
struct JSONTreeFocusCommand {
    QString path;

    bool operator==(const JSONTreeFocusCommand&) const = default;
};

} // namespace Quorvane
