/*
 * Parses JSON text and reads typed values out of it with errors that name the place.
 * readJsonDocument yields the parsed document; JsonValue then wraps one value at a time, and
 * member and required hand out children with a longer key path. Failed checks end in fail,
 * directly or through wrongType, which throws a ParseError. A JsonValue refers to its JSON and its
 * document name without owning them, so both must outlive it.
 */
#include "KorvidKit/detail/JsonDecoding.h"

#include "KorvidKit/ParseError.h"
#include "Platform/JsonReader.h"

#include <cmath>

namespace KorvidKit::detail {

namespace {

// The article is part of each text because wrongType puts it straight after "not ".
std::string describeType(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "an integer";
    case nlohmann::json::value_t::number_float:
        return "a fraction";
    case nlohmann::json::value_t::string:
        return "a string";
    case nlohmann::json::value_t::array:
        return "an array";
    case nlohmann::json::value_t::object:
        return "an object";
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
        break;
    }
    return "an unknown value";
}

std::string invalid(std::string_view documentName)
{
    return "invalid " + std::string(documentName) + ": ";
}

} // namespace

nlohmann::json readJsonDocument(std::string_view text, std::string_view documentName)
{
    try {
        return Platform::readJson(text);
    } catch (const Platform::JsonReadError& error) {
        // "parse error at line 1, column 18: ..." reads on from "not valid JSON".
        std::string_view reason = error.what();
        // Only a message with a position loses its "parse error " opening; another one is kept
        // whole after a colon.
        const bool located = reason.starts_with("parse error at ");
        if (located)
            reason.remove_prefix(std::string_view("parse error ").size());
        throw ParseError(
            invalid(documentName) + "not valid JSON" + (located ? " " : ": ") + std::string(reason),
            error.byteOffset());
    }
}

// The offset is 0 because no text position is kept with a decoded value; the key path in the
// problem text tells where it is.
void JsonValue::fail(const std::string& problem) const
{
    throw ParseError(invalid(documentName_) + problem, 0);
}

void JsonValue::wrongType(std::string_view expected) const
{
    const std::string found = describeType(value_);
    // An empty path stands for the document itself, which has no key to quote.
    if (path_.empty())
        fail("the document must be " + std::string(expected) + ", not " + found);
    fail("'" + path_ + "' must be " + std::string(expected) + ", not " + found);
}

std::string JsonValue::childPath(std::string_view key) const
{
    // The root adds no leading dot: "segments" first, then "segments.Box".
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

void JsonValue::expectObject() const
{
    if (!value_.is_object())
        wrongType("an object");
}

void JsonValue::expectArray() const
{
    if (!value_.is_array())
        wrongType("an array");
}

std::string JsonValue::string() const
{
    if (!value_.is_string())
        wrongType("a string");
    return value_.get<std::string>();
}

std::int64_t JsonValue::integer() const
{
    // A whole number written with a fraction part or exponent (16.0, 1e3) counts as an integer.
    constexpr double twoTo63 = 9223372036854775808.0;
    switch (value_.type()) {
    case nlohmann::json::value_t::number_integer:
        return value_.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned:
        // Values up to 2^63 - 1 fit the signed result; a larger one leaves the switch and reaches
        // the range failure below.
        if (value_.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(value_.get<std::uint64_t>());
        break;
    case nlohmann::json::value_t::number_float: {
        const double number = value_.get<double>();
        // 1.5 is refused as the wrong type, while a whole number that is too large, such as 1e30,
        // is reported as out of range.
        if (std::trunc(number) != number)
            wrongType("an integer");
        // The upper bound is exclusive because 2^63 does not fit, while -2^63 does. The test must
        // come before the cast, which is undefined for a double outside the range.
        if (number >= -twoTo63 && number < twoTo63)
            return static_cast<std::int64_t>(number);
        break;
    }
    default:
        wrongType("an integer");
    }
    fail("'" + path_ + "' is out of the 64-bit integer range");
}

std::variant<std::int64_t, std::string> JsonValue::integerOrString() const
{
    if (value_.is_string())
        return value_.get<std::string>();
    if (!value_.is_number())
        wrongType("an integer or a string");
    // Fractions are refused here so that the message names both accepted types; integer() would
    // ask for an integer only. A whole number beyond 64 bits still fails there.
    if (value_.is_number_float() && std::trunc(value_.get<double>()) != value_.get<double>())
        wrongType("an integer or a string");
    return integer();
}

bool JsonValue::has(std::string_view key) const
{
    // Asking a non-object for a key throws instead of answering false.
    expectObject();
    const auto found = value_.find(key);
    return found != value_.end() && !found->is_null();
}

std::optional<JsonValue> JsonValue::member(std::string_view key) const
{
    if (!has(key))
        return std::nullopt;
    // has() has already established that the key exists, so the iterator can be dereferenced.
    return JsonValue(*value_.find(key), childPath(key), documentName_);
}

JsonValue JsonValue::required(std::string_view key) const
{
    expectObject();
    const auto found = value_.find(key);
    // Only an absent key fails here. Unlike in member, a null is returned as a value, and the
    // conversion the caller applies decides about it.
    if (found == value_.end())
        fail("missing key '" + childPath(key) + "'");
    return JsonValue(*found, childPath(key), documentName_);
}

std::optional<std::string> JsonValue::optionalString(std::string_view key) const
{
    // Absence gives no value, but a present value of another type still throws from string().
    if (const std::optional<JsonValue> value = member(key))
        return value->string();
    return std::nullopt;
}

std::optional<std::int64_t> JsonValue::optionalInteger(std::string_view key) const
{
    if (const std::optional<JsonValue> value = member(key))
        return value->integer();
    return std::nullopt;
}

} // namespace KorvidKit::detail
