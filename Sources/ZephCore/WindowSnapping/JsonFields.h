#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

// Typed reads of JSON members for zeph's window files, each strict about its kind.
namespace ZephCore::detail {

// The text's top-level object; nothing when it is not strict JSON or not an object.
std::optional<nlohmann::json> readObject(std::string_view text);
// The member, or null when the object has none.
const nlohmann::json* member(const nlohmann::json& object, const char* key);
// Any JSON number.
std::optional<double> numberValue(const nlohmann::json* value);
// A whole number within the signed 64-bit range, also when written with a fraction or an
// exponent (3.0, 3e2).
std::optional<std::int64_t> integerValue(const nlohmann::json* value);

} // namespace ZephCore::detail
