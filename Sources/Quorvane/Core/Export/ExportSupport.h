#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ZephCore {
class JSONNode;
class XMLStructuredNode;
} // namespace ZephCore

// The exports' shared names: image modes, the export error, and the standalone tree pages of JSON
// and XML documents (nested details elements under a title bar with Expand All and Collapse All).
namespace Quorvane::QuorvaneExportSupport {

enum class RenderedHTMLImageMode {
    inlineSVG, // diagrams stay inline SVG
    pngDataURI, // every SVG becomes an image with a PNG data URI
};

// A failed export as its completion receives it.
struct ExportError {
    QString domain;
    int code = 0;
    QString localizedDescription;

    bool operator==(const ExportError&) const = default;
};

inline constexpr QStringView errorDomain = u"QuorvaneExport";
// Code 1: the page gave no HTML; code 2: the PDF had nowhere to go.
inline ExportError renderedHTMLUnavailable()
{
    return { errorDomain.toString(), 1, QStringLiteral("Rendered HTML was not available.") };
}
inline ExportError pdfDestinationUnavailable()
{
    return { errorDomain.toString(), 2, QStringLiteral("PDF destination was not available.") };
}

// Called once per job with none on success.
using ExportCompletion = std::function<void(const std::optional<ExportError>&)>;

// & < > " ' as entities, "&" first.
std::string escapeHTML(std::string_view text);

// A node and its subtree: a details element when it has children (open at depths 0 and 1), a leaf
// otherwise. The tree parsers stop at 512 levels, which bounds the recursion.
std::string renderJSONNode(const ZephCore::JSONNode& node, int depth);
std::string renderXMLNode(const ZephCore::XMLStructuredNode& node, int depth);
// The whole page around the root's HTML; `kindClass` goes in unescaped.
std::string wrapTreeHTML(std::string_view title, std::string_view root, std::string_view kindClass);
// The same page as wrapTreeHTML of the root rendered at depth 0 with kind "json" or "xml",
// written in one buffer.
std::string jsonTreePage(std::string_view title, const ZephCore::JSONNode& root);
std::string xmlTreePage(std::string_view title, const ZephCore::XMLStructuredNode& root);

} // namespace Quorvane::QuorvaneExportSupport
