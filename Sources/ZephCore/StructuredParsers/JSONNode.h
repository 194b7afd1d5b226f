#pragma once

#include "ZephCore/StructuredParsers/SourceRange.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ZephCore {

enum class JSONValueKind : std::uint8_t { object, array, string, number, boolean, null };

// The case names: "object", "array", "string", "number", "bool", "null".
std::string_view rawValue(JSONValueKind kind);

namespace detail {
struct JSONTreeStorage;
template <bool building> class JSONTreeParser;
} // namespace detail

// One value of a parsed JSON text, kept for display and navigation rather than data binding.
// Nodes live in their JSONTree, in one array, and keep only where they stand in the source: keys
// and values are read from the tree's copy of the text when asked for. Every reference, view and
// span a node hands out stays valid while any copy of that tree lives; a node cannot be copied
// out of its tree.
class JSONNode {
public:
    JSONNode(const JSONNode&) = delete;
    JSONNode& operator=(const JSONNode&) = delete;

    JSONValueKind kind() const { return static_cast<JSONValueKind>(shape_ & kindMask); }
    // The decoded member name; absent for the root and for array elements.
    std::optional<std::string_view> key() const;
    // Display text of a scalar: a string quoted and cut to 60 characters, a number as written.
    std::optional<std::string_view> value() const;
    // The whole value in the source, in UTF-16 code units.
    SourceRange range() const { return { location_, length_ }; }
    // An object member's key in the source, quotes included.
    std::optional<SourceRange> keyRange() const;
    // Members of an object or elements of an array, in source order.
    std::span<const JSONNode> children() const;
    // The object or array holding this node; none for the root.
    const JSONNode* parent() const;
    // "$", "$.list[0].x", "$['a b']": a path the JSONPath evaluator selects this node by. Made
    // from the keys and indexes up the parent chain, so it costs a walk to the root.
    std::string path() const;

    // Identity in lists, the path; members with the same key in one object share it.
    std::string id() const { return path(); }
    // "name: {3}", "items: [2]", "key: value", or the same without the key.
    std::string label() const;

    // Same kind, key, value, ranges, path and children, all the way down.
    bool operator==(const JSONNode& other) const;

private:
    template <bool building> friend class detail::JSONTreeParser;

    static constexpr std::uint32_t none = 0xFFFF'FFFFu;
    static constexpr std::uint32_t kindMask = 7;
    static constexpr int recordShift = 3;

    JSONNode() = default;

    const detail::JSONTreeStorage& storage() const;
    const JSONNode* at(std::uint32_t index) const { return this - self_ + index; }
    bool isMember() const;
    // Where the value starts in the text, in bytes.
    std::size_t valueOffset() const;
    // The index of this container's entry among the tree's first children, plus one; 0 for none.
    std::uint32_t record() const { return shape_ >> recordShift; }

    // 24 bytes, all indexes into the tree's node array or offsets into its text: a large tree
    // holds tens of millions of these.
    std::uint32_t self_ = 0;
    std::uint32_t parent_ = none;
    // Where the node starts in the text, in bytes: at its key's quote for an object member.
    std::uint32_t offset_ = 0;
    // The value's range in UTF-16 code units.
    std::uint32_t location_ = 0;
    std::uint32_t length_ = 0;
    // The kind in the low bits, the record above them.
    std::uint32_t shape_ = 0;
};

// A parsed JSON text: the root node, and the copy of the text and the node array everything reads
// from. Copies share them; nothing in a tree ever changes.
class JSONTree {
public:
    // The tree of the text "null".
    JSONTree();

    const JSONNode& root() const;

    bool operator==(const JSONTree& other) const { return root() == other.root(); }

private:
    template <bool building> friend class detail::JSONTreeParser;

    explicit JSONTree(std::shared_ptr<const detail::JSONTreeStorage> storage)
        : storage_(std::move(storage))
    {
    }

    std::shared_ptr<const detail::JSONTreeStorage> storage_;
};

} // namespace ZephCore
