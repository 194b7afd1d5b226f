/*
 * Builds JSON text in out_ as calls arrive, one token at a time or from a whole nlohmann value
 * through writeValue(). levels_ holds an entry for each open container, telling whether it is an
 * object and whether it is still empty; afterKey_ is set between a key and its value.
 * beforeValue() reads both to place separators or refuse a value, so it must run before a value's
 * text is appended. Misplaced keys and ends, invalid UTF-8 and non-finite numbers throw
 * JsonWriteError.
 */
#include "Platform/JsonWriter.h"

#include "Platform/Unicode.h"

#include <cmath>
#include <cstdio>

namespace Platform {

JsonWriter::JsonWriter(JsonWriteOptions options)
    : options_(options)
{
}

// Two spaces per level: depth 3 gives a newline and six spaces.
void JsonWriter::newlineAndIndent(std::size_t depth)
{
    out_.push_back('\n');
    out_.append(depth * 2, ' ');
}

void JsonWriter::beforeValue()
{
    // key() has already written the comma, the indentation and the colon, so the value follows
    // directly.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // A value at the top level has no container and so takes no separator.
    if (levels_.empty())
        return;
    Level& level = levels_.back();
    if (level.isObject)
        throw JsonWriteError("an object member needs a key");
    if (!level.empty)
        out_.push_back(',');
    level.empty = false;
    if (options_.pretty)
        newlineAndIndent(levels_.size());
}

void JsonWriter::beginObject()
{
    beforeValue();
    out_.push_back('{');
    // The flags are isObject, then empty. The level is pushed after beforeValue(), which must see
    // the enclosing container.
    levels_.push_back({ true, true });
}

void JsonWriter::beginArray()
{
    beforeValue();
    out_.push_back('[');
    levels_.push_back({ false, true });
}

void JsonWriter::endObject()
{
    // A pending key also blocks the end, since its member would have no value.
    if (levels_.empty() || !levels_.back().isObject || afterKey_)
        throw JsonWriteError("no object to end");
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    // The level is popped first, so the brace lines up with the line that opened the object; an
    // empty object stays "{}" even in pretty output.
    if (options_.pretty && !empty)
        newlineAndIndent(levels_.size());
    out_.push_back('}');
}

void JsonWriter::endArray()
{
    // afterKey_ needs no check: it is set only while an object is innermost, and beginArray()
    // clears it through beforeValue().
    if (levels_.empty() || levels_.back().isObject)
        throw JsonWriteError("no array to end");
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (options_.pretty && !empty)
        newlineAndIndent(levels_.size());
    out_.push_back(']');
}

// Does for a member what beforeValue() does for an array element: comma, then line break. Names
// are not compared, so duplicates are written as they come.
void JsonWriter::key(std::string_view name)
{
    if (levels_.empty() || !levels_.back().isObject || afterKey_)
        throw JsonWriteError("a key outside an object");
    Level& level = levels_.back();
    if (!level.empty)
        out_.push_back(',');
    level.empty = false;
    if (options_.pretty)
        newlineAndIndent(levels_.size());
    appendEscaped(name);
    out_.append(options_.pretty ? " : " : ":");
    afterKey_ = true;
}

void JsonWriter::appendEscaped(std::string_view value)
{
    // The whole string is checked before its opening quote is written.
    if (!isValidUtf8(value))
        throw JsonWriteError("Invalid string: not valid UTF-8");
    out_.push_back('"');
    for (const char c : value) {
        switch (c) {
        case '"':
            out_.append("\\\"");
            break;
        case '\\':
            out_.append("\\\\");
            break;
        case '/':
            out_.append(options_.escapeSlashes ? "\\/" : "/");
            break;
        case '\b':
            out_.append("\\b");
            break;
        case '\f':
            out_.append("\\f");
            break;
        case '\n':
            out_.append("\\n");
            break;
        case '\r':
            out_.append("\\r");
            break;
        case '\t':
            out_.append("\\t");
            break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there and be taken for a control character.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out_.append(escaped);
            } else {
                out_.push_back(c);
            }
        }
    }
    out_.push_back('"');
}

void JsonWriter::string(std::string_view value)
{
    beforeValue();
    appendEscaped(value);
}

// The text is appended unchecked, so the caller must pass a valid JSON number.
void JsonWriter::rawNumber(std::string_view text)
{
    beforeValue();
    out_.append(text);
}

void JsonWriter::integer(std::int64_t value)
{
    beforeValue();
    out_.append(std::to_string(value));
}

void JsonWriter::unsignedInteger(std::uint64_t value)
{
    beforeValue();
    out_.append(std::to_string(value));
}

void JsonWriter::number(double value)
{
    // JSON has no form for infinity or NaN; checking before beforeValue() leaves the output
    // untouched on refusal.
    if (!std::isfinite(value))
        throw JsonWriteError("Invalid number value (infinite or not a number) in JSON write");
    beforeValue();
    // Shortest text that reads back as the same double; whole numbers lose their ".0".
    std::string text = nlohmann::json(value).dump();
    // "100.0" becomes "100", while "2.5" and "1e+300" stay as they are.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0)
        text.resize(text.size() - 2);
    out_.append(text);
}

void JsonWriter::boolean(bool value)
{
    beforeValue();
    out_.append(value ? "true" : "false");
}

void JsonWriter::null()
{
    beforeValue();
    out_.append("null");
}

// Recurses once per level of nesting, so the depth of the value bounds the stack it needs.
void JsonWriter::writeValue(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::object:
        beginObject();
        // nlohmann keeps object members in a std::map: byte order of UTF-8 is code-point order.
        for (const auto& [name, member] : value.items()) {
            key(name);
            writeValue(member);
        }
        endObject();
        break;
    case nlohmann::json::value_t::array:
        beginArray();
        for (const nlohmann::json& element : value)
            writeValue(element);
        endArray();
        break;
    case nlohmann::json::value_t::string:
        string(value.get_ref<const std::string&>());
        break;
    case nlohmann::json::value_t::boolean:
        boolean(value.get<bool>());
        break;
    case nlohmann::json::value_t::number_integer:
        integer(value.get<std::int64_t>());
        break;
    case nlohmann::json::value_t::number_unsigned:
        // Kept apart from signed integers because values above 9223372036854775807 do not fit
        // std::int64_t.
        unsignedInteger(value.get<std::uint64_t>());
        break;
    case nlohmann::json::value_t::number_float:
        number(value.get<double>());
        break;
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        null();
        break;
    case nlohmann::json::value_t::binary:
        throw JsonWriteError("binary values cannot be written as JSON");
    }
}

// Uses a writer of its own, so when writeValue() throws, the partial text is discarded with it.
std::string JsonWriter::write(const nlohmann::json& value, JsonWriteOptions options)
{
    JsonWriter writer(options);
    writer.writeValue(value);
    return writer.take();
}

} // namespace Platform
