#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ZephCore::detail {

// Whether a rewritten XML text says what the original says: the same elements, attributes,
// references, comments, instructions and text, with white space changed only where it is a run of
// its own between markup outside an element under xml:space="preserve". Character references and
// the five predefined entities count as the characters they stand for, and line ends as XML reads
// them. Both are read in one pass, side by side. None when they agree; else why not.
// The comments, processing instructions and document type declaration before the root element,
// as written, each on a line of its own; line ends as XML reads them, and the XML declaration
// left out.
std::string xmlProlog(std::string_view text);

std::optional<std::string> xmlRewriteDifference(std::string_view before, std::string_view after);

} // namespace ZephCore::detail
