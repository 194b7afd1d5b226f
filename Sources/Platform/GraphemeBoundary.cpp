/*
 * Finds a place near a UTF-16 position where text can be split without cutting a grapheme cluster.
 * Positions at or past the ends are clamped, and simple characters are settled by a direct
 * comparison. Otherwise ICU's character rules run over a window around the position, and offsets
 * found there are shifted back to the whole text.
 */
#include "Platform/GraphemeBoundary.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace Platform {

std::int64_t graphemeBoundaryNear(std::u16string_view utf16, std::int64_t position, std::int64_t reach)
{
    const auto size = static_cast<std::int64_t>(utf16.size());
    if (position <= 0 || position >= size)
        return std::clamp<std::int64_t>(position, 0, size);
    const auto at = [&](std::int64_t index) { return utf16[static_cast<std::size_t>(index)]; };
    // Between two units below U+0300 only CR LF holds together: most texts need no break rules.
    if (at(position - 1) < 0x300 && at(position) < 0x300
        && !(at(position - 1) == u'\r' && at(position) == u'\n'))
        return position;
    UErrorCode status = U_ZERO_ERROR;
    // Built once per thread and reused, since loading the rules is costly and an iterator holds a
    // current position that threads must not share.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!iterator || U_FAILURE(status))
        throw std::runtime_error("grapheme break rules are unavailable");
    // With position 100, reach 32 and size 110 the window is 68 to 110, and the position becomes
    // 32 within it.
    const std::int64_t windowStart = std::max<std::int64_t>(0, position - reach);
    const std::int64_t windowEnd = std::min(size, position + reach);
    UText text = UTEXT_INITIALIZER;
    utext_openUChars(&text, utf16.data() + windowStart, windowEnd - windowStart, &status);
    if (U_FAILURE(status))
        throw std::runtime_error("text could not be opened for grapheme breaking");
    // The iterator refers to the caller's characters without copying them, so each call must set
    // its text before asking for boundaries.
    iterator->setText(&text, status);
    const auto local = static_cast<std::int32_t>(position - windowStart);
    std::int64_t found = -1;
    // The window's own ends count as boundaries to the rules; only the text's ends are real ones.
    if (iterator->isBoundary(local)) {
        found = position;
    } else if (const std::int32_t after = iterator->current();
               after != icu::BreakIterator::DONE && (windowStart + after < windowEnd || windowEnd == size)) {
        // isBoundary() has moved the iterator to the next boundary: in the window from 68, an
        // offset of 34 means position 102.
        found = windowStart + after;
    } else if (const std::int32_t before = iterator->preceding(local);
               before != icu::BreakIterator::DONE && (before > 0 || windowStart == 0)) {
        found = windowStart + before;
    }
    utext_close(&text);
    return found;
}

} // namespace Platform
