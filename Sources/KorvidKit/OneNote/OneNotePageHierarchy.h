#pragma once

#include "KorvidKit/Node.h"

#include <optional>
#include <string>
#include <vector>

namespace KorvidKit {

// Turns the flat, levelled page list of a OneNote content tree into parents, paths and a nested
// table of contents. Reads only the root's "Page" children and their fields.
namespace OneNotePageHierarchy {

struct TocTreeNode {
    std::string anchor {}; // "page-" and the page's ordinal
    std::string title {};
    int level = 1;
    std::vector<TocTreeNode> children {};

    bool operator==(const TocTreeNode&) const = default;
};

// The page's "page_level" as 1 to 3; anything malformed or out of range is 1.
int pageLevel(const Node& page);
std::optional<std::string> parentTitle(const Node& page);
std::string taxonomyPath(const Node& page);

// Rewrites every page's level, parent fields and taxonomy path; applying it twice changes nothing.
void apply(Node& root);
std::vector<TocTreeNode> tocTree(const Node& root);

} // namespace OneNotePageHierarchy

} // namespace KorvidKit
