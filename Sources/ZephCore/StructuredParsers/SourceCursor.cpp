#include "ZephCore/StructuredParsers/SourceCursor.h"

#include "Platform/Unicode.h"

namespace ZephCore::detail {

std::int64_t appendSanitized(std::string& out, std::string_view utf8)
{
    std::int64_t units = 0;
    bool malformed = false;
    std::size_t index = 0;
    while (index < utf8.size()) {
        if (static_cast<unsigned char>(utf8[index]) < 0x80) {
            ++index;
            ++units;
            continue;
        }
        const std::size_t start = index;
        const char32_t scalar = Platform::nextScalar(utf8, index);
        units += scalar >= 0x10000 ? 2 : 1;
        // A real U+FFFD is the three bytes EF BF BD; anything else that decoded to it was malformed.
        if (scalar == 0xFFFD && (index - start != 3 || static_cast<unsigned char>(utf8[start]) != 0xEF))
            malformed = true;
    }
    if (!malformed) {
        out.append(utf8);
        return units;
    }
    index = 0;
    while (index < utf8.size())
        Platform::appendUtf8(out, Platform::nextScalar(utf8, index));
    return units;
}

char32_t SourceCursor::nextScalar()
{
    const char32_t scalar = Platform::nextScalar(text_, offset_);
    units_ += scalar >= 0x10000 ? 2 : 1;
    return scalar;
}

void SourceCursor::moveTo(std::size_t offset)
{
    // A malformed sequence never runs across an ASCII byte, so counting this stretch alone
    // gives the same units as counting the whole text.
    units_ += Platform::utf16Length(text_.substr(offset_, offset - offset_));
    offset_ = offset;
}

void SourceCursor::appendUpTo(std::string& out, std::size_t offset)
{
    units_ += appendSanitized(out, text_.substr(offset_, offset - offset_));
    offset_ = offset;
}

void SourceCursor::skipPast(std::string_view terminator)
{
    const std::size_t found = text_.find(terminator, offset_);
    if (found == std::string_view::npos)
        moveTo(text_.size());
    else
        moveTo(found + terminator.size());
}

} // namespace ZephCore::detail
