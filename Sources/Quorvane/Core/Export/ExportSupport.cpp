/*
 * Turns a parsed JSON or XML tree into one HTML page of nested, collapsible elements with its
 * style and script inline. A page is written front to back into a single string: head, then the
 * nodes by recursion, then the tail with the script. One template walks both kinds of tree, and a
 * label function passed to it writes what differs. Text from the document or title is escaped on
 * its way in, while class names and ready-made markup are appended as they are. The script and
 * handler constants serve both the markup and the hashes in the page's policy, so the two agree.
 */
#include "Quorvane/Core/Export/ExportSupport.h"

#include "Quorvane/Core/Preview/MarkupEscaping.h"
#include "Quorvane/Core/Preview/PageSecurity.h"
#include "ZephCore/StructuredParsers/JSONNode.h"
#include "ZephCore/StructuredParsers/XMLStructuredNode.h"

#include <charconv>
#include <iterator>
#include <span>
#include <vector>

using namespace Qt::StringLiterals;

namespace Quorvane::QuorvaneExportSupport {

namespace {

constexpr std::string_view treeStyle = R"(  <style>
    :root { color-scheme: light dark; }
    body { margin: 20px; font: 13px -apple-system, BlinkMacSystemFont, "Helvetica Neue", sans-serif; line-height: 1.45; background: Canvas; color: CanvasText; }
    header { display: flex; gap: 8px; align-items: center; margin-bottom: 14px; padding-bottom: 10px; border-bottom: 1px solid color-mix(in srgb, CanvasText 18%, transparent); }
    h1 { flex: 1; margin: 0; font-size: 15px; font-weight: 650; }
    button { font: inherit; padding: 4px 8px; border: 1px solid color-mix(in srgb, CanvasText 25%, transparent); border-radius: 5px; background: color-mix(in srgb, CanvasText 6%, Canvas); color: CanvasText; }
    .tree { font-family: ui-monospace, SFMono-Regular, Menlo, monospace; font-size: 12.5px; }
    details { margin: 1px 0 1px 16px; }
    details.root { margin-left: 0; }
    summary { cursor: pointer; white-space: nowrap; outline-offset: 2px; }
    .leaf { margin: 1px 0 1px 32px; white-space: nowrap; }
    .key, .tag { color: #2563eb; }
    .string, .attr-value { color: #b91c1c; }
    .number { color: #7c3aed; }
    .literal, .attr-name { color: #0f766e; }
    .count, .path { color: color-mix(in srgb, CanvasText 55%, transparent); }
    .text { color: CanvasText; }
    @media (prefers-color-scheme: dark) {
      .key, .tag { color: #93c5fd; }
      .string, .attr-value { color: #fca5a5; }
      .number { color: #c4b5fd; }
      .literal, .attr-name { color: #5eead4; }
    }
  </style>
)";

// The hash covers these exact characters, the first line break and the trailing spaces included.
// The page tail must therefore write the text between the script tags with nothing added, or the
// browser refuses to run it.
constexpr std::string_view treeScriptText = R"(
    function setAll(open) {
      document.querySelectorAll('details').forEach(function (element) { element.open = open; });
    }
  )";
// These go unescaped into a double-quoted onclick attribute as well as into the policy's hashes,
// so they must hold no double quote or ampersand.
constexpr std::string_view expandHandler = "setAll(true)";
constexpr std::string_view collapseHandler = "setAll(false)";

// Only the page's script and its two buttons' handlers, each known by its hash, may run: not a
// handler or script that a key or value of the file might still smuggle in.
const std::string& treeSecurityPolicy()
{
    // Built on the first call and kept for the life of the program; the script and handlers are
    // constants, so the hashes cannot go stale.
    static const std::string policy = [] {
        const auto hash = [](std::string_view script) {
            return PageSecurity::scriptHash(
                QString::fromUtf8(script.data(), static_cast<qsizetype>(script.size())));
        };
        // Script hashes cover inline event handlers only when 'unsafe-hashes' is present; without
        // it the script element would run but both buttons would do nothing.
        return "  "
            + PageSecurity::policyElement(
                { u"'unsafe-hashes'"_s, hash(treeScriptText), hash(expandHandler), hash(collapseHandler) })
                  .toStdString()
            + "\n";
    }();
    return policy;
}

// Labels and titles escape the apostrophe as well as the double quote.
void appendEscaped(std::string& out, std::string_view text)
{
    appendEscapedMarkup(out, text, EscapedQuotes::bothQuotes);
}

void appendNumber(std::string& out, std::size_t number)
{
    // A 64-bit size has at most 20 decimal digits, so the conversion always fits. It writes no
    // terminating zero, hence the append by end pointer.
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    out.append(digits, result.ptr);
}

// The text is escaped here, whatever the parameter's name says, so callers pass it raw: "&lt;"
// handed in would come out as "&amp;lt;". The class name is written unescaped and must be a plain
// constant.
void appendSpan(std::string& out, std::string_view cssClass, std::string_view escapedText)
{
    out += "<span class=\"";
    out += cssClass;
    out += "\">";
    appendEscaped(out, escapedText);
    out += "</span>";
}

// Writes the key, if the node has one, then a count for a container or the value for a scalar. An
// object with three members under the key "a" reads as a: {3}, and an array of two without a key
// as [2].
void appendJSONLabel(std::string& out, const ZephCore::JSONNode& node)
{
    using Kind = ZephCore::JSONValueKind;
    if (const std::optional<std::string_view> key = node.key()) {
        appendSpan(out, "key", *key);
        out += ": ";
    }
    // A node without a value gives an empty span rather than an error.
    const std::string_view value = node.value().value_or(std::string_view());
    switch (node.kind()) {
    case Kind::object:
    case Kind::array:
        out += "<span class=\"count\">";
        out += node.kind() == Kind::object ? '{' : '[';
        appendNumber(out, node.children().size());
        out += node.kind() == Kind::object ? '}' : ']';
        out += "</span>";
        break;
    case Kind::string:
        appendSpan(out, "string", value);
        break;
    case Kind::number:
        appendSpan(out, "number", value);
        break;
    case Kind::boolean:
    case Kind::null:
        appendSpan(out, "literal", value);
        break;
    }
}

// Returns a view into the given text, which must outlive it. Text of blanks alone gives an empty
// view.
std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // For " ab " the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void appendXMLLabel(std::string& out, const ZephCore::XMLStructuredNode& node)
{
    if (node.kind() == ZephCore::XMLStructuredNodeKind::text) {
        // Held in a named variable because the trimmed view points into this string until the span
        // is written.
        const std::optional<std::string> content = node.textContent();
        appendSpan(out, "text", trimmed(content ? std::string_view(*content) : std::string_view()));
        return;
    }
    // The angle brackets are written as entities by hand, since this span holds nested markup that
    // escaping as a whole would destroy. An element "a" with one attribute and two children reads
    // as <a id="x"> 2; no end tag is shown.
    out += "<span class=\"tag\">&lt;";
    appendEscaped(out, node.name());
    for (const ZephCore::XMLAttribute& attribute : node.attributes()) {
        out += " <span class=\"attr-name\">";
        appendEscaped(out, attribute.name);
        out += "</span>=<span class=\"attr-value\">\"";
        appendEscaped(out, attribute.value);
        out += "\"</span>";
    }
    out += "&gt;</span> <span class=\"count\">";
    appendNumber(out, node.children().size());
    out += "</span>";
}

// Gives both node types one name for their children, so that the template below can walk either.
std::span<const ZephCore::JSONNode> childrenOf(const ZephCore::JSONNode& node)
{
    return node.children();
}

std::span<const ZephCore::XMLStructuredNode> childrenOf(const ZephCore::XMLStructuredNode& node)
{
    return node.children();
}

// Writes a node and everything below it, depth first, using one level of call stack for each level
// of nesting. The depth affects only the root class and which elements start open.
template <typename Node, typename Label>
void appendNode(std::string& out, const Node& node, int depth, Label label)
{
    // Empty objects and arrays land here too and show a count of 0 with nothing to unfold. A
    // childless root gets no root class.
    if (childrenOf(node).empty()) {
        out += "<div class=\"leaf\">";
        label(out, node);
        out += "</div>";
        return;
    }
    out += "<details";
    if (depth == 0)
        out += " class=\"root\"";
    // The root and its direct children start unfolded, so the page opens showing two levels of
    // nodes below the root, with the deeper ones folded.
    if (depth <= 1)
        out += " open";
    out += ">\n  <summary>";
    label(out, node);
    out += "</summary>\n  ";
    // Line breaks go between siblings only; the closing tag brings its own.
    bool first = true;
    for (const Node& child : childrenOf(node)) {
        if (!first)
            out += '\n';
        first = false;
        appendNode(out, child, depth + 1, label);
    }
    out += "\n</details>";
}

// About the node's share of the page, so the page is allocated once.
std::size_t estimatedSize(const ZephCore::JSONNode& node)
{
    // A two-byte key with a one-byte value counts 96 + 34 + 9 = 139. Growth through escaping is
    // not counted; an estimate that is too low costs only a reallocation.
    std::size_t size
        = 96 + (node.key() ? node.key()->size() + 32 : 0) + (node.value() ? node.value()->size() + 8 : 0);
    for (const ZephCore::JSONNode& child : node.children())
        size += estimatedSize(child);
    return size;
}

std::size_t estimatedSize(const ZephCore::XMLStructuredNode& node)
{
    // A leaf's source holds its name, attributes or text; a parent's tag is taken as 64 bytes.
    if (node.children().empty())
        return 96 + static_cast<std::size_t>(node.range().length);
    // The 96 bytes of a leaf's markup plus the 64 assumed for the tag.
    std::size_t size = 160;
    for (const ZephCore::XMLStructuredNode& child : node.children())
        size += estimatedSize(child);
    return size;
}

// The title must arrive escaped, as it is written twice without further treatment.
void appendPageHead(std::string& out, std::string_view escapedTitle, std::string_view kindClass)
{
    out += "<!DOCTYPE html>\n<html>\n<head>\n  <meta charset=\"utf-8\">\n";
    // A policy given in a meta element governs only what follows it, so it must stay ahead of the
    // script and the buttons.
    out += treeSecurityPolicy();
    out += "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n  <title>";
    out += escapedTitle;
    out += "</title>\n";
    out += treeStyle;
    out += "</head>\n<body class=\"";
    out += kindClass;
    out += "\">\n  <header>\n    <h1>";
    out += escapedTitle;
    out += "</h1>\n    <button type=\"button\" onclick=\"";
    out += expandHandler;
    out += "\">Expand All</button>\n    <button type=\"button\" onclick=\"";
    out += collapseHandler;
    out += "\">Collapse All</button>\n  </header>\n  <main class=\"tree\">\n    ";
}

void appendPageTail(std::string& out)
{
    out += "\n  </main>\n  <script>";
    out += treeScriptText;
    out += "</script>\n";
    out += "</body>\n</html>\n";
}

template <typename Node, typename Label>
std::string treePage(std::string_view title, const Node& root, std::string_view kindClass, Label label)
{
    const std::string escapedTitle = escapeHTML(title);
    std::string out;
    // The title counts twice, for the title element and the heading; the last 1024 bytes cover the
    // policy and the fixed markup.
    out.reserve(
        estimatedSize(root) + treeStyle.size() + treeScriptText.size() + 2 * escapedTitle.size() + 1024);
    appendPageHead(out, escapedTitle, kindClass);
    appendNode(out, root, 0, label);
    appendPageTail(out);
    return out;
}

} // namespace

std::string jsonTreePage(std::string_view title, const ZephCore::JSONNode& root)
{
    return treePage(title, root, "json", appendJSONLabel);
}

std::string xmlTreePage(std::string_view title, const ZephCore::XMLStructuredNode& root)
{
    return treePage(title, root, "xml", appendXMLLabel);
}

// With both quote characters escaped, the result fits element text and attributes in either kind
// of quotes.
std::string escapeHTML(std::string_view text)
{
    return escapedMarkup(text, EscapedQuotes::bothQuotes);
}

// Gives only the node's fragment, without a page around it. Depth 0 treats the node as a root;
// from 2 on it starts folded.
std::string renderJSONNode(const ZephCore::JSONNode& node, int depth)
{
    std::string out;
    out.reserve(estimatedSize(node));
    appendNode(out, node, depth, appendJSONLabel);
    return out;
}

std::string renderXMLNode(const ZephCore::XMLStructuredNode& node, int depth)
{
    std::string out;
    out.reserve(estimatedSize(node));
    appendNode(out, node, depth, appendXMLLabel);
    return out;
}

// The title is escaped here and must come raw, while the root is inserted unchanged and must be
// finished markup. A fragment rendered at depth 0 and wrapped with the class "json" or "xml" gives
// the same page as the matching tree page function, at the cost of one more copy.
std::string wrapTreeHTML(std::string_view title, std::string_view root, std::string_view kindClass)
{
    const std::string escapedTitle = escapeHTML(title);
    std::string out;
    out.reserve(root.size() + treeStyle.size() + treeScriptText.size() + 2 * escapedTitle.size() + 1024);
    appendPageHead(out, escapedTitle, kindClass);
    out += root;
    appendPageTail(out);
    return out;
}

} // namespace Quorvane::QuorvaneExportSupport
