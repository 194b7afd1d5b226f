/*
 * Turns a node tree into indented text, JSON, Markdown or HTML, and maps the format words to the
 * enum and back. render picks the output by format; the tree, Markdown and generic HTML forms are
 * built by recursive helpers that walk the nodes depth first and append to one string. The HTML
 * body is rendered before the page around it, because the image count gathered on the way is
 * printed above the body. A OneNote content root leaves this path for a page of its own.
 */
#include "KorvidKit/Serializer.h"

#include "KorvidKit/ImageMime.h"
#include "KorvidKit/detail/Base64.h"

#include <algorithm>
#include <span>

namespace KorvidKit {

std::string_view rawValue(OutputFormat format)
{
    switch (format) {
    case OutputFormat::tree:
        return "tree";
    case OutputFormat::json:
        return "json";
    case OutputFormat::markdown:
        return "markdown";
    case OutputFormat::html:
        return "html";
    }
    // Reached only by a value outside the four enumerators, such as a cast integer; render falls
    // back to the tree in the same way.
    return "tree";
}

std::optional<OutputFormat> outputFormatFromRawValue(std::string_view raw)
{
    // Looks the word up through rawValue, so both directions share one set of words. A new format
    // must also join allOutputFormats, or its word is not recognised here. Case counts: "JSON"
    // gives nullopt.
    for (const OutputFormat format : allOutputFormats) {
        if (rawValue(format) == raw)
            return format;
    }
    return std::nullopt;
}

namespace Serializer {

namespace {

bool hasText(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

// `prefix` holds the rails already drawn for the ancestors, and each line of the node starts with
// it. The root has no connector and passes on an empty prefix, so its children start at the left
// edge.
void renderTree(const Node& node, const std::string& prefix, bool isLast, bool isRoot, std::string& out)
{
    out += prefix;
    if (!isRoot)
        out += isLast ? "└─ " : "├─ ";
    out += node.name + "  @" + std::to_string(node.offset) + " +" + std::to_string(node.length) + "\n";

    // Both pieces are three columns wide, which keeps the levels aligned. Below a last child the
    // rail stops, since no sibling follows; below any other child it goes on down to the next
    // sibling.
    const std::string childPrefix = isRoot ? std::string() : prefix + (isLast ? "   " : "│  ");
    if (hasText(node.description))
        out += childPrefix + "  (" + *node.description + ")\n";
    for (const FieldValue& field : node.fields) {
        out += childPrefix + "• " + field.name + ": " + field.value;
        // Only presence is tested here, so an empty raw text still prints as " []", while an empty
        // description is left out.
        if (field.raw)
            out += " [" + *field.raw + "]";
        if (hasText(field.description))
            out += "  — " + *field.description;
        out += '\n';
    }
    for (std::size_t i = 0; i < node.children.size(); ++i)
        renderTree(node.children[i], childPrefix, i + 1 == node.children.size(), false, out);
}

// A bare pipe would end the cell and a line break would end the row, so "a|b" becomes "a\|b" and a
// break becomes a space. Other characters pass through unchanged.
std::string escapeMarkdownCell(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '|')
            escaped += "\\|";
        else if (c == '\n')
            escaped += ' ';
        else
            escaped += c;
    }
    return escaped;
}

// Writes the node's own field table, then each child's heading and description before descending
// into that child. The node's own heading is thus the caller's work, and `level` is the heading
// level of its children.
void renderMarkdown(const Node& node, int level, std::string& out)
{
    if (!node.fields.empty()) {
        out += "| Field | Value | Description |\n|---|---|---|\n";
        for (const FieldValue& field : node.fields) {
            // The raw text is joined on before escaping, because a pipe inside backticks would
            // split a table cell too.
            std::string value = field.value;
            if (field.raw)
                value += " `" + *field.raw + "`";
            out += "| " + escapeMarkdownCell(field.name) + " | " + escapeMarkdownCell(value) + " | "
                + escapeMarkdownCell(field.description.value_or("")) + " |\n";
        }
        out += '\n';
    }
    for (const Node& child : node.children) {
        // Markdown has six heading levels, so a child at level 8 gets six marks, the same as one
        // at level 6, while `level` itself keeps counting.
        out += std::string(static_cast<std::size_t>(std::min(level, 6)), '#') + " " + child.name + "  ·  `@"
            + std::to_string(child.offset) + "` `+" + std::to_string(child.length) + "`\n\n";
        if (hasText(child.description))
            out += "> " + *child.description + "\n\n";
        renderMarkdown(child, level + 1, out);
    }
}

// The children are rendered before the closing div, so the boxes nest as the tree does.
// `imageCount` is one counter shared by the whole walk.
void renderHTML(const Node& node, int level, int& imageCount, std::string& out)
{
    out += "<div class=\"node\">\n";
    // The root arrives at level 1 and html prints its name and description itself, so headings
    // start with h2 for its children.
    if (level >= 2) {
        const std::string heading = std::to_string(std::min(level, 6));
        out += "<h" + heading + ">" + escapeHtml(node.name) + "</h" + heading + ">\n";
        if (hasText(node.description))
            out += "<p class=\"desc\">" + escapeHtml(*node.description) + "</p>\n";
    }
    if (!node.fields.empty()) {
        out += "<table class=\"fields\">\n";
        for (const FieldValue& field : node.fields) {
            out += "<tr><td class=\"k\">" + escapeHtml(field.name) + "</td>";
            // Whether the field holds bytes decides the cell. Without bytes the value and
            // description are shown; with bytes neither is, and the cell holds the image or, when
            // the bytes are not a recognised image, just their size.
            if (!field.data) {
                out += "<td>" + escapeHtml(field.value);
                if (hasText(field.description))
                    out += "<div class=\"d\">" + escapeHtml(*field.description) + "</div>";
                out += "</td></tr>\n";
            } else if (const std::optional<std::string> mime = sniffImageMime(*field.data)) {
                ++imageCount;
                out += "<td><img class=\"embedded\" alt=\"" + escapeHtml(field.name)
                    + "\" src=\"data:" + *mime + ";base64," + detail::base64(*field.data) + "\"></td></tr>\n";
            } else {
                out += "<td class=\"binary\">binary, not rendered (" + std::to_string(field.data->size())
                    + " bytes)</td></tr>\n";
            }
        }
        out += "</table>\n";
    }
    for (const Node& child : node.children)
        renderHTML(child, level + 1, imageCount, out);
    out += "</div>\n";
}

constexpr std::string_view styleSheet
    = "  body { font: 15px/1.5 -apple-system, system-ui, sans-serif; margin: 2rem auto; max-width: 60rem; "
      "color: #1d1d1f; background: #fff; color-scheme: light; }\n"
      "  h1, h2, h3, h4, h5, h6 { line-height: 1.25; }\n"
      "  .note { color: #6e6e73; }\n"
      "  .desc { color: #6e6e73; font-size: 0.9em; margin: 0 0 0.5rem; }\n"
      "  .node { border-left: 3px solid #e0e0e5; padding-left: 1rem; margin: 0.75rem 0; }\n"
      "  table.fields { border-collapse: collapse; width: 100%; margin: 0.5rem 0; }\n"
      "  table.fields td { border-bottom: 1px solid #ececf0; padding: 4px 8px; vertical-align: top; }\n"
      "  td.k { color: #6e6e73; white-space: nowrap; width: 1%; }\n"
      "  td.d { color: #8e8e93; font-size: 0.85em; }\n"
      "  img.embedded { max-width: 100%; height: auto; border: 1px solid #e0e0e5; border-radius: 6px; "
      "margin: 0.25rem 0; }\n"
      "  .binary { color: #8e8e93; font-style: italic; }\n";

} // namespace

// The apostrophe stays as written, unlike in the app's escapers: every attribute these pages
// hold is double-quoted, and exported and indexed pages keep the text they were written with.
std::string escapeHtml(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Each input character is handled once and the output is not scanned again, so "<a&b"
        // becomes "&lt;a&amp;b". Text that is already escaped would change again, "&amp;" into
        // "&amp;amp;", so pass raw text and call this once.
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string render(const Node& root, OutputFormat format)
{
    switch (format) {
    case OutputFormat::tree:
        return tree(root);
    case OutputFormat::json:
        return json(root);
    case OutputFormat::markdown:
        return markdown(root);
    case OutputFormat::html:
        return html(root);
    }
    return tree(root);
}

std::string tree(const Node& root)
{
    std::string out;
    renderTree(root, "", true, true, out);
    return out;
}

std::string json(const Node& root)
{
    return encodeJson(root);
}

std::string markdown(const Node& root)
{
    std::string out = "# " + root.name + "\n\n";
    if (hasText(root.description))
        out += "> " + *root.description + "\n\n";
    // Starts at 2 because the root has taken the single "#" heading above.
    renderMarkdown(root, 2, out);
    return out;
}

std::string html(const Node& root)
{
    // An absent type compares unequal, so an untyped root gets the generic page.
    if (root.type == "onenote-content")
        return htmlOneNote(root);
    std::string body;
    int imageCount = 0;
    renderHTML(root, 1, imageCount, body);

    std::string page = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // A policy in a meta element governs what follows it, so it has to stand ahead of the title,
    // the styles and the body.
    page += pagePolicyElement;
    page += "<title>";
    page += escapeHtml(root.name) + " — extracted content</title>\n<style>\n";
    page += styleSheet;
    page += "</style>\n</head>\n<body>\n<h1>" + escapeHtml(root.name) + "</h1>\n";
    if (root.description)
        page += "<p class=\"desc\">" + escapeHtml(*root.description) + "</p>";
    page += '\n';
    if (imageCount > 0) {
        page += "<p class=\"note\">Extracted " + std::to_string(imageCount) + " embedded image"
            + (imageCount == 1 ? "" : "s") + ".</p>";
    } else {
        page += "<p class=\"note\">No embedded images were found (image extraction is not supported for this "
                "format, or this file has none).</p>";
    }
    page += '\n' + body + "\n</body>\n</html>";
    return page;
}

} // namespace Serializer

} // namespace KorvidKit
