#include "ZephCore/StructuredParsers/XMLStructuredNode.h"

#include "Platform/Unicode.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>

namespace ZephCore {

namespace {

// A text of `limit` characters or more is cut to its first `kept` characters and "…".
std::string shortened(std::string_view text, std::int64_t limit, std::int64_t kept)
{
    if (Platform::graphemePrefix(text, limit - 1).size() == text.size())
        return std::string(text);
    return std::string(Platform::graphemePrefix(text, kept)) + "\u2026";
}

void appendIndex(std::string& path, std::int64_t index)
{
    char digits[24];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), index);
    path += '[';
    path.append(digits, end);
    path += ']';
}

bool sameSubtree(const XMLStructuredNode& a, const XMLStructuredNode& b)
{
    if (a.kind != b.kind || a.name != b.name || a.attributes != b.attributes || a.textContent != b.textContent
        || a.range != b.range || a.children.size() != b.children.size() || a.path() != b.path())
        return false;
    return std::equal(a.children.begin(), a.children.end(), b.children.begin(), sameSubtree);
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

std::string XMLStructuredNode::path() const
{
    if (pathIndex < 0)
        return {};
    std::vector<const detail::XMLPathLink*> chain;
    std::size_t size = 0;
    for (const detail::XMLPathLink* link = parentPath.get(); link != nullptr; link = link->parent.get()) {
        chain.push_back(link);
        size += link->step.size();
    }
    std::string text;
    text.reserve(size + name.size() + 32);
    for (auto link = chain.rbegin(); link != chain.rend(); ++link)
        text += (*link)->step;
    text += '/';
    text += kind == XMLStructuredNodeKind::text ? std::string_view("text()") : std::string_view(name);
    if (pathIndex > 0)
        appendIndex(text, pathIndex);
    return text;
}

std::string XMLStructuredNode::id() const
{
    std::string text = path();
    return text.empty() ? "/" : text;
}

bool XMLStructuredNode::operator==(const XMLStructuredNode& other) const
{
    return sameSubtree(*this, other);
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
