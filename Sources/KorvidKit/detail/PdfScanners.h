#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Hand-written scanners over a PDF's raw text (one Latin-1 character per byte). Each gives exactly
// the matches of the regular expression named beside it under ICU's rules (`\s` is White_Space,
// `\d` an ASCII digit within Latin-1), with greedy quantifiers decided by the next character, so
// every scan is one forward pass with no backtracking.
namespace KorvidKit::detail {

constexpr bool isPdfDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Tab, line feed, vertical tab, form feed, carriage return, space, U+0085 and U+00A0.
constexpr bool isPdfWhiteSpace(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20 || byte == 0x85 || byte == 0xA0;
}

// The ten delimiter characters of the dictionary scanner.
constexpr bool isPdfDelimiter(char c)
{
    return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos;
}

// An object number and generation as they are written (digits, leading zeros kept).
struct ObjectKey {
    std::string_view number;
    std::string_view generation;

    bool operator==(const ObjectKey&) const = default;
};

// Keys order as their texts do.
struct ObjectKeyLess {
    bool operator()(const ObjectKey& lhs, const ObjectKey& rhs) const
    {
        return std::pair(lhs.number, lhs.generation) < std::pair(rhs.number, rhs.generation);
    }
};

template <typename Value> using ObjectKeyMap = std::map<ObjectKey, Value, ObjectKeyLess>;

// One match of "\d+\s+\d+\s+obj".
struct ObjectHeader {
    std::size_t start = 0; // first digit of the number
    ObjectKey key;
    std::size_t end = 0; // just past "obj"
};

// Group 1 of the first match of "%PDF-(\d+\.\d+)".
std::optional<std::string_view> headerVersion(std::string_view text);

// The first match of "\d+\s+\d+\s+obj" starting at or after `from`.
std::optional<ObjectHeader> nextObjectHeader(std::string_view text, std::size_t from);

// The number of non-overlapping matches of "\d+\s+\d+\s+obj".
std::size_t countObjectHeaders(std::string_view text);

// For each wanted object that has one, the end of the first match of "(?<![0-9])N\s+G\s+obj" with
// its number N and generation G as they are written; one pass over the text for all of them.
ObjectKeyMap<std::size_t> firstHeaderEnds(std::string_view text, const std::vector<ObjectKey>& wanted);

// One match of "\d+\s+\d+\s+obj([\s\S]*?)endobj": the header and the body (group 1).
struct CompleteObject {
    ObjectHeader header;
    std::string_view body;
    std::size_t end = 0; // just past "endobj"
};

// The first match at or after `from`.
std::optional<CompleteObject> nextCompleteObject(std::string_view text, std::size_t from);

// The groups of the last match of "/Info\s+(\d+)\s+(\d+)\s+R".
std::optional<ObjectKey> lastInfoReference(std::string_view text);

// Whether "/Encrypt\s+\d+\s+\d+\s+R" matches anywhere.
bool hasEncryptReference(std::string_view text);

// Whether "/Type\s*/Metadata" matches anywhere.
bool hasMetadataType(std::string_view text);

// Whether the whole value matches "^\d+\s+\d+\s+R$" ("$" also before one final line terminator).
bool isReferenceValue(std::string_view value);

} // namespace KorvidKit::detail
