/*
 * Answers questions about nodes of a parsed JSON tree, which refer to their text, parent and
 * children by offsets and indexes. Each node reaches the shared storage through a pointer kept
 * just ahead of the first node, and from there slices keys and values out of the source text, or
 * out of a side text when the shown form differs from the written one. Paths are built by climbing
 * to the root, and equality combines a walk down the subtree with a comparison of paths. Returned
 * views point into the storage, so they are valid while it lives.
 */
#include "ZephCore/StructuredParsers/JSONNode.h"

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"
#include "ZephCore/StructuredParsers/JSONTreeStorage.h"
#include "ZephCore/StructuredParsers/PathSyntax.h"

#include "Platform/Unicode.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <vector>

namespace ZephCore {

namespace {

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
    // The key it's becomes ['it\'s'], so the quote inside does not end the segment.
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
    // The largest 64-bit index has 20 digits, so the conversion cannot run out of room and its
    // error is not looked at.
    char digits[24];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), index);
    path += '[';
    path.append(digits, end);
    path += ']';
}

bool sameSubtree(const JSONNode& a, const JSONNode& b)
{
    if (a.kind() != b.kind() || a.key() != b.key() || a.value() != b.value() || a.range() != b.range()
        || a.keyRange() != b.keyRange())
        return false;
    const std::span<const JSONNode> left = a.children();
    const std::span<const JSONNode> right = b.children();
    // Passing both ends makes differing child counts unequal. The function calls itself for each
    // pair of children, so the stack grows with the depth of the tree.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), sameSubtree);
}

// Large trees hold tens of millions of nodes; keep the node at six 32-bit words.
static_assert(sizeof(JSONNode) == 24);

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
    // Reached just for a value outside the enumeration.
    return "null";
}

const detail::JSONTreeStorage& JSONNode::storage() const
{
    const detail::JSONTreeStorage* storage = nullptr;
    // The node-sized slot before node 0 begins with the address of the storage, copied out as
    // bytes because no node lives there. Whatever builds the node array must keep that slot
    // filled.
    std::memcpy(&storage, reinterpret_cast<const std::byte*>(at(0)) - sizeof(JSONNode), sizeof storage);
    return *storage;
}

const JSONNode* JSONNode::parent() const
{
    return parent_ == none ? nullptr : at(parent_);
}

bool JSONNode::isMember() const
{
    return parent_ != none && at(parent_)->kind() == JSONValueKind::object;
}

std::size_t JSONNode::valueOffset() const
{
    // A member's offset is that of its key's opening quote, so the value has to be found past the
    // key; elements and the root start at their value.
    return isMember() ? detail::jsonMemberValueStart(storage().text, offset_) : offset_;
}

std::optional<std::string_view> JSONNode::key() const
{
    if (!isMember())
        return std::nullopt;
    const detail::JSONTreeStorage& tree = storage();
    // Side texts are found by source offset. A key and its value start at different offsets, so
    // one lookup serves both without a clash.
    if (const detail::JSONAside* decoded = tree.asideAt(offset_))
        return std::string_view(tree.asideText).substr(decoded->begin, decoded->size);
    // Written without escapes or malformed bytes, the key reads as it stands.
    const std::string_view text = tree.text;
    // For "id" with its opening quote at offset 10, the closing quote is at 13, and 13 - 10 - 1
    // gives the two letters.
    return text.substr(offset_ + 1, text.find('"', offset_ + 1) - offset_ - 1);
}

std::optional<std::string_view> JSONNode::value() const
{
    switch (kind()) {
    case JSONValueKind::object:
    case JSONValueKind::array:
        return std::nullopt;
    case JSONValueKind::string: {
        const detail::JSONTreeStorage& tree = storage();
        const std::size_t start = valueOffset();
        if (const detail::JSONAside* shown = tree.asideAt(start))
            return std::string_view(tree.asideText).substr(shown->begin, shown->size);
        // Shown as it stands, quotes included: no escape, line feed or malformed byte, and short.
        const std::string_view text = tree.text;
        // Unlike a key, the value keeps its quotes: from 16 to a closing quote at 19 makes four
        // bytes.
        return text.substr(start, text.find('"', start + 1) + 1 - start);
    }
    default:
        // Numbers and literals are ASCII, one code unit a byte.
        return std::string_view(storage().text).substr(valueOffset(), length_);
    }
}

std::optional<SourceRange> JSONNode::keyRange() const
{
    if (!isMember())
        return std::nullopt;
    const std::string_view text = storage().text;
    const std::size_t keyEnd = detail::jsonStringEnd(text, offset_);
    // The stored location is the value's, in UTF-16 units, so the key's is found by going back
    // over the text between. For "id": 7 with the value at 16, the six units before it put the key
    // at 10, with length 4 including quotes.
    const std::int64_t before = Platform::utf16Length(text.substr(offset_, valueOffset() - offset_));
    return SourceRange { static_cast<std::int64_t>(location_) - before,
        Platform::utf16Length(text.substr(offset_, keyEnd - offset_)) };
}

std::span<const JSONNode> JSONNode::children() const
{
    // Record 0 means no children. Otherwise record n covers the nodes from firsts[n - 1] up to
    // firsts[n]: with firsts 1, 4, 6, record 2 holds nodes 4 and 5. The list therefore needs one
    // entry more than the highest record.
    if (record() == 0)
        return {};
    const std::vector<std::uint32_t>& firsts = storage().firsts;
    const std::uint32_t first = firsts[record() - 1];
    return { at(first), firsts[record()] - first };
}

std::string JSONNode::path() const
{
    // Collected from this node upward and read in reverse; the root adds nothing and gives "$".
    std::vector<const JSONNode*> chain;
    for (const JSONNode* node = this; node->parent_ != none; node = node->at(node->parent_))
        chain.push_back(node);
    std::string path = "$";
    for (auto node = chain.rbegin(); node != chain.rend(); ++node) {
        const JSONNode& parent = *(*node)->parent();
        if (parent.kind() == JSONValueKind::array)
            appendElementSegment(
                path, static_cast<std::size_t>((*node)->self_ - parent.children().front().self_));
        else
            appendMemberSegment(path, (*node)->key().value_or(std::string_view()));
    }
    return path;
}

// Containers show their child count instead of their content, so an array of three under the key
// tags reads "tags: [3]".
std::string JSONNode::label() const
{
    std::string text;
    if (const std::optional<std::string_view> name = key()) {
        text += *name;
        text += ": ";
    }
    switch (kind()) {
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
    // The subtree walk does not look at ancestors, so equal content at another place is told apart
    // by the path, which is built last because it allocates.
    return sameSubtree(*this, other) && path() == other.path();
}

JSONTree::JSONTree()
{
    // Parsing "null" makes a tree by the parser's own road; every default tree shares it.
    static const JSONTree null = std::get<JSONTree>(JSONStructuredParser::parse("null"));
    storage_ = null.storage_;
}

const JSONNode& JSONTree::root() const
{
    // Node 0 is the root, so the storage must hold at least one node.
    return storage_->nodes[0];
}

} // namespace ZephCore
