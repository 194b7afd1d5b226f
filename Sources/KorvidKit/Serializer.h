#pragma once

#include "KorvidKit/Node.h"
#include "KorvidKit/OneNote/OneNotePageHierarchy.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KorvidKit {

enum class OutputFormat { tree, json, markdown, html };

constexpr std::array<OutputFormat, 4> allOutputFormats { OutputFormat::tree, OutputFormat::json,
    OutputFormat::markdown, OutputFormat::html };

std::string_view rawValue(OutputFormat format);
// Exactly the four lower-case words.
std::optional<OutputFormat> outputFormatFromRawValue(std::string_view raw);

// Renderings of a result tree; all are pure functions of the tree and never fail.
namespace Serializer {

// The rendering `format` names.
std::string render(const Node& root, OutputFormat format);

// An indented text tree: one line per node ("name  @offset +length"), its description and fields.
std::string tree(const Node& root);
// The result tree's JSON form.
std::string json(const Node& root);
// A Markdown report: a heading per node and a table of its fields.
std::string markdown(const Node& root);
// A standalone HTML page with field bytes that hold images embedded; a OneNote content tree
// (root type exactly "onenote-content") becomes the OneNote page instead.
std::string html(const Node& root);

// The page of a OneNote content tree: header, nested table of contents, one section per page.
std::string htmlOneNote(const Node& root);
// The content security policy element at the head of both pages: they carry no script, so none
// runs, whatever a file's text or names put into them; nor a plugin, a frame or a base address.
inline constexpr std::string_view pagePolicyElement
    = "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src 'none'; "
      "frame-src 'none'; base-uri 'none'\">\n";
// The HTML of a list of OneNote content nodes; runs of list items become ul elements.
std::string renderBlocks(const std::vector<Node>& nodes, int& imageCount);
// The HTML of one OneNote content node, possibly empty; raises the count for each image written.
std::string renderOneNoteContent(const Node& node, int& imageCount);
// One table-of-contents list with nested lists for subpages; empty for no entries.
std::string renderOneNoteToc(const std::vector<OneNotePageHierarchy::TocTreeNode>& entries);

// Text made safe for HTML: & < > and " replaced by entities; apostrophes stay.
std::string escapeHtml(std::string_view text);

} // namespace Serializer

} // namespace KorvidKit
