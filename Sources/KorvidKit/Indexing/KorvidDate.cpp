/*
 * Turns date texts in several notations into one UTC form, such as 2024-03-05T10:00:00Z. normalize
 * tries a strict internet date-time parser, then a list of ICU formats; both give seconds since
 * 1970, which canonical splits into a date and a time of day and prints. boundaryISO builds on the
 * same steps to give the start or end of a range, where an end can move to the last second of its
 * day. The ICU formats are built once and shared behind a mutex.
 */
#include "KorvidKit/Indexing/KorvidDate.h"

#include "Platform/Unicode.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace KorvidKit::KorvidDate {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, so the leap day falls at the end of a year and month lengths
    // follow one formula. January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative years are
    // shifted by 399 to round down: year -1 gives era -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // March becomes month 0 and February month 11. Adding -3u wraps around in unsigned arithmetic
    // and so subtracts 3.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3u : 9u)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 the year is 1969, era
    // 4, year of era 369, day of year 306 and day of era 135080; 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of daysFromCivil, with the same March-based years and 400-year eras.
Civil civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days passed so far, so that a plain division by 365 gives the year. The
    // last term keeps day 146096, the final leap day of an era, in year 399 instead of 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // Months 1 and 2 were counted with the previous March-based year, so the calendar year is one
    // higher.
    return { static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

bool isLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table.
unsigned daysInMonth(std::int64_t year, unsigned month)
{
    static constexpr std::array<unsigned, 12> lengths { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// Reads exactly `count` ASCII digits at `index`.
bool readDigits(std::string_view text, std::size_t& index, std::size_t count, unsigned& value)
{
    if (index + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[index + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // The index moves only when all digits were read; signs and spaces count as failures.
    index += count;
    return true;
}

bool expect(std::string_view text, std::size_t& index, char c)
{
    if (index >= text.size() || text[index] != c)
        return false;
    ++index;
    return true;
}

// The internet date-time form: date, "T", time to the second, and "Z" or a numeric offset
// (with or without its colon); no fraction.
std::optional<std::int64_t> readInternetDateTime(std::string_view text)
{
    std::size_t i = 0;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, i, 4, year) || !expect(text, i, '-') || !readDigits(text, i, 2, month)
        || !expect(text, i, '-') || !readDigits(text, i, 2, day) || !expect(text, i, 'T')
        || !readDigits(text, i, 2, hour) || !expect(text, i, ':') || !readDigits(text, i, 2, minute)
        || !expect(text, i, ':') || !readDigits(text, i, 2, second))
        return std::nullopt;
    // The order matters: the month is checked before daysInMonth uses it. A leap second, written
    // as 60, is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;
    std::int64_t offset = 0;
    if (i < text.size() && (text[i] == 'Z' || text[i] == 'z')) {
        ++i;
    } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        const bool negative = text[i] == '-';
        ++i;
        unsigned offsetHours = 0, offsetMinutes = 0;
        if (!readDigits(text, i, 2, offsetHours))
            return std::nullopt;
        if (i < text.size() && text[i] == ':')
            ++i;
        if (!readDigits(text, i, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // The cast comes before the sign, since negating the unsigned sum would wrap around.
        offset = static_cast<std::int64_t>(offsetHours * 3600 + offsetMinutes * 60) * (negative ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // Trailing text makes the whole reading fail, which also rules out a fraction after the
    // seconds.
    if (i != text.size())
        return std::nullopt;
    // Local time minus its offset is UTC: 2024-01-01T00:30:00+01:00 becomes 2023-12-31T23:30:00Z.
    return daysFromCivil(year, month, day) * secondsPerDay + hour * 3600 + minute * 60 + second - offset;
}

// The fixed formats, read in en_US_POSIX and UTC, strictly and only as a whole.
class FixedFormats {
public:
    FixedFormats()
    {
        static constexpr std::array<const char*, 8> patterns {
            "yyyy-MM-dd'T'HH:mm:ssZ",
            "yyyy-MM-dd'T'HH:mm:ss",
            "yyyy-MM-dd",
            "M/d/yy",
            "M/d/yyyy",
            "MM/dd/yyyy",
            "MMMM d, yyyy",
            "EEEE, MMMM d, yyyy",
        };
        // A fixed locale keeps English month and weekday names readable whatever the system's
        // language.
        const icu::Locale posix("en_US_POSIX");
        for (const char* pattern : patterns) {
            UErrorCode status = U_ZERO_ERROR;
            auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), posix, status);
            // A pattern that ICU refuses is left out, so formats_ holds only usable formatters.
            if (U_FAILURE(status))
                continue;
            // The formatter takes ownership of the zone. Without this call, texts that name no
            // zone would be read in the system's time zone.
            format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
            format->setLenient(false);
            formats_.push_back(std::move(format));
        }
    }

    // Seconds since 1970 of the first format that reads the whole text.
    std::optional<std::int64_t> read(std::string_view text) const
    {
        const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
            icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
        // An ICU formatter keeps working state in its calendar, so one call at a time.
        const std::lock_guard lock(mutex_);
        for (const auto& format : formats_) {
            icu::ParsePosition position(0);
            const UDate date = format->parse(source, position);
            // ICU is content with a matching beginning, so the end position is compared too; both
            // count UTF-16 units.
            if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
                continue;
            // ICU gives milliseconds as a double. Rounding down keeps times before 1970 in their
            // own second: -500 ms gives -1, where a bare cast would give 0.
            return static_cast<std::int64_t>(std::floor(date / 1000.0));
        }
        return std::nullopt;
    }

private:
    std::vector<std::unique_ptr<icu::SimpleDateFormat>> formats_;
    mutable std::mutex mutex_;
};

const FixedFormats& fixedFormats()
{
    static const FixedFormats formats; // built once; a static's first use is thread-safe
    return formats;
}

// True for an empty piece as well; normalize rules that out through its length test.
bool isNumericOrDash(std::string_view piece)
{
    std::size_t index = 0;
    while (index < piece.size()) {
        const char32_t scalar = Platform::nextScalar(piece, index);
        if (scalar != U'-' && !Platform::hasNumericType(scalar))
            return false;
    }
    return true;
}

// Splits at spaces only and skips leading ones; text of nothing but spaces gives an empty piece.
std::string firstPiece(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = text.find(' ', start);
    return std::string(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// Tests the shape alone, as in 2024-03-05; it does not read the date.
bool isDayText(std::string_view text)
{
    return Platform::graphemeCount(text) == 10 && text.find('-') != std::string_view::npos;
}

} // namespace

std::string canonical(std::int64_t secondsSinceEpoch)
{
    std::int64_t days = secondsSinceEpoch / secondsPerDay;
    std::int64_t rest = secondsSinceEpoch % secondsPerDay;
    // The remainder of a negative number is negative, so a day is borrowed: -1 becomes day -1 with
    // 86399 seconds, printed as 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += secondsPerDay;
        --days;
    }
    const Civil date = civilFromDays(days);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer,
        "%04lld-%02u-%02u"
        "T%02lld:%02lld:%02lldZ",
        static_cast<long long>(date.year), date.month, date.day, static_cast<long long>(rest / 3600),
        static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return buffer;
}

std::string now()
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return canonical(seconds.count());
}

std::optional<std::string> normalize(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    const std::string_view trimmed = Platform::trimmedWhitespaceAndNewlines(*text);
    if (trimmed.empty())
        return std::nullopt;
    if (const auto instant = readInternetDateTime(trimmed))
        return canonical(*instant);
    // A date-time without a zone is taken as UTC by adding the "Z" that the parser insists on.
    if (const auto instant = readInternetDateTime(std::string(trimmed) + "Z"))
        return canonical(*instant);
    if (const auto instant = fixedFormats().read(trimmed))
        return canonical(*instant);
    // Last resort: the leading piece is kept as written and the rest dropped, so "2024-05-06
    // 07:08" gives 2024-05-06T00:00:00Z.
    const std::string piece = firstPiece(trimmed);
    if (Platform::graphemeCount(piece) >= 4 && isNumericOrDash(piece))
        return piece + "T00:00:00Z";
    return std::nullopt;
}

std::optional<std::string> boundaryISO(std::string_view text, bool endOfDay)
{
    const std::string_view trimmed = Platform::trimmedWhitespaceAndNewlines(text);
    if (trimmed.empty())
        return std::nullopt;
    // A start keeps the time of day that normalize finds; only text it cannot read falls back to
    // the day shape.
    if (!endOfDay) {
        if (auto start = normalize(trimmed))
            return start;
        if (isDayText(trimmed))
            return std::string(trimmed) + "T00:00:00Z";
        return std::nullopt;
    }
    // Must come before normalize, which would read a bare day as its midnight and so leave the day
    // itself out of the range.
    if (isDayText(trimmed))
        return std::string(trimmed) + "T23:59:59Z";
    // These formats give the end of the day even when the text holds a time: both 3/5/2024 and
    // 2024-03-05T10:00:00 give 2024-03-05T23:59:59Z.
    if (const auto instant = fixedFormats().read(trimmed)) {
        std::int64_t day = *instant / secondsPerDay;
        // Rounds down for instants before 1970, so that they stay in their own day.
        if (*instant % secondsPerDay < 0)
            --day;
        return canonical(day * secondsPerDay + secondsPerDay - 1);
    }
    // What the fixed formats cannot read gets no end-of-day shift; an instant found here is kept
    // as it is.
    return normalize(trimmed);
}

} // namespace KorvidKit::KorvidDate
