/*
 * Parses the text as XML and answers with a changed copy of it, the range to select afterwards and
 * a message. For a non-empty selection, apply() first tries to wrap the outermost selected
 * elements in one g element; failing that, it edits the opening tag of the deepest transformable
 * element at the selection's start. Node offsets index straight into the QString, so the tree and
 * the text passed along with it must come from the same string.
 */
#include "Quorvane/Core/Preview/SVGTransformWizard.h"

#include "Quorvane/Core/Preview/MarkupEscaping.h"

#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>
#include <string_view>
#include <variant>

using namespace Qt::StringLiterals;

namespace Quorvane::SVGTransformWizard {

namespace {

const std::set<std::string_view>& transformableElements()
{
    static const std::set<std::string_view> names {
        "a",
        "circle",
        "ellipse",
        "foreignObject",
        "g",
        "image",
        "line",
        "path",
        "polygon",
        "polyline",
        "rect",
        "switch",
        "symbol",
        "text",
        "textPath",
        "tspan",
        "use",
    };
    return names;
}

const std::set<std::string_view>& nonTransformTargets()
{
    static const std::set<std::string_view> names {
        "svg",
        "defs",
        "desc",
        "title",
        "metadata",
        "linearGradient",
        "radialGradient",
        "stop",
        "pattern",
        "clipPath",
        "mask",
        "filter",
        "feBlend",
        "feColorMatrix",
        "feComponentTransfer",
        "feComposite",
        "feConvolveMatrix",
        "feDiffuseLighting",
        "feDisplacementMap",
        "feDropShadow",
        "feFlood",
        "feGaussianBlur",
        "feImage",
        "feMerge",
        "feMorphology",
        "feOffset",
        "feSpecularLighting",
        "feTile",
        "feTurbulence",
        "marker",
        "style",
        "script",
    };
    return names;
}

bool isElement(const Node& node)
{
    return node.kind() == ZephCore::XMLStructuredNodeKind::element;
}

qsizetype startOf(const Node& node)
{
    return static_cast<qsizetype>(node.range().location);
}

qsizetype endOf(const Node& node)
{
    return static_cast<qsizetype>(node.range().location + node.range().length);
}

QString nameOf(const Node& node)
{
    return QString::fromStdString(node.name());
}

} // namespace

// The name must be in the first set and absent from the second, so a name added to both is
// refused. The comparison is case-sensitive: "foreignobject" does not match.
bool isTransformable(const Node& node)
{
    return isElement(node) && transformableElements().contains(node.name())
        && !nonTransformTargets().contains(node.name());
}

QString escapedTransform(const QString& transform)
{
    return escapedMarkup(transform);
}

std::optional<EditResult> apply(const QString& transform, const QString& text, IndexRange selection)
{
    const ZephCore::XMLParseResult parsed = ZephCore::XMLStructuredParser::parseOwning(text.toStdString());
    const auto* tree = std::get_if<ZephCore::XMLTree>(&parsed);
    if (!tree)
        return std::nullopt;
    const Node* document = &tree->root();
    // A selection that holds no complete transformable element, such as part of an attribute,
    // falls through to the caret edit below, which uses the selection's start alone.
    if (selection.length >= 1)
        if (std::optional<EditResult> wrapped = wrapSelectedElements(transform, text, *document, selection))
            return wrapped;
    // The document node spans nothing itself: look among its elements.
    for (const Node& child : document->children())
        if (const Node* element = deepestTransformable(selection.location, child))
            return editElement(*element, transform, text, true);
    return std::nullopt;
}

std::optional<EditResult> wrapSelectedElements(
    const QString& transform, const QString& text, const Node& document, IndexRange selection)
{
    const std::vector<const Node*> selected = topLevelSelectedTransformables(document, selection);
    if (selected.empty())
        return std::nullopt;
    // The block runs from the smallest start to the largest end, so whatever lies between the
    // chosen elements, such as comments or white space, moves into the wrapper with them.
    qsizetype start = startOf(*selected.front());
    qsizetype end = endOf(*selected.front());
    for (const Node* node : selected) {
        start = std::min(start, startOf(*node));
        end = std::max(end, endOf(*node));
    }
    const qsizetype s = selection.location;
    const qsizetype e = selection.location + selection.length;
    // Checks the span against the text as well as the selection, since the offsets are about to be
    // used for cutting.
    if (!(start >= s && e >= end && start < end) || end > text.size())
        return std::nullopt;
    const QString block = text.mid(start, end - start);
    // The wrapper starts after the first line's existing indentation, so just the lines added
    // after it need the indent. With two spaces before the first element, the element and the
    // closing tag get the same two; the contents are not indented deeper.
    const QString indent = indentationBefore(start, text);
    const QString wrapper = u"<g transform=\""_s + escapedTransform(transform) + u"\">\n"_s + indent + block
        + u'\n' + indent + u"</g>"_s;
    QString changed = text;
    changed.replace(start, end - start, wrapper);
    return EditResult { changed, { start, wrapper.size() }, u"Wrapped selected SVG elements in <g>."_s };
}

// Children are tried before the node itself, so the innermost match wins. As both ends count, at
// offset 10 between siblings spanning 0 to 10 and 10 to 20 the earlier one is tried first. An
// element that cannot take a transform yields to its nearest ancestor that can, if there is one.
const Node* deepestTransformable(qsizetype offset, const Node& node)
{
    if (!isElement(node) || startOf(node) > offset || endOf(node) < offset)
        return nullptr;
    for (const Node& child : node.children())
        if (const Node* found = deepestTransformable(offset, child))
            return found;
    return isTransformable(node) ? &node : nullptr;
}

std::vector<const Node*> topLevelSelectedTransformables(const Node& document, IndexRange selection)
{
    std::vector<const Node*> list;
    for (const Node& child : document.children())
        collectTopLevelSelected(child, selection, list);
    std::stable_sort(list.begin(), list.end(),
        [](const Node* left, const Node* right) { return startOf(*left) < startOf(*right); });
    return list;
}

// An element wholly inside the selection is taken without visiting its children, which the wrapper
// will cover. With a selection of 20 to 30, a group at 10 to 50 is just overlapped, so the walk
// goes on and takes a shape at 20 to 30 within it. Elements that cannot take a transform are
// passed through to their children.
void collectTopLevelSelected(const Node& node, IndexRange selection, std::vector<const Node*>& into)
{
    if (!isElement(node))
        return;
    const qsizetype s = selection.location;
    const qsizetype e = selection.location + selection.length;
    if (node.name() != "svg" && isTransformable(node)) {
        const qsizetype a = startOf(node);
        const qsizetype b = endOf(node);
        if (a >= s && e >= b) {
            into.push_back(&node);
            return;
        }
        if (b <= s || a >= e)
            return;
    }
    for (const Node& child : node.children())
        collectTopLevelSelected(child, selection, into);
}

QString indentationBefore(qsizetype position, const QString& text)
{
    const qsizetype end = std::clamp<qsizetype>(position, 0, text.size());
    // At position 0 Qt reads the start index -1 as the last character, so lineStart may land
    // beyond `end`; the loop then does not run and the result is still empty.
    const qsizetype lineStart = text.lastIndexOf(u'\n', end - 1) + 1;
    qsizetype index = lineStart;
    while (index < end && (text[index] == u' ' || text[index] == u'\t'))
        ++index;
    return text.mid(lineStart, index - lineStart);
}

std::optional<IndexRange> openingTagRange(const Node& element, const QString& text)
{
    const qsizetype start = startOf(element);
    const qsizetype end = endOf(element);
    if (start < 0 || end > text.size())
        return std::nullopt;
    QChar quote;
    // A '>' inside a quoted value does not end the tag, and just the quote that opened a value
    // closes it. A tag starting at 5 whose own '>' is at 20 gives location 5 and length 16.
    for (qsizetype index = start; index < end; ++index) {
        const QChar unit = text[index];
        if (!quote.isNull()) {
            if (unit == quote)
                quote = QChar();
        } else if (unit == u'"' || unit == u'\'') {
            quote = unit;
        } else if (unit == u'>') {
            return IndexRange { start, index - start + 1 };
        }
    }
    return std::nullopt;
}

std::optional<EditResult> editElement(
    const Node& element, const QString& transform, const QString& text, bool appendToExisting)
{
    const std::optional<IndexRange> tag = openingTagRange(element, text);
    if (!tag)
        return std::nullopt;
    const QString tagText = text.mid(tag->location, tag->length);
    const QString escaped = escapedTransform(transform);
    // The attribute name must follow white space (not "data-transform"), and a value may run over
    // line breaks: missing it would add a second, duplicate transform attribute.
    static const QRegularExpression existing(uR"re((?<=\s)transform\s*=\s*(["'])(.*?)\1)re"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch match = existing.match(tagText); match.hasMatch()) {
        // Captures count from the start of the tag, so the tag's location is added. The old value
        // is source text and is not escaped again. With "rotate(5)" at 20, adding "scale(2)" gives
        // "rotate(5) scale(2)" and selects 18 units from 20.
        const qsizetype valueStart = tag->location + match.capturedStart(2);
        const QString value = appendToExisting ? match.captured(2) + u' ' + escaped : escaped;
        QString changed = text;
        changed.replace(valueStart, match.capturedLength(2), value);
        return EditResult { changed, { valueStart, value.size() },
            u"Updated existing transform on <"_s + nameOf(element) + u">."_s };
    }
    // The new attribute goes before the closing "/>" or ">".
    const qsizetype insertion = tag->location + tag->length - (tagText.endsWith(u"/>"_s) ? 2 : 1);
    QString changed = text;
    changed.insert(insertion, u" transform=\""_s + escaped + u'"');
    // Twelve units cover the space, the name, the equals sign and the opening quote, so the
    // selection holds just the value.
    return EditResult { changed, { insertion + 12, escaped.size() },
        u"Added transform to <"_s + nameOf(element) + u">."_s };
}

} // namespace Quorvane::SVGTransformWizard
