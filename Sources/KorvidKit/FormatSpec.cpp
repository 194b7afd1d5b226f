/*
 * Builds the model of a format specification from JSON and answers small questions about it.
 * FormatSpec::decode parses the document and passes each JSON object to the decode function for
 * its model type. Bodies may contain elements, cases and further bodies, so decodeBody and its
 * helpers call one another to the depth of the document. BodyRef makes this recursive model
 * possible by holding a shared, constant Body. Many strings are stored as written and interpreted
 * only when a method such as stopByte or a function such as charsetNamed is called.
 */
#include "KorvidKit/FormatSpec.h"

#include "KorvidKit/detail/Ascii.h"
#include "KorvidKit/detail/JsonDecoding.h"

#include <array>

namespace KorvidKit {

using detail::equalsIgnoringCase;
using detail::JsonValue;

namespace {

// Serves the lookups in both directions, so each kind and each name should appear once. The length
// is written out: when adding an entry, raise it too, or the code will not compile.
constexpr std::array<std::pair<FieldKind, std::string_view>, 8> fieldKindNames { {
    { FieldKind::uint, "uint" },
    { FieldKind::integer, "int" },
    { FieldKind::bits, "bits" },
    { FieldKind::enumeration, "enum" },
    { FieldKind::constant, "const" },
    { FieldKind::ascii, "ascii" },
    { FieldKind::string, "string" },
    { FieldKind::bytes, "bytes" },
} };

// One shared instance stands in for an absent body. As a function-local static it is created on
// first use, so it is ready even when other static objects need it during start-up.
const Body& emptyBody()
{
    static const Body empty;
    return empty;
}

} // namespace

// A kind that is not in the table reads as "bytes".
std::string_view rawValue(FieldKind kind)
{
    for (const auto& [candidate, name] : fieldKindNames) {
        if (candidate == kind)
            return name;
    }
    return "bytes";
}

// The match is exact, including case, and an unknown name gives no value, unlike the reverse
// lookup with its default.
std::optional<FieldKind> fieldKindFromRawValue(std::string_view raw)
{
    for (const auto& [kind, name] : fieldKindNames) {
        if (name == raw)
            return kind;
    }
    return std::nullopt;
}

// Ignores case and does not report unknown names: they read as Latin-1, which can turn any byte
// into text.
Charset charsetNamed(std::string_view name)
{
    if (equalsIgnoringCase(name, "utf8"))
        return Charset::utf8;
    if (equalsIgnoringCase(name, "utf16"))
        return Charset::utf16;
    if (equalsIgnoringCase(name, "utf16le"))
        return Charset::utf16le;
    if (equalsIgnoringCase(name, "utf16be"))
        return Charset::utf16be;
    return Charset::latin1;
}

// An export without a scope does not publish to the file.
bool ExportSpec::publishesToFile() const
{
    return scope && equalsIgnoringCase(*scope, "file");
}

// Any text other than "little" gives false, so callers treat unknown spellings just like "big".
bool isLittleEndian(std::string_view endian)
{
    return equalsIgnoringCase(endian, "little");
}

// Three spellings mean the same thing; any other text gives false.
bool includesWholeSegment(std::string_view includes)
{
    return equalsIgnoringCase(includes, "wholesegment") || equalsIgnoringCase(includes, "whole")
        || equalsIgnoringCase(includes, "identifier+size+body");
}

// Without a setting the answer is false, so records without children are not held back by default.
bool emitsOnlyRecordsWithChildren(const std::optional<std::string>& emit)
{
    return emit && equalsIgnoringCase(*emit, "withchildren");
}

// An absent base is not the current position.
bool FollowSpec::countsFromCurrent() const
{
    return base && equalsIgnoringCase(*base, "current");
}

// Accepts the word zeroByte, in that exact case, or a hexadecimal number with its prefix. Other
// texts, a bare prefix and numbers above 255 give no value.
std::optional<std::uint8_t> SequenceSpec::stopByte() const
{
    if (!stopWhen)
        return std::nullopt;
    if (*stopWhen == "zeroByte")
        return std::uint8_t { 0 };
    const std::string_view text = *stopWhen;
    if (!detail::hasHexPrefix(text) || text.size() == 2)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text.substr(2)) {
        const int digit = detail::hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        // Builds the number digit by digit: 0x1F goes from 1 to 1 * 16 + 15, which is 31.
        value = value * 16 + static_cast<unsigned>(digit);
        // Checking after each digit keeps the number small, so a long text cannot overflow it.
        // 0x100 stops at 256, while leading zeros as in 0x00FF do no harm.
        if (value > 0xFF)
            return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// Holds no body at all; reading through it yields the shared empty one.
BodyRef::BodyRef() = default;

// Moves the body into shared, constant storage, so copies of the handle are cheap and cannot
// change what others see.
BodyRef::BodyRef(Body body)
    : body_(std::make_shared<const Body>(std::move(body)))
{
}

// Works on a default-constructed handle too, so callers need no null check. The reference is valid
// as long as some handle keeps the body alive; the empty body lasts until the program ends.
const Body& BodyRef::operator*() const noexcept
{
    return body_ ? *body_ : emptyBody();
}

// Goes through operator*, so the pointer is never null.
const Body* BodyRef::operator->() const noexcept
{
    return &**this;
}

// Handles that share one body are equal at once, without walking it. Otherwise the contents are
// compared, which can descend through nested handles.
bool operator==(const BodyRef& lhs, const BodyRef& rhs)
{
    return lhs.body_ == rhs.body_ || *lhs == *rhs;
}

// Null means that the element holds some other kind of content. An element with an unset handle
// still returns a pointer, to the shared empty body.
const Body* BodyElement::control() const
{
    const BodyRef* body = std::get_if<BodyRef>(&content);
    return body ? &**body : nullptr;
}

// Points into the element itself, so it is valid only while the element exists and keeps this
// content. Null means that the element is not a skip.
const IntOrString* BodyElement::skip() const
{
    const Skip* skip = std::get_if<Skip>(&content);
    return skip ? &skip->length : nullptr;
}

// Decoding. Each function reads the keys of one model type from a JSON object.
namespace {

// Declared ahead because requiredBody and decodeElement need it, while its own definition uses
// both of them.
Body decodeBody(const JsonValue& json);

// Keeps an absent key apart from an empty array: the first gives no value, the second an empty
// vector. Elements keep their order from the document.
template <typename T, typename Decode>
std::optional<std::vector<T>> optionalArray(const JsonValue& object, std::string_view key, Decode decode)
{
    const std::optional<JsonValue> array = object.member(key);
    if (!array)
        return std::nullopt;
    std::vector<T> result;
    array->forEachElement([&](const JsonValue& element) { result.push_back(decode(element)); });
    return result;
}

std::optional<IntOrString> optionalIntOrString(const JsonValue& object, std::string_view key)
{
    if (const std::optional<JsonValue> value = object.member(key))
        return value->integerOrString();
    return std::nullopt;
}

ExportSpec decodeExport(const JsonValue& json)
{
    return ExportSpec {
        .bindAs = json.optionalString("as"),
        .scope = json.optionalString("scope"),
        .when = json.optionalString("when"),
    };
}

// Reads keys without checking that they suit the kind, and keeps the kind as plain text, so
// unknown names also get through.
Field decodeField(const JsonValue& json)
{
    Field field {
        .name = json.optionalString("name"),
        .kind = json.optionalString("kind"),
        .size = json.optionalInteger("size"),
        .width = json.optionalInteger("width"),
        .bits = json.optionalInteger("bits"),
        .length = optionalIntOrString(json, "length"),
        .encoding = json.optionalString("encoding"),
        .endian = json.optionalString("endian"),
        .equals = json.optionalString("equals"),
        .until = json.optionalString("until"),
        .charset = json.optionalString("charset"),
        .map = std::nullopt,
        .present = json.optionalString("present"),
        .subspec = json.optionalString("subspec"),
        .value = json.optionalString("value"),
        .exportSpec = std::nullopt,
        .description = json.optionalString("description"),
    };
    if (const std::optional<JsonValue> map = json.member("map")) {
        // Created before the loop, so that an empty JSON object still gives a map, only without
        // entries.
        field.map.emplace();
        map->forEachMember(
            [&](const std::string& key, const JsonValue& label) { (*field.map)[key] = label.string(); });
    }
    if (const std::optional<JsonValue> exported = json.member("export"))
        field.exportSpec = decodeExport(*exported);
    return field;
}

std::optional<std::vector<Field>> optionalFields(const JsonValue& object, std::string_view key)
{
    return optionalArray<Field>(object, key, decodeField);
}

// For places where the body must be given; the result owns the decoded body.
BodyRef requiredBody(const JsonValue& object, std::string_view key)
{
    return BodyRef(decodeBody(object.required(key)));
}

// The keys present decide what the element is, tested in the order region, skip, kind. An object
// with both "region" and "kind" is therefore a region, and its "kind" is not read. An object with
// none of the three is decoded as a body. The "when" condition applies to all four forms and is
// read first.
BodyElement decodeElement(const JsonValue& json)
{
    std::optional<std::string> when = json.optionalString("when");
    if (const std::optional<JsonValue> region = json.member("region")) {
        RegionSpec spec { .length = region->required("length").integerOrString(),
            .body = requiredBody(*region, "body") };
        return BodyElement { .content = std::move(spec), .when = std::move(when) };
    }
    if (const std::optional<JsonValue> skip = json.member("skip"))
        return BodyElement { .content = BodyElement::Skip { skip->integerOrString() },
            .when = std::move(when) };
    if (json.has("kind"))
        return BodyElement { .content = decodeField(json), .when = std::move(when) };
    // The body is read from the element's own object, not from a nested one, so its keys stand
    // next to "when".
    return BodyElement { .content = BodyRef(decodeBody(json)), .when = std::move(when) };
}

// Reads each construct independently and does not insist that only one is present, so a body may
// carry, for example, both fields and a sequence. Parts with required keys of their own start
// without a value and are filled in below only when their key exists.
Body decodeBody(const JsonValue& json)
{
    Body body {
        .fields = optionalFields(json, "fields"),
        .sequence = std::nullopt,
        .switchField = json.optionalString("switch"),
        .cases = std::nullopt,
        .defaultBody = std::nullopt,
        .ref = json.optionalString("ref"),
        .elements = optionalArray<BodyElement>(json, "elements", decodeElement),
        .stride = std::nullopt,
        .scan = std::nullopt,
        .follow = std::nullopt,
    };
    if (const std::optional<JsonValue> sequence = json.member("sequence")) {
        body.sequence = SequenceSpec {
            .ref = sequence->required("ref").string(),
            .until = sequence->optionalString("until"),
            .stopWhen = sequence->optionalString("stopWhen"),
            .bound = optionalIntOrString(*sequence, "bound"),
        };
    }
    if (const std::optional<JsonValue> cases = json.member("cases")) {
        body.cases.emplace();
        // Each case is a complete body, decoded by a recursive call and stored under the JSON key
        // as text. Numeric-looking keys are not converted here.
        cases->forEachMember([&](const std::string& key, const JsonValue& caseBody) {
            (*body.cases)[key] = decodeBody(caseBody);
        });
    }
    // Wrapped in a BodyRef because a Body cannot directly contain another Body.
    if (const std::optional<JsonValue> defaultBody = json.member("default"))
        body.defaultBody = BodyRef(decodeBody(*defaultBody));
    if (const std::optional<JsonValue> stride = json.member("stride")) {
        body.stride = StrideSpec {
            .sync = stride->optionalString("sync"),
            .size = stride->required("size").integer(),
            .of = requiredBody(*stride, "of"),
            .emit = stride->optionalString("emit"),
        };
    }
    if (const std::optional<JsonValue> scan = json.member("scan")) {
        body.scan = ScanSpec {
            .find = scan->required("find").string(),
            .of = requiredBody(*scan, "of"),
            .from = optionalIntOrString(*scan, "from"),
            .emit = scan->optionalString("emit"),
        };
    }
    if (const std::optional<JsonValue> follow = json.member("follow")) {
        body.follow = FollowSpec {
            .offset = follow->required("offset").integerOrString(),
            .length = optionalIntOrString(*follow, "length"),
            .base = follow->optionalString("base"),
            .of = requiredBody(*follow, "of"),
        };
    }
    return body;
}

SizeEscape decodeSizeEscape(const JsonValue& json)
{
    return SizeEscape {
        .when = json.required("when").string(),
        .use = json.required("use").string(),
        .kind = json.optionalString("kind"),
        .size = json.optionalInteger("size"),
        .includes = json.optionalString("includes"),
    };
}

// A segment may lack any of these parts, but a size that is present must name both its field and
// what it includes.
Segment decodeSegment(const JsonValue& json)
{
    Segment segment {
        .description = json.optionalString("description"),
        .identifier = json.optionalString("identifier"),
        .header = optionalFields(json, "header"),
        .size = std::nullopt,
        .body = std::nullopt,
        .endian = json.optionalString("endian"),
        .requirements
        = optionalArray<std::string>(json, "requires", [](const JsonValue& name) { return name.string(); }),
    };
    if (const std::optional<JsonValue> size = json.member("size")) {
        segment.size = SizeSpec {
            .field = size->required("field").string(),
            .includes = size->required("includes").string(),
            .escape = optionalArray<SizeEscape>(*size, "escape", decodeSizeEscape),
            .adjust = size->optionalInteger("adjust"),
        };
    }
    if (const std::optional<JsonValue> body = json.member("body"))
        segment.body = decodeBody(*body);
    return segment;
}

// Alternatives under "anyOf" are full detect rules themselves, so they may be nested to any depth.
Detect decodeDetect(const JsonValue& json)
{
    return Detect {
        .at = json.optionalInteger("at"),
        .fromEnd = json.optionalInteger("fromEnd"),
        .equals = json.optionalString("equals"),
        .mask = json.optionalString("mask"),
        .anyOf = optionalArray<Detect>(json, "anyOf", decodeDetect),
    };
}

} // namespace

// Reads "format", "root" and "segments" as required keys and the others as optional. The document
// name goes to both the parser and the JSON wrapper.
FormatSpec FormatSpec::decode(std::string_view jsonText)
{
    constexpr std::string_view documentName = "format spec";
    const nlohmann::json document = detail::readJsonDocument(jsonText, documentName);
    const JsonValue json(document, "", documentName);
    FormatSpec spec {
        .format = json.required("format").string(),
        .description = json.optionalString("description"),
        .endian = json.optionalString("endian"),
        .detect = std::nullopt,
        .envelope = optionalArray<EnvelopeStep>(json, "envelope",
            [](const JsonValue& step) { return EnvelopeStep { step.required("type").string() }; }),
        .root = decodeBody(json.required("root")),
        .segments = {},
    };
    if (const std::optional<JsonValue> detect = json.member("detect"))
        spec.detect = decodeDetect(*detect);
    // Segments are stored under their JSON names and decoded separately. References between them
    // stay plain names at this stage and are not checked here.
    json.required("segments").forEachMember([&](const std::string& name, const JsonValue& segment) {
        spec.segments.emplace(name, decodeSegment(segment));
    });
    return spec;
}

// Views the bytes as text without copying, so they only need to stay valid during the call.
FormatSpec FormatSpec::decode(std::span<const std::uint8_t> jsonBytes)
{
    return decode(std::string_view(reinterpret_cast<const char*>(jsonBytes.data()), jsonBytes.size()));
}

} // namespace KorvidKit
