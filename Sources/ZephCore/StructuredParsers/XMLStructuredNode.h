#pragma once

#include "ZephCore/StructuredParsers/SourceRange.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

enum class XMLStructuredNodeKind { element, text };

std::string_view rawValue(XMLStructuredNodeKind kind);

// An attribute as written: no entity or character reference is decoded.
struct XMLAttribute {
    std::string name;
    std::string value;

    bool operator==(const XMLAttribute&) const = default;
};

namespace detail {
struct XMLTreeStorage;
class WrittenAttributes;
template <bool building> class XMLTreeParser;
} // namespace detail

// An element, or a run of non-blank text, of a parsed XML text. Nodes live in their XMLTree, in
// one array, and keep only where they stand in the source: names, attributes and text are read
// from the tree's copy of the text when asked for. Every reference and span a node hands out
// stays valid while any copy of its tree lives; a node cannot be copied out of its tree.
class XMLStructuredNode {
public:
    XMLStructuredNode(const XMLStructuredNode&) = delete;
    XMLStructuredNode& operator=(const XMLStructuredNode&) = delete;

    XMLStructuredNodeKind kind() const
    {
        return (step_ & textBit) != 0 ? XMLStructuredNodeKind::text : XMLStructuredNodeKind::element;
    }
    // The tag name as written, prefix included; "(document)" for the document node, empty for text.
    std::string name() const;
    // In source order, duplicates kept.
    std::vector<XMLAttribute> attributes() const;
    // Text nodes only: the run trimmed of whitespace and newlines.
    std::optional<std::string> textContent() const;
    // Elements from "<" to just past their end; text over the whole run. UTF-16 code units.
    SourceRange range() const { return { location_, length_ }; }
    // In source order.
    std::span<const XMLStructuredNode> children() const;
    // The element holding this node; none for the document node.
    const XMLStructuredNode* parent() const;

    // "/catalog/book[2]/title[1]", ".../text()[3]"; empty for the document node. An element whose
    // name a path cannot spell steps as "*[k]", its place among its parent's elements. Built from
    // the steps up to the top, so it costs a walk of the node's depth.
    std::string path() const;
    // The path; "/" for the document node.
    std::string id() const;
    // The tree row: a name with up to two attributes, or quoted text, both cut short.
    std::string label() const;

    // Same kinds, names, attributes, text, ranges, paths and children, all the way down.
    bool operator==(const XMLStructuredNode& other) const;

private:
    template <bool building> friend class detail::XMLTreeParser;
    friend detail::WrittenAttributes writtenAttributes(const XMLStructuredNode& node);

    static constexpr std::uint32_t textBit = 0x8000'0000u;
    // An element's step is "*[k]", k its place among its parent's elements.
    static constexpr std::uint32_t anyNameBit = 0x4000'0000u;
    static constexpr std::uint32_t none = 0xFFFF'FFFFu;

    XMLStructuredNode() = default;

    const detail::XMLTreeStorage& storage() const;
    const XMLStructuredNode* at(std::uint32_t index) const { return this - self_ + index; }
    // The name as it stands in the source (an element's only).
    std::string_view writtenName() const;
    // The "[k]" of an element's step, 0 for none; a text's position among its siblings.
    std::uint32_t stepIndex() const { return step_ & ~(textBit | anyNameBit); }

    // 32 bytes, all indexes into the tree's node array or offsets into its text: a large tree
    // holds millions of these.
    std::uint32_t self_ = 0;
    std::uint32_t parent_ = none;
    std::uint32_t children_ = 0;
    std::uint32_t count_ = 0;
    // Where the node's "<" or its text run starts, in bytes.
    std::uint32_t offset_ = 0;
    std::uint32_t location_ = 0;
    std::uint32_t length_ = 0;
    // The step's index, with textBit set for text.
    std::uint32_t step_ = 0;
};

// A parsed XML text: the document node, whose children are the top-level elements, and the text
// and node array everything reads from. Copies share them; nothing in a tree ever changes.
class XMLTree {
public:
    // A document without elements over an empty text.
    XMLTree();

    const XMLStructuredNode& root() const;

    bool operator==(const XMLTree& other) const { return root() == other.root(); }

private:
    template <bool building> friend class detail::XMLTreeParser;

    explicit XMLTree(std::shared_ptr<const detail::XMLTreeStorage> storage)
        : storage_(std::move(storage))
    {
    }

    std::shared_ptr<const detail::XMLTreeStorage> storage_;
};

} // namespace ZephCore
