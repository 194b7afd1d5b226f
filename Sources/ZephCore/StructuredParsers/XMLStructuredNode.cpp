/*
 * Answers questions about an XML tree's nodes by reading the source text again on each call. A
 * node holds offsets and indexes, not strings: it reaches its relatives by index and the text
 * through the storage that all nodes of the tree share. Names, attributes and text are cut from
 * that text at the node's offset and copied out with malformed bytes replaced. Paths are built by
 * climbing the parents, and labels are put together from these same pieces. The tree's storage
 * must therefore outlive every use of its nodes.
 */
#include "ZephCore/StructuredParsers/XMLStructuredNode.h"

#include "ZephCore/StructuredParsers/SourceCursor.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"
#include "ZephCore/StructuredParsers/XMLTreeStorage.h"

#include "Platform/Unicode.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace ZephCore {

namespace {

// A text of `limit` characters or more is cut to its first `kept` characters and "…".
std::string shortened(std::string_view text, std::int64_t limit, std::int64_t kept)
{
    // With a limit of 61 and 59 kept, 60 characters stay whole, while 61 become 59 and the
    // ellipsis, so a result never exceeds 60.
    if (Platform::graphemePrefix(text, limit - 1).size() == text.size())
        return std::string(text);
    return std::string(Platform::graphemePrefix(text, kept)) + "\u2026";
}

void appendIndex(std::string& path, std::int64_t index)
{
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room and `error` needs no check.
    char digits[24];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), index);
    path += '[';
    path.append(digits, end);
    path += ']';
}

std::string sanitized(std::string_view utf8)
{
    std::string out;
    detail::appendSanitized(out, utf8);
    return out;
}

bool sameSubtree(const XMLStructuredNode& a, const XMLStructuredNode& b)
{
    // Ranges and paths count too, so equal markup at different places is unequal. The child counts
    // must match before std::equal below, which takes no end for the second list.
    if (a.kind() != b.kind() || a.range() != b.range() || a.children().size() != b.children().size()
        || a.name() != b.name() || a.attributes() != b.attributes() || a.textContent() != b.textContent()
        || a.path() != b.path())
        return false;
    return std::equal(a.children().begin(), a.children().end(), b.children().begin(), sameSubtree);
}

} // namespace

std::string_view rawValue(XMLStructuredNodeKind kind)
{
    return kind == XMLStructuredNodeKind::element ? "element" : "text";
}

const detail::XMLTreeStorage& XMLStructuredNode::storage() const
{
    // The slot one node-size before node 0 holds the storage's address, not a node, so its bytes
    // are copied out as a pointer.
    const detail::XMLTreeStorage* storage = nullptr;
    std::memcpy(
        &storage, reinterpret_cast<const std::byte*>(at(0)) - sizeof(XMLStructuredNode), sizeof storage);
    return *storage;
}

std::span<const XMLStructuredNode> XMLStructuredNode::children() const
{
    if (count_ == 0)
        return {};
    return { at(children_), count_ };
}

const XMLStructuredNode* XMLStructuredNode::parent() const
{
    return parent_ == none ? nullptr : at(parent_);
}

std::string_view XMLStructuredNode::writtenName() const
{
    const std::string_view text = storage().text;
    // `offset_` is at the "<" of the start tag. This holds only for elements below the root, so
    // callers rule out text nodes and the root first.
    const std::size_t start = offset_ + 1;
    return text.substr(start, detail::xmlNameEnd(text, start) - start);
}

std::string XMLStructuredNode::name() const
{
    if (kind() == XMLStructuredNodeKind::text)
        return {};
    if (parent_ == none)
        return "(document)";
    return sanitized(writtenName());
}

detail::WrittenAttributes writtenAttributes(const XMLStructuredNode& node)
{
    if (node.kind() == XMLStructuredNodeKind::text || node.parent_ == XMLStructuredNode::none)
        return {};
    const std::string_view text = node.storage().text;
    return { text, detail::xmlNameEnd(text, node.offset_ + 1) };
}

std::vector<XMLAttribute> XMLStructuredNode::attributes() const
{
    std::vector<XMLAttribute> attributes;
    detail::WrittenAttributes written = writtenAttributes(*this);
    std::string_view name;
    std::string_view value;
    while (written.next(name, value))
        attributes.push_back({ sanitized(name), sanitized(value) });
    return attributes;
}

std::optional<std::string> XMLStructuredNode::textContent() const
{
    if (kind() != XMLStructuredNodeKind::text)
        return std::nullopt;
    const std::string_view text = storage().text;
    // The text runs to the next "<", whatever that opens. Entity references stay as written, since
    // nothing here decodes them.
    std::size_t end = text.find('<', offset_);
    if (end == std::string_view::npos)
        end = text.size();
    return sanitized(Platform::trimmedWhitespaceAndNewlines(text.substr(offset_, end - offset_)));
}

std::string XMLStructuredNode::path() const
{
    if (parent_ == none)
        return {};
    std::vector<const XMLStructuredNode*> chain;
    std::size_t size = 0;
    // Collects the steps from this node up to the root, which adds none, so they are written out
    // in reverse. The size is only an estimate for the reservation; a longer path still fits by
    // growing.
    for (const XMLStructuredNode* node = this; node->parent_ != none; node = node->at(node->parent_)) {
        chain.push_back(node);
        size += 8;
        if (node->kind() == XMLStructuredNodeKind::element)
            size += node->writtenName().size();
    }
    std::string text;
    text.reserve(size + 16);
    for (auto node = chain.rbegin(); node != chain.rend(); ++node) {
        text += '/';
        if ((*node)->kind() == XMLStructuredNodeKind::text)
            text += "text()";
        else if (((*node)->step_ & anyNameBit) != 0)
            text += '*';
        else
            detail::appendSanitized(text, (*node)->writtenName());
        // An index of 0 means that the step carries none: "/a/b" rather than "/a/b[0]".
        if ((*node)->stepIndex() > 0)
            appendIndex(text, (*node)->stepIndex());
    }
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
    // The dereference holds because textContent() gives a value for every text node, even an empty
    // one.
    if (kind() == XMLStructuredNodeKind::text)
        return "\u201C" + shortened(*textContent(), 61, 59) + "\u201D";
    std::string text = name();
    const std::vector<XMLAttribute> all = attributes();
    if (all.empty())
        return text;
    text += " ";
    const std::size_t shown = std::min<std::size_t>(all.size(), 2);
    // A value of 24 characters is shown whole; one of 25 is cut to 23 and the ellipsis. Attributes
    // past the second show only as a final ellipsis.
    for (std::size_t i = 0; i < shown; ++i)
        text += " @" + all[i].name + "=\"" + shortened(all[i].value, 25, 23) + "\"";
    if (all.size() > 2)
        text += " \u2026";
    return text;
}

// parse() must not default-construct an XMLTree on its way, or it would re-enter the
// initialization of `empty`. It must also succeed on an empty text, as std::get throws if the
// result holds an error.
XMLTree::XMLTree()
{
    // Parsing an empty text makes a tree by the parser's own road; every default tree shares it.
    static const XMLTree empty = std::get<XMLTree>(XMLStructuredParser::parse({}));
    storage_ = empty.storage_;
}

const XMLStructuredNode& XMLTree::root() const
{
    return storage_->nodes[0];
}

} // namespace ZephCore
