#include "ZephCore/StructuredParsers/JSONNode.h"

#include <array>

namespace ZephCore {

namespace {

constexpr std::array allKinds{JSONValueKind::object, JSONValueKind::array,   JSONValueKind::string,
                              JSONValueKind::number, JSONValueKind::boolean, JSONValueKind::null};

} // namespace

std::string_view rawValue(JSONValueKind kind)
{
    switch (kind) {
    case JSONValueKind::object: return "object";
    case JSONValueKind::array: return "array";
    case JSONValueKind::string: return "string";
    case JSONValueKind::number: return "number";
    case JSONValueKind::boolean: return "bool";
    case JSONValueKind::null: return "null";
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

std::string JSONNode::label() const
{
    std::string text = key ? *key + ": " : std::string();
    switch (kind) {
    case JSONValueKind::object:
        text += "{" + std::to_string(children.size()) + "}";
        break;
    case JSONValueKind::array:
        text += "[" + std::to_string(children.size()) + "]";
        break;
    default:
        text += value.value_or("");
        break;
    }
    return text;
}

} // namespace ZephCore
