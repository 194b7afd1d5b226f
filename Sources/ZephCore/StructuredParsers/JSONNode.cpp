#include "ZephCore/StructuredParsers/JSONNode.h"

#include "ZephCore/StructuredParsers/PathSyntax.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <vector>

namespace ZephCore {

namespace {

constexpr std::array allKinds { JSONValueKind::object, JSONValueKind::array, JSONValueKind::string,
    JSONValueKind::number, JSONValueKind::boolean, JSONValueKind::null };

// Appends the path segment of a member. Names the evaluator reads back go in dot form; any other
// key, the empty one included, goes in bracket form with "\\" and "'" escaped, so every path
// selects its node again.
void appendMemberSegment(std::string& path, std::string_view key)
{
    if (detail::readsAsJSONPathName(key)) {
        path += '.';
        path += key;
        return;
    }
    path += "['";
    for (const char c : key) {
        if (c == '\\' || c == '\'')
            path += '\\';
        path += c;
    }
    path += "']";
}

void appendElementSegment(std::string& path, std::size_t index)
{
    char digits[24];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), index);
    path += '[';
    path.append(digits, end);
    path += ']';
}

// The position of `node` among its parent's elements. Found by where it starts, which is strictly
// increasing along the elements, so a copy of a node finds its place as well as the node itself.
std::size_t elementIndex(const JSONNode& node, const JSONNode& parent)
{
    const std::span<const JSONNode> elements = parent.children();
    const auto found = std::lower_bound(elements.begin(), elements.end(), node.range().location,
        [](const JSONNode& element, std::int64_t location) { return element.range().location < location; });
    return static_cast<std::size_t>(found - elements.begin());
}

bool sameSubtree(const JSONNode& a, const JSONNode& b)
{
    if (a.kind() != b.kind() || a.key() != b.key() || a.value() != b.value() || a.range() != b.range()
        || a.keyRange() != b.keyRange())
        return false;
    const std::span<const JSONNode> left = a.children();
    const std::span<const JSONNode> right = b.children();
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), sameSubtree);
}

const JSONNode loneNull {};

// Large trees hold millions of nodes; keep the node at seven words on 64-bit systems.
static_assert(sizeof(void*) != 8 || sizeof(JSONNode) <= 48);

} // namespace

std::string_view rawValue(JSONValueKind kind)
{
    switch (kind) {
    case JSONValueKind::object:
        return "object";
    case JSONValueKind::array:
        return "array";
    case JSONValueKind::string:
        return "string";
    case JSONValueKind::number:
        return "number";
    case JSONValueKind::boolean:
        return "bool";
    case JSONValueKind::null:
        return "null";
    }
    return "null";
}

std::optional<JSONValueKind> jsonValueKindFromRawValue(std::string_view raw)
{
    for (const JSONValueKind kind : allKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

std::optional<std::string_view> JSONNode::key() const
{
    if (key_ == nullptr)
        return std::nullopt;
    std::uint32_t size = 0;
    std::memcpy(&size, key_ - sizeof size, sizeof size);
    return std::string_view(key_, size);
}

std::optional<std::string_view> JSONNode::value() const
{
    if (isContainer() || text_ == nullptr)
        return std::nullopt;
    return std::string_view(text_, count_);
}

std::optional<SourceRange> JSONNode::keyRange() const
{
    if (key_ == nullptr)
        return std::nullopt;
    return SourceRange { static_cast<std::int64_t>(location_) - keyOffset_, keyLength_ };
}

std::span<const JSONNode> JSONNode::children() const
{
    if (!isContainer() || children_ == nullptr)
        return {};
    return { children_, count_ };
}

std::string JSONNode::path() const
{
    std::vector<const JSONNode*> chain;
    for (const JSONNode* node = this; node->parent_ != nullptr; node = node->parent_)
        chain.push_back(node);
    std::string path = "$";
    for (auto node = chain.rbegin(); node != chain.rend(); ++node) {
        const JSONNode& parent = *(*node)->parent_;
        if (parent.kind_ == JSONValueKind::array)
            appendElementSegment(path, elementIndex(**node, parent));
        else
            appendMemberSegment(path, (*node)->key().value_or(std::string_view()));
    }
    return path;
}

std::string JSONNode::label() const
{
    std::string text;
    if (const std::optional<std::string_view> name = key()) {
        text += *name;
        text += ": ";
    }
    switch (kind_) {
    case JSONValueKind::object:
        text += "{" + std::to_string(children().size()) + "}";
        break;
    case JSONValueKind::array:
        text += "[" + std::to_string(children().size()) + "]";
        break;
    default:
        text += value().value_or("");
        break;
    }
    return text;
}

bool JSONNode::operator==(const JSONNode& other) const
{
    return sameSubtree(*this, other) && path() == other.path();
}

JSONTree::JSONTree()
    : root_(&loneNull)
{
}

} // namespace ZephCore
