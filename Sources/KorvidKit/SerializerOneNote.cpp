/*
 * Builds the standalone page for a OneNote content tree. htmlOneNote gives each child of the root
 * a section and sends page content through renderBlocks, which gathers list items into lists and
 * passes other nodes to renderOneNoteContent. One image counter runs by reference through all of
 * them, and the body is built first because the header prints the final count. Names, titles and
 * dates are escaped on output, whereas values of "html" fields and table cells go in as they stand
 * and so must already be markup.
 */
#include "KorvidKit/Serializer.h"

#include "KorvidKit/ImageMime.h"
#include "KorvidKit/OneNote/OneNotePageHierarchy.h"
#include "KorvidKit/detail/Base64.h"
#include "KorvidKit/detail/NodeFields.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace KorvidKit::Serializer {

namespace {

// Each entry becomes one line of the style element; neighbouring literals without a comma form a
// single rule. Keep the array size in step with the entries: too many do not compile, and too few
// leave empty views that print as blank lines.
constexpr std::array<std::string_view, 28> styleRules {
    "body { font: 15px/1.55 -apple-system, system-ui, sans-serif; margin: 2rem auto; max-width: 56rem; "
    "color: #1d1d1f; background: #fff; color-scheme: light; }",
    "header.section { margin: 0 0 2.5rem; }",
    "h1.section-title { font-size: 2.2rem; margin: 0 0 0.25rem; }",
    "nav.toc { border: 1px solid #d2d2d7; border-radius: 8px; padding: 0.5rem 1rem; background: #fafafc; }",
    "nav.toc ol { margin: 0.3rem 0; padding-left: 1.4rem; }",
    "nav.toc ol.toc-root { margin-top: 0; }",
    "nav.toc a { text-decoration: none; }",
    "nav.toc a:hover { text-decoration: underline; }",
    ".page { margin: 0 0 3rem; padding-bottom: 2rem; border-bottom: 1px solid #d2d2d7; scroll-margin-top: "
    "1rem; }",
    ".page[data-level=\"2\"] { margin-left: 1.25rem; }",
    ".page[data-level=\"3\"] { margin-left: 2.5rem; }",
    "h1.title { font-size: 1.9rem; margin: 0 0 0.15rem; }",
    ".parent { color: #6e6e73; font-size: 0.9rem; margin: 0 0 0.35rem; }",
    ".parent a { color: #424245; text-decoration: none; }",
    ".parent a:hover { text-decoration: underline; }",
    ".date { color: #6e6e73; font-size: 0.85rem; margin: 0 0 0.5rem; }",
    "hr { border: none; border-top: 1px solid #ececf0; margin: 0.5rem 0 1rem; }",
    "p.para { white-space: pre-wrap; margin: 0.5rem 0; }",
    "h2.one { font-size: 1.25rem; margin: 1.1rem 0 0.3rem; }",
    "h3.one { font-size: 1.08rem; margin: 0.9rem 0 0.25rem; }",
    "h1.one, h4.one, h5.one, h6.one { margin: 0.9rem 0 0.25rem; }",
    "ul { margin: 0.3rem 0; padding-left: 1.4rem; }",
    "li { margin: 0.15rem 0; }",
    ".code { font-family: ui-monospace, \"SF Mono\", Menlo, Consolas, monospace; font-size: 0.85em; "
    "white-space: pre-wrap; background: #f5f5f7; padding: 1px 10px; margin: 0; border-left: 3px solid "
    "#d2d2d7; }",
    ".code:first-of-type, p.para + .code { padding-top: 6px; }",
    "img.embedded { max-width: 100%; height: auto; border: 1px solid #e0e0e5; border-radius: 6px; margin: "
    "0.5rem 0; }",
    "table.one { border-collapse: collapse; margin: 0.75rem 0; }",
    "table.one td { border: 1px solid #c7c7cc; padding: 4px 9px; vertical-align: top; white-space: pre-wrap; "
    "}",
};

// A missing field and an empty one both give an empty string, which the paragraph, code and
// heading cases take as nothing to write.
std::string firstHtml(const Node& node)
{
    const FieldValue* html = detail::firstField(node, "html");
    return html ? html->value : std::string();
}

// Writes and counts an image on every call. Bytes of no recognised type still get an img element,
// under a generic type, whereas the generic HTML page prints a size note for them.
void appendImage(std::string& out, const ByteBuffer& bytes, int& imageCount)
{
    ++imageCount;
    const std::string mime = sniffImageMime(bytes.span()).value_or("application/octet-stream");
    out += "<img class=\"embedded\" src=\"data:" + mime + ";base64,";
    out += detail::base64(bytes.span());
    out += "\">\n";
}

// A level field read as a decimal integer with an optional sign; 2 when it is not one.
int headingTagLevel(const Node& node)
{
    const FieldValue* field = detail::firstField(node, "level");
    if (!field)
        return 2;
    std::string_view text = field->value;
    bool negative = false;
    // The sign is taken off by hand because std::from_chars does not accept a leading plus. "+3"
    // gives 3, and a lone sign leaves no digits and gives 2.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Past this test the text holds digits only, so the conversion below can fail by overflow
    // alone; that is what lets its error stand for a large number.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return 2;
    // A negative number would be clamped to 1 anyway, so its digits need no conversion, however
    // many there are.
    if (negative)
        return 1;
    long long value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc())
        return 6; // more digits than fit: far above 6
    // Keeps the tag within h1 to h6: "0" gives 1, "3" gives 3 and "9" gives 6.
    return static_cast<int>(std::clamp<long long>(value, 1, 6));
}

} // namespace

// Calls itself for subpages, so nested lists are complete ol elements that carry the toc-root
// class as well.
std::string renderOneNoteToc(const std::vector<OneNotePageHierarchy::TocTreeNode>& entries)
{
    if (entries.empty())
        return {};
    std::string out = "<ol class=\"toc-root\">\n";
    for (const OneNotePageHierarchy::TocTreeNode& entry : entries) {
        // The anchor is written as it stands and must equal a section id that htmlOneNote writes,
        // such as "page-0", for the link to land.
        out += "<li><a href=\"#" + entry.anchor + "\">" + escapeHtml(entry.title) + "</a>";
        if (!entry.children.empty())
            out += "\n" + renderOneNoteToc(entry.children) + "\n";
        out += "</li>\n";
    }
    out += "</ol>";
    return out;
}

// An absent or unhandled type yields an empty string. ListItem is among the unhandled ones, since
// an li needs a list around it; such nodes have to go through renderBlocks.
std::string renderOneNoteContent(const Node& node, int& imageCount)
{
    if (!node.type)
        return {};
    const std::string& type = *node.type;
    const std::string html = firstHtml(node);
    std::string out;
    if (type == "Para") {
        if (!html.empty())
            out = "<p class=\"para\">" + html + "</p>\n";
    } else if (type == "Code") {
        if (!html.empty())
            out = "<div class=\"code\">" + html + "</div>\n";
    } else if (type == "Heading") {
        const std::string tag = "h" + std::to_string(headingTagLevel(node));
        if (!html.empty())
            out = "<" + tag + " class=\"one\">" + html + "</" + tag + ">\n";
    } else if (type == "Image") {
        // Takes the first field that holds bytes, whatever its name, and writes one image at most;
        // a node without bytes leaves both the output and the count alone.
        const auto image = std::ranges::find_if(
            node.fields, [](const FieldValue& field) { return field.data.has_value(); });
        if (image != node.fields.end())
            appendImage(out, *image->data, imageCount);
    } else if (type == "Table") {
        // Rows are the child nodes and cells are the fields of each row. A table without rows
        // still writes its empty element.
        out = "<table class=\"one\">\n";
        for (const Node& row : node.children) {
            out += "<tr>";
            for (const FieldValue& cell : row.fields)
                out += "<td>" + cell.value + "</td>";
            out += "</tr>\n";
        }
        out += "</table>\n";
    }
    return out;
}

std::string renderBlocks(const std::vector<Node>& nodes, int& imageCount)
{
    std::string out;
    // The loop header has no increment, because either branch moves `i` itself: one step for an
    // ordinary node, a whole run for list items. Para, ListItem, ListItem, Para gives a paragraph,
    // one ul with two entries and another paragraph.
    for (std::size_t i = 0; i < nodes.size();) {
        if (nodes[i].type != "ListItem") {
            out += renderOneNoteContent(nodes[i], imageCount);
            ++i;
            continue;
        }
        out += "<ul>\n";
        for (; i < nodes.size() && nodes[i].type == "ListItem"; ++i) {
            out += "<li>" + firstHtml(nodes[i]);
            // Nested content is written before the closing li, so a sublist belongs to its item;
            // the recursion groups the children's own runs in the same way.
            if (!nodes[i].children.empty())
                out += "\n" + renderBlocks(nodes[i].children, imageCount) + "\n";
            out += "</li>\n";
        }
        out += "</ul>\n";
    }
    return out;
}

std::string htmlOneNote(const Node& root)
{
    std::string body;
    int ordinal = 0;
    int imageCount = 0;
    for (const Node& child : root.children) {
        // An image group gets a section without an id and leaves before `ordinal` moves. Children
        // Page, Images, Page therefore get page-0, no anchor and page-1.
        if (child.type == "Images") {
            body += "<section class=\"page\"><h2>" + escapeHtml(child.name) + "</h2>\n";
            for (const FieldValue& field : child.fields) {
                if (field.data)
                    appendImage(body, *field.data, imageCount);
            }
            body += "</section>\n";
            continue;
        }
        const std::string anchor = "page-" + std::to_string(ordinal++);
        body += "<section id=\"" + anchor + "\" class=\"page\" data-level=\""
            + std::to_string(OneNotePageHierarchy::pageLevel(child)) + "\">\n";
        // The parent's title becomes a link only when the page carries a "parent_anchor" field;
        // otherwise it is plain text.
        if (const std::optional<std::string> parent = OneNotePageHierarchy::parentTitle(child)) {
            if (const FieldValue* parentAnchor = detail::firstField(child, "parent_anchor"))
                body += "<p class=\"parent\">Parent: <a href=\"#" + parentAnchor->value + "\">"
                    + escapeHtml(*parent) + "</a></p>\n";
            else
                body += "<p class=\"parent\">Parent: " + escapeHtml(*parent) + "</p>\n";
        }
        body += "<h1 class=\"title\">" + escapeHtml(child.name) + "</h1>\n";
        if (const FieldValue* date = detail::firstField(child, "date"))
            body += "<p class=\"date\">" + escapeHtml(date->value) + "</p>\n";
        body += "<hr>\n";
        body += renderBlocks(child.children, imageCount);
        body += "</section>\n";
    }
    const std::string toc = renderOneNoteToc(OneNotePageHierarchy::tocTree(root));
    // Counts children of type Page alone, while the loop above gives a section to children of
    // other types too.
    const auto pageCount
        = std::ranges::count_if(root.children, [](const Node& child) { return child.type == "Page"; });

    std::string page = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        + std::string(pagePolicyElement) + "<title>" + escapeHtml(root.name) + "</title>\n<style>\n";
    for (const std::string_view rule : styleRules) {
        page += "  ";
        page += rule;
        page += "\n";
    }
    page += "</style>\n</head>\n<body>\n";
    page += "<header class=\"section\">\n<h1 class=\"section-title\">" + escapeHtml(root.name)
        + "</h1>\n<p class=\"note\">" + std::to_string(pageCount) + " page(s), " + std::to_string(imageCount)
        + " image(s).</p>\n<nav class=\"toc\">\n" + toc + "\n</nav>\n</header>";
    // The rest adds 17 characters besides the body, one line break and 16 for the closing tags, so
    // 20 spare ones are enough. Reserving avoids regrowing a string that may hold large base64
    // images.
    page.reserve(page.size() + body.size() + 20);
    page += "\n";
    page += body;
    page += "\n</body>\n</html>";
    return page;
}

} // namespace KorvidKit::Serializer
