#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Dates as one canonical text, year to second in UTC with a final "Z" (2024-03-05T14:07:00Z), so
// that text order is time order. Safe to call from several threads.
namespace KorvidKit::KorvidDate {

// The canonical form of a free-form date text, or none when no rule reads it.
std::optional<std::string> normalize(std::optional<std::string_view> text);
// A filter bound: the start of the named day, or with `endOfDay` its last second.
std::optional<std::string> boundaryISO(std::string_view text, bool endOfDay);

// Seconds since 1970 in the canonical form.
std::string canonical(std::int64_t secondsSinceEpoch);
// The current time in the canonical form.
std::string now();

} // namespace KorvidKit::KorvidDate
