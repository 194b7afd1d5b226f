#include "Quorvane/Core/Preview/MarkdownRendererDetail.h"
#include "Quorvane/Core/Preview/MarkupEscaping.h"

#include "ZephCore/StructuredParsers/XMLTreeReader.h"

#include "Platform/Ascii.h"

#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>

// Raw SVG in a Markdown text: read as XML and written out again from the tree, with nothing in it
// but drawing elements and their presentation attributes. What the browser parses is then what
// was checked, whatever the source's own spelling.
namespace Quorvane::MarkdownRenderer {

namespace {

using ZephCore::XMLTreeNode;

constexpr std::string_view svgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view xlinkNamespace = "http://www.w3.org/1999/xlink";
constexpr std::string_view xmlNamespace = "http://www.w3.org/XML/1998/namespace";

// Shapes, text, structure, paint servers, clipping, markers, filters and declarative animation.
// No script, style sheet, foreign content, frame or view of another document.
constexpr std::string_view drawingElements[] = {
    "svg",
    "g",
    "defs",
    "symbol",
    "use",
    "switch",
    "title",
    "desc",
    "a",
    "image",
    "path",
    "rect",
    "circle",
    "ellipse",
    "line",
    "polyline",
    "polygon",
    "text",
    "tspan",
    "textPath",
    "linearGradient",
    "radialGradient",
    "stop",
    "pattern",
    "clipPath",
    "mask",
    "marker",
    "filter",
    "feBlend",
    "feColorMatrix",
    "feComponentTransfer",
    "feComposite",
    "feConvolveMatrix",
    "feDiffuseLighting",
    "feDisplacementMap",
    "feDistantLight",
    "feDropShadow",
    "feFlood",
    "feFuncA",
    "feFuncB",
    "feFuncG",
    "feFuncR",
    "feGaussianBlur",
    "feImage",
    "feMerge",
    "feMergeNode",
    "feMorphology",
    "feOffset",
    "fePointLight",
    "feSpecularLighting",
    "feSpotLight",
    "feTile",
    "feTurbulence",
    "animate",
    "animateMotion",
    "animateTransform",
    "set",
    "mpath",
};

// Geometry, presentation, paint-server, filter and timing attributes; "href" only with a link
// target that passes `isAllowedLinkTarget`. No event handler, no target window.
constexpr std::string_view drawingAttributes[] = {
    // core and structure
    "id",
    "class",
    "style",
    "lang",
    "tabindex",
    "role",
    "aria-label",
    "aria-hidden",
    "version",
    "viewBox",
    "preserveAspectRatio",
    "transform",
    "href",
    "systemLanguage",
    "requiredExtensions",
    // geometry
    "x",
    "y",
    "x1",
    "y1",
    "x2",
    "y2",
    "cx",
    "cy",
    "r",
    "rx",
    "ry",
    "fx",
    "fy",
    "fr",
    "width",
    "height",
    "d",
    "points",
    "pathLength",
    "dx",
    "dy",
    "rotate",
    "textLength",
    "lengthAdjust",
    "startOffset",
    "method",
    "spacing",
    "side",
    // presentation
    "alignment-baseline",
    "baseline-shift",
    "clip",
    "clip-path",
    "clip-rule",
    "color",
    "color-interpolation",
    "color-interpolation-filters",
    "color-rendering",
    "cursor",
    "direction",
    "display",
    "dominant-baseline",
    "fill",
    "fill-opacity",
    "fill-rule",
    "filter",
    "flood-color",
    "flood-opacity",
    "font",
    "font-family",
    "font-size",
    "font-size-adjust",
    "font-stretch",
    "font-style",
    "font-variant",
    "font-weight",
    "glyph-orientation-horizontal",
    "glyph-orientation-vertical",
    "image-rendering",
    "kerning",
    "letter-spacing",
    "lighting-color",
    "marker",
    "marker-end",
    "marker-mid",
    "marker-start",
    "mask",
    "mask-type",
    "opacity",
    "overflow",
    "paint-order",
    "pointer-events",
    "shape-rendering",
    "stop-color",
    "stop-opacity",
    "stroke",
    "stroke-dasharray",
    "stroke-dashoffset",
    "stroke-linecap",
    "stroke-linejoin",
    "stroke-miterlimit",
    "stroke-opacity",
    "stroke-width",
    "text-anchor",
    "text-decoration",
    "text-rendering",
    "transform-origin",
    "unicode-bidi",
    "vector-effect",
    "visibility",
    "white-space",
    "word-spacing",
    "writing-mode",
    // paint servers, clipping, masking, markers
    "gradientUnits",
    "gradientTransform",
    "spreadMethod",
    "offset",
    "patternUnits",
    "patternContentUnits",
    "patternTransform",
    "clipPathUnits",
    "maskUnits",
    "maskContentUnits",
    "markerUnits",
    "markerWidth",
    "markerHeight",
    "refX",
    "refY",
    "orient",
    // filters
    "filterUnits",
    "primitiveUnits",
    "in",
    "in2",
    "result",
    "stdDeviation",
    "mode",
    "operator",
    "k1",
    "k2",
    "k3",
    "k4",
    "values",
    "type",
    "tableValues",
    "slope",
    "intercept",
    "amplitude",
    "exponent",
    "scale",
    "xChannelSelector",
    "yChannelSelector",
    "baseFrequency",
    "numOctaves",
    "seed",
    "stitchTiles",
    "radius",
    "kernelMatrix",
    "kernelUnitLength",
    "order",
    "divisor",
    "bias",
    "targetX",
    "targetY",
    "edgeMode",
    "preserveAlpha",
    "surfaceScale",
    "diffuseConstant",
    "specularConstant",
    "specularExponent",
    "azimuth",
    "elevation",
    "z",
    "pointsAtX",
    "pointsAtY",
    "pointsAtZ",
    "limitingConeAngle",
    // animation
    "attributeName",
    "attributeType",
    "begin",
    "dur",
    "end",
    "min",
    "max",
    "restart",
    "repeatCount",
    "repeatDur",
    "calcMode",
    "keyTimes",
    "keySplines",
    "keyPoints",
    "from",
    "to",
    "by",
    "additive",
    "accumulate",
    "path",
};

// Lower-cased name to its spelling in the list: the HTML parser lower-cases the names it reads
// in a page and spells the SVG ones back, so any case of a listed name is that name.
template <std::size_t count>
std::unordered_map<std::string, std::string_view> spellings(const std::string_view (&names)[count])
{
    std::unordered_map<std::string, std::string_view> map;
    for (const std::string_view name : names)
        map.emplace(Platform::asciiLowercased(name), name);
    return map;
}

std::optional<std::string_view> listed(
    const std::unordered_map<std::string, std::string_view>& list, std::string_view name)
{
    const auto found = list.find(Platform::asciiLowercased(name));
    return found == list.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string_view> drawingElement(std::string_view name)
{
    static const auto list = spellings(drawingElements);
    return listed(list, name);
}

std::optional<std::string_view> drawingAttribute(std::string_view name)
{
    static const auto list = spellings(drawingAttributes);
    return listed(list, name);
}

// A link goes to the web or within the page. The URL parser drops leading and trailing blanks
// and control characters and every tab and line break; the scheme is read in any case.
bool isAllowedLinkTarget(std::string_view target)
{
    std::string squeezed;
    for (const char character : target) {
        if (character != '\t' && character != '\n' && character != '\r')
            squeezed += character;
    }
    const std::size_t first = squeezed.find_first_not_of("\x01\x02\x03\x04\x05\x06\x07\x08\x0B\x0C\x0E\x0F"
                                                         "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B"
                                                         "\x1C\x1D\x1E\x1F ");
    if (first == std::string::npos)
        return false;
    const std::string lowered = Platform::asciiLowercased(std::string_view(squeezed).substr(first));
    return lowered.starts_with('#') || lowered.starts_with("http:") || lowered.starts_with("https:");
}

// The attribute's name as written out, when it may stand on a drawing element.
std::optional<std::string> attributeName(const ZephCore::XMLTreeAttribute& attribute)
{
    if (attribute.namespaceURI.empty()) {
        // An undeclared xlink prefix, as HTML-minded sources write it.
        if (Platform::asciiLowercased(attribute.name) == "xlink:href")
            return std::string("xlink:href");
        if (const std::optional<std::string_view> name = drawingAttribute(attribute.name))
            return std::string(*name);
        return std::nullopt;
    }
    if (attribute.namespaceURI == xlinkNamespace && attribute.name == "href")
        return std::string("xlink:href");
    if (attribute.namespaceURI == xmlNamespace && (attribute.name == "space" || attribute.name == "lang"))
        return "xml:" + attribute.name;
    return std::nullopt;
}

// An animation may change any listed attribute but a link's address.
bool isAllowedAnimatedAttribute(std::string_view value)
{
    const std::string name = Platform::asciiLowercased(value);
    return name != "href" && name != "xlink:href" && drawingAttribute(name).has_value();
}

bool writeElement(const XMLTreeNode& element, std::string& out);

bool writeChildren(const XMLTreeNode& element, bool textOnly, std::string& out)
{
    for (const XMLTreeNode& child : element.children) {
        switch (child.kind) {
        case XMLTreeNode::Kind::text:
            appendEscapedMarkup(out, child.text);
            break;
        case XMLTreeNode::Kind::comment:
            break;
        case XMLTreeNode::Kind::element:
            if (textOnly || !writeElement(child, out))
                return false;
            break;
        case XMLTreeNode::Kind::other:
            return false;
        }
    }
    return true;
}

bool writeElement(const XMLTreeNode& element, std::string& out)
{
    if (!element.namespaceURI.empty() && element.namespaceURI != svgNamespace)
        return false;
    const std::optional<std::string_view> name = drawingElement(element.name);
    if (!name)
        return false;
    out += '<';
    out += *name;
    for (const ZephCore::XMLTreeAttribute& attribute : element.attributes) {
        const std::optional<std::string> written = attributeName(attribute);
        if (!written)
            return false;
        if ((*written == "href" || *written == "xlink:href") && !isAllowedLinkTarget(attribute.value))
            return false;
        if (*written == "attributeName" && !isAllowedAnimatedAttribute(attribute.value))
            return false;
        out += ' ';
        out += *written;
        out += "=\"";
        appendEscapedMarkup(out, attribute.value);
        out += '"';
    }
    if (element.children.empty()) {
        out += "/>";
        return true;
    }
    out += '>';
    // In a page, the text of these two is read as HTML: it may hold text only.
    const bool textOnly = *name == "title" || *name == "desc";
    if (!writeChildren(element, textOnly, out))
        return false;
    out += "</";
    out += *name;
    out += '>';
    return true;
}

} // namespace

std::optional<QString> sanitizedRawSVG(QStringView svg)
{
    const QStringView trimmed = svg.trimmed();
    if (!detail::startsWithSVGTag(trimmed) || !detail::containsLowercased(trimmed, u"</svg>"))
        return std::nullopt;
    const std::optional<XMLTreeNode> root
        = ZephCore::XMLTreeReader::readRootElement(trimmed.toUtf8().toStdString());
    if (!root || Platform::asciiLowercased(root->name) != "svg")
        return std::nullopt;
    std::string out;
    out.reserve(static_cast<std::size_t>(trimmed.size()));
    if (!writeElement(*root, out))
        return std::nullopt;
    return QString::fromStdString(out);
}

} // namespace Quorvane::MarkdownRenderer
