#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Strict decoding of JSON documents into the engine's model types. Every failure is a
// ParseError naming the document ("format spec", "result tree"), the key path and the problem.
namespace KorvidKit::detail {

// Reads strict JSON with the platform's depth limit; syntax errors carry their byte offset.
nlohmann::json readJsonDocument(std::string_view text, std::string_view documentName);

// One JSON value being decoded, with the path that names it in messages ("segments.Box.header[0]").
class JsonValue {
public:
    JsonValue(const nlohmann::json& value, std::string path, std::string_view documentName)
        : value_(value)
        , path_(std::move(path))
        , documentName_(documentName)
    {
    }

    const nlohmann::json& json() const noexcept { return value_; }
    const std::string& path() const noexcept { return path_; }

    std::string string() const;
    std::int64_t integer() const;
    // An integer, else a text; anything else is refused as neither.
    std::variant<std::int64_t, std::string> integerOrString() const;

    // Each member or element in order; the value must be an object or an array.
    template <typename Visit> void forEachMember(Visit&& visit) const;
    template <typename Visit> void forEachElement(Visit&& visit) const;

    // Optional keys: a missing key and null both read as absent.
    bool has(std::string_view key) const;
    std::optional<JsonValue> member(std::string_view key) const;
    JsonValue required(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;

    [[noreturn]] void fail(const std::string& problem) const;

private:
    void expectObject() const;
    void expectArray() const;
    [[noreturn]] void wrongType(std::string_view expected) const;
    std::string childPath(std::string_view key) const;

    const nlohmann::json& value_;
    std::string path_;
    std::string_view documentName_;
};

template <typename Visit> void JsonValue::forEachMember(Visit&& visit) const
{
    expectObject();
    for (const auto& [key, member] : value_.items())
        visit(key, JsonValue(member, childPath(key), documentName_));
}

template <typename Visit> void JsonValue::forEachElement(Visit&& visit) const
{
    expectArray();
    std::size_t index = 0;
    for (const nlohmann::json& element : value_) {
        visit(JsonValue(element, path_ + "[" + std::to_string(index) + "]", documentName_));
        ++index;
    }
}

} // namespace KorvidKit::detail
