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
// Exactly the six case names.
std::optional<JSONValueKind> jsonValueKindFromRawValue(std::string_view raw);

namespace detail {
struct JSONTreeStorage;
class JSONTreeParser;
} // namespace detail

// One value of a parsed JSON text, kept for display and navigation rather than data binding.
// Nodes live in their JSONTree and never change; every reference, view and span a node hands
// out stays valid while any copy of that tree lives.
class JSONNode {
public:
    JSONValueKind kind() const { return kind_; }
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
    const JSONNode* parent() const { return parent_; }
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
    friend class detail::JSONTreeParser;

    bool isContainer() const { return kind_ == JSONValueKind::object || kind_ == JSONValueKind::array; }

    // 48 bytes: the tree of a large text holds millions of these. Offsets and lengths are 32 bits
    // wide; the parser refuses texts whose size does not fit.
    const JSONNode* parent_ = nullptr;
    // The children of a container, or the display text of a scalar.
    union {
        const JSONNode* children_ = nullptr;
        const char* text_;
    };
    // The decoded key, after its size in four bytes; null when the node has none.
    const char* key_ = nullptr;
    std::uint32_t location_ = 0;
    std::uint32_t length_ = 0;
    // How far the key's range starts before the value's, and its length.
    std::uint32_t keyOffset_ = 0;
    std::uint32_t keyLength_ = 0;
    // The number of children, or the size of the display text.
    std::uint32_t count_ = 0;
    JSONValueKind kind_ = JSONValueKind::null;
};

// A parsed JSON text: the root node and the storage of every node below it. Copies share the
// nodes, which never change.
class JSONTree {
public:
    // A lone null without a value.
    JSONTree();

    const JSONNode& root() const { return *root_; }

    bool operator==(const JSONTree& other) const { return root() == other.root(); }

private:
    friend class detail::JSONTreeParser;

    std::shared_ptr<const detail::JSONTreeStorage> storage_;
    const JSONNode* root_;
};

} // namespace ZephCore
