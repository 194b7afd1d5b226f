/*
 * Reads typed values out of parsed JSON, turning a missing member or a wrong kind into an empty
 * result, so lookups can be chained without checks in between.
 */
#include "ZephCore/WindowSnapping/JsonFields.h"

#include "Platform/JsonReader.h"

#include <cmath>

namespace ZephCore::detail {

std::optional<nlohmann::json> readObject(std::string_view text)
{
    nlohmann::json document;
    try {
        document = Platform::readJson(text);
    } catch (const Platform::JsonReadError&) {
        return std::nullopt;
    }
    if (!document.is_object())
        return std::nullopt;
    return document;
}

const nlohmann::json* member(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    // The pointer refers into the object, so it is valid only while that object lives unchanged.
    return found == object.end() ? nullptr : &*found;
}

std::optional<double> numberValue(const nlohmann::json* value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<std::int64_t> integerValue(const nlohmann::json* value)
{
    if (!value)
        return std::nullopt;
    // Tested first because is_number_integer is also true for unsigned values, and reading one
    // above INT64_MAX as signed would wrap.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        constexpr double limit = 9223372036854775808.0; // 2^63
        // The upper bound is exclusive because 2^63 itself does not fit; 3.5 fails the trunc test.
        if (number >= -limit && number < limit && std::trunc(number) == number)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

} // namespace ZephCore::detail
