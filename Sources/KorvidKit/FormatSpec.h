#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The model of the format-spec JSON language. Optional members are absent when their key is
// missing or null; keyword texts are kept as written and read through the helpers below, which
// apply each keyword's own case rule.
namespace KorvidKit {

// An integer, or a text such as a length token: "remainder", "from:<field>", "expr:<expression>".
using IntOrString = std::variant<std::int64_t, std::string>;

struct ExportSpec {
    std::optional<std::string> bindAs {}; // "as"
    std::optional<std::string> scope {};
    std::optional<std::string> when {};

    // "file" in any case; anything else publishes to the stream scope.
    bool publishesToFile() const;

    bool operator==(const ExportSpec&) const = default;
};

// "int", "enum" and "const" are C++ keywords, hence integer, enumeration and constant.
enum class FieldKind { uint, integer, bits, enumeration, constant, ascii, string, bytes };

std::string_view rawValue(FieldKind kind);
// Exactly one of the eight kind words, case-sensitively.
std::optional<FieldKind> fieldKindFromRawValue(std::string_view raw);

// Text encodings of "string" fields; every unknown name reads as ISO 8859-1.
enum class Charset { latin1, utf8, utf16, utf16le, utf16be };

// Compared ignoring case; a "from:<field>" charset is resolved by the interpreter first.
Charset charsetNamed(std::string_view name);

struct Field {
    std::optional<std::string> name {};
    std::optional<std::string> kind {};
    std::optional<std::int64_t> size {};
    std::optional<std::int64_t> width {};
    std::optional<std::int64_t> bits {};
    std::optional<IntOrString> length {};
    std::optional<std::string> encoding {};
    std::optional<std::string> endian {};
    std::optional<std::string> equals {};
    std::optional<std::string> until {};
    std::optional<std::string> charset {};
    std::optional<std::map<std::string, std::string>> map {};
    std::optional<std::string> present {};
    std::optional<std::string> subspec {};
    std::optional<std::string> value {};
    std::optional<ExportSpec> exportSpec {}; // "export"
    std::optional<std::string> description {};

    std::string effectiveName() const { return name.value_or("(field)"); }
    std::string effectiveKind() const { return kind.value_or("bytes"); }
    bool isSyncsafe() const { return encoding == "syncsafe"; }
    bool isNullTerminated() const { return until == "null"; }

    bool operator==(const Field&) const = default;
};

struct Body;

// Bodies nest, so a body reaches the bodies inside it through this shared, immutable handle.
// It always holds a body (an empty one by default) and compares by value.
class BodyRef {
public:
    BodyRef();
    BodyRef(Body body);

    const Body& operator*() const noexcept;
    const Body* operator->() const noexcept;

    friend bool operator==(const BodyRef& lhs, const BodyRef& rhs);

private:
    std::shared_ptr<const Body> body_ {};
};

struct RegionSpec {
    IntOrString length {};
    BodyRef body {};

    bool operator==(const RegionSpec&) const = default;
};

struct SequenceSpec {
    std::string ref {};
    std::optional<std::string> until {};
    std::optional<std::string> stopWhen {};
    std::optional<IntOrString> bound {};

    // Exactly "fileEnd"; anything else means the enclosing region.
    bool runsToFileEnd() const { return until == "fileEnd"; }
    // "zeroByte", or "0x"/"0X" and a hexadecimal value up to 0xFF; anything else sets none.
    std::optional<std::uint8_t> stopByte() const;

    bool operator==(const SequenceSpec&) const = default;
};

// "withChildren" in any case; anything else keeps every record.
bool emitsOnlyRecordsWithChildren(const std::optional<std::string>& emit);

struct StrideSpec {
    std::optional<std::string> sync {};
    std::int64_t size = 0;
    BodyRef of {};
    std::optional<std::string> emit {};

    bool operator==(const StrideSpec&) const = default;
};

struct ScanSpec {
    std::string find {};
    BodyRef of {};
    std::optional<IntOrString> from {};
    std::optional<std::string> emit {};

    bool operator==(const ScanSpec&) const = default;
};

struct FollowSpec {
    IntOrString offset {};
    std::optional<IntOrString> length {};
    std::optional<std::string> base {};
    BodyRef of {};

    // "current" in any case; anything else counts from the start of the input.
    bool countsFromCurrent() const;

    bool operator==(const FollowSpec&) const = default;
};

// One entry of "elements": a field, a nested construct, a region or a skip.
struct BodyElement {
    struct Skip {
        IntOrString length {};
        bool operator==(const Skip&) const = default;
    };
    using Content = std::variant<Field, BodyRef, RegionSpec, Skip>;

    Content content {};
    std::optional<std::string> when {};

    const Field* field() const { return std::get_if<Field>(&content); }
    const Body* control() const;
    const RegionSpec* region() const { return std::get_if<RegionSpec>(&content); }
    const IntOrString* skip() const;

    bool operator==(const BodyElement&) const = default;
};

// One parsing construct. All keys are kept; when several are present the interpreter runs the
// first of: elements, fields, ref, switch, sequence, stride, scan, follow.
struct Body {
    std::optional<std::vector<Field>> fields {};
    std::optional<SequenceSpec> sequence {};
    std::optional<std::string> switchField {}; // "switch"
    std::optional<std::map<std::string, BodyRef>> cases {};
    std::optional<BodyRef> defaultBody {}; // "default"
    std::optional<std::string> ref {};
    std::optional<std::vector<BodyElement>> elements {};
    std::optional<StrideSpec> stride {};
    std::optional<ScanSpec> scan {};
    std::optional<FollowSpec> follow {};

    bool operator==(const Body&) const = default;
};

// "wholeSegment", "whole" or "identifier+size+body" in any case count from the segment's first
// byte; anything else ("bodyOnly") from the end of the header.
bool includesWholeSegment(std::string_view includes);

struct SizeEscape {
    std::string when {};
    std::string use {};
    std::optional<std::string> kind {};
    std::optional<std::int64_t> size {};
    std::optional<std::string> includes {};

    // Exactly "toEndOfParent"; any other text names the extended size field.
    bool extendsToEndOfParent() const { return use == "toEndOfParent"; }
    std::int64_t width() const { return size.value_or(8); }

    bool operator==(const SizeEscape&) const = default;
};

struct SizeSpec {
    std::string field {};
    std::string includes {};
    std::optional<std::vector<SizeEscape>> escape {};
    std::optional<std::int64_t> adjust {};

    bool operator==(const SizeSpec&) const = default;
};

struct Segment {
    std::optional<std::string> description {};
    std::optional<std::string> identifier {};
    std::optional<std::vector<Field>> header {};
    std::optional<SizeSpec> size {};
    std::optional<Body> body {};
    std::optional<std::string> endian {};
    std::optional<std::vector<std::string>> requirements {}; // "requires"; documentation only

    bool operator==(const Segment&) const = default;
};

struct Detect {
    std::optional<std::int64_t> at {};
    std::optional<std::int64_t> fromEnd {};
    std::optional<std::string> equals {};
    std::optional<std::string> mask {};
    std::optional<std::vector<Detect>> anyOf {}; // when present, the other keys are not used

    bool operator==(const Detect&) const = default;
};

struct EnvelopeStep {
    std::string type {}; // "base64" or "hex" in any case; others are skipped

    bool operator==(const EnvelopeStep&) const = default;
};

// "little" in any case; anything else is big-endian.
bool isLittleEndian(std::string_view endian);

struct FormatSpec {
    std::string format {};
    std::optional<std::string> description {};
    std::optional<std::string> endian {};
    std::optional<Detect> detect {};
    std::optional<std::vector<EnvelopeStep>> envelope {};
    Body root {};
    std::map<std::string, Segment> segments {};

    bool defaultBigEndian() const { return !endian || !isLittleEndian(*endian); }
    // A field's or segment's own "endian", else the spec's, else big-endian.
    bool bigEndian(const std::optional<std::string>& ownEndian) const
    {
        return ownEndian ? !isLittleEndian(*ownEndian) : defaultBigEndian();
    }

    // Strict decoding of a spec document. Keys of no meaning here are ignored; a document that
    // is not JSON, lacks a required key or holds a wrongly typed value is a ParseError naming
    // the key (offset: the JSON error's byte, or 0 for a key).
    static FormatSpec decode(std::string_view jsonText);
    static FormatSpec decode(std::span<const std::uint8_t> jsonBytes);

    bool operator==(const FormatSpec&) const = default;
};

} // namespace KorvidKit
