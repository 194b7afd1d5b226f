#include "ZephCore/TransformEngine/BuiltinTransforms.h"

#include "Platform/JsonReader.h"
#include "Platform/JsonWriter.h"
#include "Platform/Unicode.h"
#include "ZephCore/TransformEngine/TextKindDetector.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>
#include <utility>

namespace ZephCore::detail {

namespace {

// A parsed document as a flat list of nodes in source order, so that numbers keep their source
// text and object members can be written in sorted key order without a tree of allocations.
// A container is followed by its members (a key node, then the value's nodes) or elements.
class JsonDocument {
public:
    enum class Type : std::uint8_t {
        object,
        array,
        key,
        string,
        number,
        integer,
        unsignedInteger,
        boolean,
        null
    };

    struct Node {
        Type type = Type::null;
        std::uint64_t first = 0; // container: index past its last node; text: arena offset; integer: value
        std::uint64_t second = 0; // text: length; boolean: value
    };

    std::vector<Node> nodes;
    std::string arena; // texts of keys, strings and numbers, back to back

    std::string_view textOf(const Node& node) const
    {
        return std::string_view(arena).substr(node.first, node.second);
    }
    std::size_t indexAfter(std::size_t index) const
    {
        const Node& node = nodes[index];
        return node.type == Type::object || node.type == Type::array ? node.first : index + 1;
    }
};

// nlohmann refuses a number its double cannot hold. Such numbers are read as their text: each is
// swapped for a 0 padded with spaces to its length (so positions in errors stay true), and the
// handler takes back its text by its place among the document's numbers.
struct HeldNumbers {
    std::string_view given;
    // The text given with the stand-ins.
    std::string text;
    // Number ordinal (from 0, in source order) and source text, by ordinal.
    std::vector<std::pair<std::size_t, std::string_view>> numbers;

    // What an error's `token`, read up to `end`, is in the text given; the token itself where it
    // is not the text's (nlohmann writes a control character in it as "<U+0001>").
    std::string_view givenToken(std::size_t end, std::string_view token) const
    {
        if (end > text.size() || token.size() > end
            || std::string_view(text).substr(end - token.size(), token.size()) != token)
            return token;
        return given.substr(end - token.size(), token.size());
    }
};

HeldNumbers heldNumbers(std::string_view text)
{
    HeldNumbers held { text, std::string(text), {} };
    const auto isDigit
        = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    const auto skipDigits = [&](std::size_t at) {
        while (isDigit(at))
            ++at;
        return at;
    };
    std::size_t ordinal = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                if (text[at] == '\\')
                    ++at;
            }
            ++at;
            continue;
        }
        if (text[at] != '-' && !isDigit(at)) {
            ++at;
            continue;
        }
        // A number as nlohmann's lexer takes it: sign, integer part, fraction, exponent.
        const std::size_t start = at;
        if (text[at] == '-')
            ++at;
        at = isDigit(at) && text[at] == '0' ? at + 1 : skipDigits(at);
        if (at < text.size() && text[at] == '.' && isDigit(at + 1))
            at = skipDigits(at + 1);
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            std::size_t exponent = at + 1;
            if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
                ++exponent;
            if (isDigit(exponent))
                at = skipDigits(exponent);
        }
        const std::string_view number = text.substr(start, at - start);
        double value = 0;
        if (std::from_chars(number.data(), number.data() + number.size(), value).ec
            == std::errc::result_out_of_range) {
            held.numbers.emplace_back(ordinal, number);
            held.text.replace(start, number.size(), "0" + std::string(number.size() - 1, ' '));
        }
        ++ordinal;
    }
    return held;
}

// SAX handler for nlohmann's parser. Refuses nesting beyond the reader's depth limit, so the
// recursive writer below never runs deep; fills `document` when one is given, with the numbers
// in `held` as their text.
class JsonEvents {
public:
    using Json = nlohmann::json;

    explicit JsonEvents(JsonDocument* document, const HeldNumbers* held = nullptr)
        : document_(document)
        , held_(held)
    {
    }

    const std::string& error() const { return error_; }
    // Did the parse stop at a number out of double's range?
    bool overflowed() const { return overflowed_; }

    bool null() { return leaf(JsonDocument::Type::null, 0, 0); }
    bool boolean(bool value) { return leaf(JsonDocument::Type::boolean, 0, value ? 1 : 0); }
    bool number_integer(Json::number_integer_t value)
    {
        if (const std::string_view text = heldNumber(); !text.empty())
            return textLeaf(JsonDocument::Type::number, text);
        return leaf(JsonDocument::Type::integer, static_cast<std::uint64_t>(value), 0);
    }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        if (const std::string_view text = heldNumber(); !text.empty())
            return textLeaf(JsonDocument::Type::number, text);
        return leaf(JsonDocument::Type::unsignedInteger, value, 0);
    }
    // The source text: nothing beyond double precision or 64-bit range is lost.
    bool number_float(Json::number_float_t, const Json::string_t& text)
    {
        const std::string_view held = heldNumber();
        return textLeaf(JsonDocument::Type::number, held.empty() ? std::string_view(text) : held);
    }
    bool string(Json::string_t& value) { return textLeaf(JsonDocument::Type::string, value); }
    bool binary(Json::binary_t&) { return false; }
    bool key(Json::string_t& value) { return textLeaf(JsonDocument::Type::key, value); }
    bool start_object(std::size_t) { return open(JsonDocument::Type::object); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonDocument::Type::array); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error)
    {
        // 406: "number overflow parsing '…'".
        overflowed_ = error.id == 406;
        error_ = Platform::jsonErrorMessage(error, token, held_ ? held_->givenToken(position, token) : token);
        return false;
    }

private:
    // The text of the number this event reports when it is held; empty when it is not.
    std::string_view heldNumber()
    {
        const std::size_t ordinal = numbers_++;
        if (!held_ || nextHeld_ >= held_->numbers.size() || held_->numbers[nextHeld_].first != ordinal)
            return {};
        return held_->numbers[nextHeld_++].second;
    }

    bool leaf(JsonDocument::Type type, std::uint64_t first, std::uint64_t second)
    {
        if (document_)
            document_->nodes.push_back({ type, first, second });
        return true;
    }
    bool textLeaf(JsonDocument::Type type, std::string_view text)
    {
        if (document_) {
            document_->nodes.push_back({ type, document_->arena.size(), text.size() });
            document_->arena.append(text);
        }
        return true;
    }
    bool open(JsonDocument::Type type)
    {
        if (openContainers_.size() >= Platform::defaultJsonDepthLimit) {
            error_ = "nesting is deeper than " + std::to_string(Platform::defaultJsonDepthLimit) + " levels";
            return false;
        }
        openContainers_.push_back(document_ ? document_->nodes.size() : 0);
        return leaf(type, 0, 0);
    }
    bool close()
    {
        if (document_)
            document_->nodes[openContainers_.back()].first = document_->nodes.size();
        openContainers_.pop_back();
        return true;
    }

    JsonDocument* document_;
    const HeldNumbers* held_;
    std::size_t numbers_ = 0;
    std::size_t nextHeld_ = 0;
    std::vector<std::size_t> openContainers_;
    std::string error_;
    bool overflowed_ = false;
};

// Parses strict JSON (a bare scalar allowed); false with `error` set on failure. Numbers past
// double's range are kept as their text.
bool parseJson(std::string_view text, JsonDocument* document, std::string* error = nullptr)
{
    JsonEvents events(document);
    bool parsed = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &events);
    HeldNumbers held;
    if (!parsed && events.overflowed()) {
        held = heldNumbers(text);
        if (document)
            *document = {};
        events = JsonEvents(document, &held);
        parsed = nlohmann::json::sax_parse(held.text.data(), held.text.data() + held.text.size(), &events);
    }
    if (!parsed && error)
        *error = events.error();
    return parsed;
}

// Stops as soon as the text passes `outputLimit`: pretty-printing nested arrays multiplies their
// size by their depth, so a small text could otherwise fill the memory first.
class JsonDocumentWriter {
public:
    JsonDocumentWriter(
        const JsonDocument& document, Platform::JsonWriteOptions options, std::size_t outputLimit)
        : document_(document)
        , writer_(options)
        , outputLimit_(outputLimit)
    {
    }

    std::string write()
    {
        writeValue(0);
        checkOutputLimit();
        return writer_.take();
    }

private:
    using Type = JsonDocument::Type;

    // Between two nodes the text grows by one node's text and at most a line of indentation per
    // level closed, so a check at each node keeps the overshoot small.
    void checkOutputLimit() const
    {
        if (writer_.text().size() > outputLimit_)
            throw TransformError::outputTooLarge(outputLimit_);
    }

    // Writes the value at `index`; returns the index after it.
    std::size_t writeValue(std::size_t index)
    {
        checkOutputLimit();
        const JsonDocument::Node& node = document_.nodes[index];
        switch (node.type) {
        case Type::object:
            writeObject(index);
            break;
        case Type::array:
            writer_.beginArray();
            for (std::size_t element = index + 1; element < node.first;)
                element = writeValue(element);
            writer_.endArray();
            break;
        case Type::key:
        case Type::string:
            writer_.string(document_.textOf(node));
            break;
        case Type::number:
            writer_.rawNumber(document_.textOf(node));
            break;
        case Type::integer:
            writer_.integer(static_cast<std::int64_t>(node.first));
            break;
        case Type::unsignedInteger:
            writer_.unsignedInteger(node.first);
            break;
        case Type::boolean:
            writer_.boolean(node.second != 0);
            break;
        case Type::null:
            writer_.null();
            break;
        }
        return document_.indexAfter(index);
    }

    std::string_view keyAt(std::size_t index) const { return document_.textOf(document_.nodes[index]); }

    // Members in code-point order of their keys (UTF-8 byte order is the same); of repeated
    // keys the last one stands, as a reader that assigns each member in turn keeps it.
    void writeObject(std::size_t index)
    {
        const std::size_t end = document_.nodes[index].first;
        std::vector<std::size_t> keys;
        bool ordered = true;
        for (std::size_t key = index + 1; key < end; key = document_.indexAfter(key + 1)) {
            ordered = ordered && (keys.empty() || keyAt(keys.back()) < keyAt(key));
            keys.push_back(key);
        }
        if (!ordered) {
            std::stable_sort(keys.begin(), keys.end(),
                [&](std::size_t lhs, std::size_t rhs) { return keyAt(lhs) < keyAt(rhs); });
            const auto last = std::unique(keys.rbegin(), keys.rend(),
                [&](std::size_t lhs, std::size_t rhs) { return keyAt(lhs) == keyAt(rhs); });
            keys.erase(keys.begin(), last.base());
        }
        writer_.beginObject();
        for (const std::size_t key : keys) {
            writer_.key(keyAt(key));
            writeValue(key + 1);
        }
        writer_.endObject();
    }

    const JsonDocument& document_;
    Platform::JsonWriter writer_;
    std::size_t outputLimit_;
};

// The text the JSON transforms read: trimmed, then without comments and trailing commas.
// Text that already parses has neither outside its strings, so it is used as it stands.
struct CleanedJson {
    std::string_view text;
    std::string storage;
};

bool cleanJson(std::string_view trimmed, CleanedJson& cleaned)
{
    cleaned.storage = TextKindDetector::stripTrailingJSONCommasForDetection(
        TextKindDetector::stripJSONCommentsForDetection(trimmed));
    cleaned.text = cleaned.storage;
    return Platform::isValidUtf8(cleaned.text);
}

TransformApplicability jsonVerdict(std::string_view text)
{
    const std::string_view trimmed = Platform::trimmedWhitespaceAndNewlines(text);
    if (trimmed.empty())
        return TransformApplicability::unavailable("Empty input.");
    if (!parseJson(trimmed, nullptr)) {
        CleanedJson cleaned;
        if (!cleanJson(trimmed, cleaned))
            return TransformApplicability::unavailable("Not valid UTF-8.");
        if (!parseJson(cleaned.text, nullptr))
            return TransformApplicability::unavailable("Not valid JSON.");
    }
    const char first = trimmed.front();
    return first == '{' || first == '[' ? TransformApplicability::primary()
                                        : TransformApplicability::likely();
}

// The writer indents by two spaces per level; each line's n leading spaces become n/2 times
// `indent` spaces. A negative indent counts as 0. The size is counted before any is allocated.
std::string reindented(std::string_view pretty, std::int64_t indent, std::size_t outputLimit)
{
    const std::size_t width = static_cast<std::size_t>(std::max<std::int64_t>(indent, 0));
    // Refuse an indent whose output could not be held, before allocating it.
    constexpr std::size_t largestResult = std::size_t { 1 } << 32;
    std::size_t size = 0;
    for (std::size_t start = 0; start <= pretty.size();) {
        const std::size_t end = std::min(pretty.find('\n', start), pretty.size());
        const std::size_t spaces = std::min(pretty.find_first_not_of(' ', start), end) - start;
        if (width != 0 && spaces / 2 > (largestResult - size) / width)
            throw TransformError::invalidInput("Indentation is too large.");
        size += spaces / 2 * width + (end - start - spaces) + 1;
        start = end + 1;
    }
    if (size > outputLimit)
        throw TransformError::outputTooLarge(outputLimit);
    std::string out;
    out.reserve(size);
    for (std::size_t start = 0; start <= pretty.size();) {
        const std::size_t end = std::min(pretty.find('\n', start), pretty.size());
        const std::size_t spaces = std::min(pretty.find_first_not_of(' ', start), end) - start;
        if (start != 0)
            out.push_back('\n');
        out.append(spaces / 2 * width, ' ');
        out.append(pretty.substr(start + spaces, end - start - spaces));
        start = end + 1;
    }
    return out;
}

// The JSON written with sorted keys and "/" unescaped, pretty with `indent` spaces per level or
// compact; a bare scalar comes back as cleaned.
std::string rewrittenJson(std::string_view text, bool pretty, std::int64_t indent, std::size_t outputLimit)
{
    const std::string_view trimmed = Platform::trimmedWhitespaceAndNewlines(text);
    JsonDocument document;
    CleanedJson cleaned { trimmed, {} };
    if (!parseJson(trimmed, &document)) {
        if (!cleanJson(trimmed, cleaned))
            throw TransformError::invalidInput("Input is not valid UTF-8.");
        document = {};
        std::string error;
        if (!parseJson(cleaned.text, &document, &error))
            throw TransformError::invalidInput("Invalid JSON: " + error);
    }
    const JsonDocument::Type root = document.nodes.front().type;
    if (root != JsonDocument::Type::object && root != JsonDocument::Type::array)
        return std::string(cleaned.text);
    std::string written
        = JsonDocumentWriter(document, { .pretty = pretty, .escapeSlashes = false }, outputLimit).write();
    return pretty && indent != 2 ? reindented(written, indent, outputLimit) : written;
}

// "json.beautify" (pretty, `jsonIndent` spaces per level) or "json.minify" (compact).
class JsonRewriteTransform final : public BuiltinTransform {
public:
    JsonRewriteTransform(std::string id, std::string displayName, bool pretty)
        : BuiltinTransform(std::move(id), std::move(displayName),
            { TextKind::json, TextKind::plain, TextKind::unknown }, TextKind::json)
        , pretty_(pretty)
    {
    }

    using BuiltinTransform::transform;

    TransformApplicability canApply(std::string_view text) const override { return jsonVerdict(text); }
    std::string transform(std::string_view text, const TransformOptions& options) const override
    {
        return rewrittenJson(text, pretty_, options.jsonIndent, options.outputLimit);
    }

private:
    bool pretty_;
};

} // namespace

TransformPointer makeJsonBeautifyTransform()
{
    return std::make_shared<JsonRewriteTransform>("json.beautify", "JSON Beautify", true);
}

TransformPointer makeJsonMinifyTransform()
{
    return std::make_shared<JsonRewriteTransform>("json.minify", "JSON Minify", false);
}

} // namespace ZephCore::detail
