#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace ZephCore::detail {

// Deepest nesting the structured parsers accept. Deeper input is refused, so neither parsing
// nor copying or destroying a tree can exhaust the stack.
constexpr int maxNestingDepth = 512;
constexpr std::string_view nestingTooDeepMessage = "Nesting deeper than 512 levels";

// Appends UTF-8 text with each malformed sequence replaced by U+FFFD; returns the length of
// what was appended in UTF-16 code units.
std::int64_t appendSanitized(std::string& out, std::string_view utf8);

// A failure inside a parser; it unwinds to the entry point, which returns it as the error value.
struct SourceFailure {
    std::string message;
    std::int64_t location = 0;
};

// A read position in UTF-8 text that counts UTF-16 code units as it moves, so every location
// leaves the parser without a second pass over the text.
class SourceCursor {
public:
    explicit SourceCursor(std::string_view text)
        : text_(text)
    {
    }

    bool atEnd() const { return offset_ >= text_.size(); }
    // Is the next byte `c`? False at the end.
    bool at(char c) const { return offset_ < text_.size() && text_[offset_] == c; }
    bool atLiteral(std::string_view literal) const { return text_.substr(offset_).starts_with(literal); }
    // The next byte; only when not at the end.
    char peek() const { return text_[offset_]; }

    std::string_view text() const { return text_; }
    std::size_t offset() const { return offset_; }
    // Where the cursor stands, in UTF-16 code units.
    std::int64_t location() const { return units_; }

    // Steps over `count` ASCII bytes.
    void skipAscii(std::size_t count = 1)
    {
        offset_ += count;
        units_ += static_cast<std::int64_t>(count);
    }
    // Steps over one scalar; malformed bytes read as U+FFFD.
    char32_t nextScalar();
    // Moves forward to `offset`, which lies next to an ASCII byte or at the end of the text.
    void moveTo(std::size_t offset);
    // Appends the text up to `offset` (as moveTo) to `out` and moves there.
    void appendUpTo(std::string& out, std::size_t offset);
    // Moves just past the next `terminator`, or to the end when none follows.
    void skipPast(std::string_view terminator);
    // At `opener`: steps over it, then past the next `terminator` after it. So "<!-->" opens a
    // comment and does not close it.
    void skipSection(std::string_view opener, std::string_view terminator)
    {
        skipAscii(opener.size());
        skipPast(terminator);
    }

    [[noreturn]] void fail(std::string message) const { throw SourceFailure { std::move(message), units_ }; }
    [[noreturn]] void failAt(std::string message, std::int64_t location) const
    {
        throw SourceFailure { std::move(message), location };
    }

private:
    std::string_view text_;
    std::size_t offset_ = 0;
    std::int64_t units_ = 0;
};

} // namespace ZephCore::detail
