#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace Platform {

// Literal search under canonical equivalence, on UTF-16 text: a hit is a range whose NFD form
// equals the query's NFD form, after full case folding when `caseSensitive` is off (é matches
// e + U+0301, ABC matches abc, ß matches SS). A hit starts and ends on grapheme-cluster
// boundaries of the text, so e does not match inside é. Calls `visit` with each hit's UTF-16
// location and length, left to right; the next search starts where a hit ends, so hits never
// overlap. An empty query finds nothing.
void visitCanonicalMatches(std::u16string_view text, std::u16string_view query, bool caseSensitive,
    const std::function<void(std::int64_t location, std::int64_t length)>& visit);

} // namespace Platform
