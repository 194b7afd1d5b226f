#pragma once

#include "KorvidKit/ByteBuffer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KorvidKit {

// One decoded field of a node.
struct FieldValue {
    std::string name {};
    std::string value {}; // display text of the decoded value
    std::optional<std::string> description {};
    std::optional<std::string> raw {}; // lower-level rendering, e.g. the bytes in hex
    std::optional<ByteBuffer> data {}; // kept for renderers; never serialized

    bool operator==(const FieldValue&) const = default;
};

// A node of the result tree; copying a node copies its whole subtree.
struct Node {
    std::string name {};
    std::optional<std::string> type {};
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::optional<std::string> description {};
    std::vector<FieldValue> fields {};
    std::vector<Node> children {};

    bool operator==(const Node&) const = default;
};

// The exchanged JSON form: pretty-printed, members in declaration order, absent optionals
// omitted, "/" unescaped, `data` never written; "{}" when the tree cannot be encoded (text
// that is not UTF-8).
std::string encodeJson(const Node& node);
// Reads the JSON form back; `data` is always absent. A missing required member or a wrongly
// typed one is a ParseError.
Node decodeNodeJson(std::string_view jsonText);

} // namespace KorvidKit
