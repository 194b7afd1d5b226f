#include "ZephCore/StructuredParsers/XMLStructuredNode.h"

#include "Platform/Unicode.h"

#include <algorithm>
#include <cstdint>

namespace ZephCore {

namespace {

// A text of `limit` characters or more is cut to its first `kept` characters and "…".
std::string shortened(std::string_view text, std::int64_t limit, std::int64_t kept)
{
    if (Platform::graphemePrefix(text, limit - 1).size() == text.size())
        return std::string(text);
    return std::string(Platform::graphemePrefix(text, kept)) + "\u2026";
}

} // namespace

std::string_view rawValue(XMLStructuredNodeKind kind)
{
    return kind == XMLStructuredNodeKind::element ? "element" : "text";
}

std::optional<XMLStructuredNodeKind> xmlStructuredNodeKindFromRawValue(std::string_view raw)
{
    if (raw == "element")
        return XMLStructuredNodeKind::element;
    if (raw == "text")
        return XMLStructuredNodeKind::text;
    return std::nullopt;
}

std::string XMLStructuredNode::label() const
{
    if (kind == XMLStructuredNodeKind::text) {
        const std::string_view content = textContent ? std::string_view(*textContent) : std::string_view();
        const std::string_view trimmed = Platform::trimmedWhitespaceAndNewlines(content);
        return "\u201C" + shortened(trimmed, 61, 59) + "\u201D";
    }
    std::string text = name;
    if (attributes.empty())
        return text;
    text += " ";
    const std::size_t shown = std::min<std::size_t>(attributes.size(), 2);
    for (std::size_t i = 0; i < shown; ++i)
        text += " @" + attributes[i].name + "=\"" + shortened(attributes[i].value, 25, 23) + "\"";
    if (attributes.size() > 2)
        text += " \u2026";
    return text;
}

} // namespace ZephCore
