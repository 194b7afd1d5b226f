#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

enum class AsciiSuppressionMode { exact, prefix, suffix, contains };

// A word pattern: "*tmp*" contains, "lib*" prefix, "*.dll" suffix, anything else exact.
struct AsciiSuppression {
    AsciiSuppressionMode mode = AsciiSuppressionMode::exact;
    std::string target; // upper-cased

    // Upper-cases the pattern; no value for an empty one. "*" alone matches every word.
    static std::optional<AsciiSuppression> parse(std::string_view pattern);
    // `candidate` as given; callers pass it upper-cased.
    bool matches(std::string_view candidate) const;

    bool operator==(const AsciiSuppression&) const = default;
};

// What the extractor reports and how it vets strings; AsciiExtractOptions{} is the default.
struct AsciiExtractOptions {
    std::int64_t minLen = 6; // characters, counted after suppression
    std::int64_t alphaRatio = 80; // percent of letters, digits, space, LF, CR, "," and "."; below 1: off
    bool utf8 = true; // printable UTF-8 multi-byte characters count as printable
    bool utf16 = false; // also look for NUL-terminated UTF-16LE strings
    bool showOffset = false; // read by callers, for formatResults
    std::vector<std::string> search; // keep only strings holding a term (any case); empty: all
    std::vector<AsciiSuppression> suppress; // words matching any pattern are removed
    std::string ignoreChars; // ASCII characters that count as non-printable

    // Comma-separated pieces, trimmed of spaces and tabs, empty pieces dropped.
    static std::vector<std::string> parseList(std::string_view text);
    static std::vector<AsciiSuppression> parseSuppressList(std::string_view text);

    bool operator==(const AsciiExtractOptions&) const = default;
};

struct AsciiExtractResult {
    std::int64_t offset = 0; // byte offset of the string's first byte
    std::string text; // after suppression
    bool hasUTF16 = false; // part of it came from a UTF-16LE run

    bool operator==(const AsciiExtractResult&) const = default;
};

// Finds the readable strings in a byte buffer, in buffer order. Reads the buffer in place.
class AsciiExtractor {
public:
    static std::vector<AsciiExtractResult> extract(
        std::span<const std::uint8_t> bytes, const AsciiExtractOptions& options);
    // Over the text's UTF-8 bytes.
    static std::vector<AsciiExtractResult> extract(std::string_view text, const AsciiExtractOptions& options);

    // One line per result ("%08X: " before it with `showOffset`), each ending in LF; empty for none.
    static std::string formatResults(const std::vector<AsciiExtractResult>& results, bool showOffset);
};

} // namespace ZephCore
