#include "ZephCore/TransformEngine/AsciiExtractor.h"

#include "Platform/Unicode.h"
#include "ZephCore/TransformEngine/BuiltinTransforms.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>

namespace ZephCore {

namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string uppercased(std::string_view text)
{
    if (!isAscii(text))
        return Platform::uppercased(text);
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// Byte offsets of the character boundaries of a short text.
std::vector<std::size_t> characterBoundaries(std::string_view text)
{
    if (!isAscii(text))
        return Platform::graphemeBoundaries(text);
    std::vector<std::size_t> boundaries(text.size() + 1);
    for (std::size_t i = 0; i < boundaries.size(); ++i)
        boundaries[i] = i;
    return boundaries;
}

bool isHorizontalSpace(char c)
{
    return c == ' ' || c == '\t';
}

bool isAlphaByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '\n'
        || c == '\r' || c == ',' || c == '.';
}

bool isPrintableCategory(char32_t scalar)
{
    switch (Platform::generalCategory(scalar)) {
    case Platform::GeneralCategory::control:
    case Platform::GeneralCategory::format:
    case Platform::GeneralCategory::surrogate:
    case Platform::GeneralCategory::privateUse:
    case Platform::GeneralCategory::unassigned:
        return false;
    default:
        return true;
    }
}

// Hands each accepted string to `Sink` as (offset, text, fromUtf16), in buffer order.
template <typename Sink> class Scanner {
public:
    Scanner(std::span<const std::uint8_t> bytes, const AsciiExtractOptions& options, Sink& sink)
        : bytes_(bytes)
        , options_(options)
        , sink_(sink)
    {
        for (unsigned byte = 0; byte < 0x80; ++byte)
            printableAscii_[byte] = byte == '\t' || byte == '\n' || (byte >= 0x20 && byte <= 0x7E);
        for (std::size_t index = 0; index < options.ignoreChars.size();) {
            const char32_t scalar = Platform::nextScalar(options.ignoreChars, index);
            if (scalar < 0x80)
                printableAscii_[scalar] = false;
        }
        for (unsigned byte = 0; byte < 0x100; ++byte) {
            if (byte < 0x80)
                byteClass_[byte] = printableAscii_[byte] ? printableByte : neverPrintable;
            else
                byteClass_[byte]
                    = options.utf8 && byte >= 0xC0 && byte <= 0xF7 ? multiByteLead : neverPrintable;
            if (byteClass_[byte] == printableByte)
                byteShape_[byte] = printableShape;
            else if (options.utf8 && byte >= 0xC2 && byte <= 0xF4)
                byteShape_[byte] = leadShape;
            else if (options.utf8 && byte >= 0x80 && byte <= 0xBF)
                byteShape_[byte] = continuationShape;
        }
        for (const std::string& term : options.search)
            searchTerms_.push_back(uppercased(term));
    }

    void scan()
    {
        if (options_.utf16)
            scanWithUtf16();
        else
            scanBytes();
    }

private:
    // Without UTF-16 runs a string is exactly the bytes it was read from, so it is vetted in
    // place and copied only when reported. A string's bytes all belong to printable characters,
    // so a cheap branch-free pass first finds the stretches of bytes that might (printable ASCII,
    // or a lead byte before a continuation byte, or a continuation byte after either), and only
    // stretches long enough to hold a reported string are read closely: strings never cross a
    // byte outside such a stretch, so the outcome is the same as reading every byte closely.
    void scanBytes()
    {
        const std::size_t size = bytes_.size();
        if (options_.minLen < 2 || size < 2) {
            scanRange(0, size);
            return;
        }
        const auto shortest = static_cast<std::size_t>(options_.minLen);
        const std::uint8_t* const bytes = bytes_.data();
        std::size_t run = 0; // bytes that might belong to a string, ending just before `i`
        unsigned previous = 0;
        unsigned current = byteShape_[bytes[0]];
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned next = i + 1 < size ? byteShape_[bytes[i + 1]] : 0u;
            const unsigned mayBelong = (current & printableShape)
                | ((current >> 1) & (next >> 2) & 1u) // lead, continuation next
                | ((current >> 2) & ((previous >> 1) | (previous >> 2)) & 1u); // continuation after one
            if (static_cast<unsigned>(run >= shortest) & (mayBelong ^ 1u))
                scanRange(i - run, i);
            run = (run + 1) * mayBelong;
            previous = current;
            current = next;
        }
        if (run >= shortest)
            scanRange(size - run, size);
    }

    // The strings wholly inside [from, to), which starts after a byte that is no character's.
    void scanRange(std::size_t from, std::size_t to)
    {
        const std::uint8_t* const bytes = bytes_.data();
        std::size_t i = from;
        while (i < to) {
            while (i < to && byteClass_[bytes[i]] == neverPrintable)
                ++i;
            if (i == to)
                break;
            std::size_t length = printableLengthAt(i);
            if (length == 0) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            do {
                i += length;
                while (i < to && byteClass_[bytes[i]] == printableByte)
                    ++i;
            } while (i < to && (length = printableLengthAt(i)) > 0);
            report(start, std::string_view(reinterpret_cast<const char*>(bytes) + start, i - start), false);
        }
    }

    void scanWithUtf16()
    {
        const std::size_t size = bytes_.size();
        std::size_t i = 0;
        while (i < size) {
            if (const std::optional<std::size_t> terminator = utf16StringAt(i)) {
                i = *terminator;
                continue;
            }
            const std::size_t length = printableLengthAt(i);
            if (length == 0) {
                if (start_)
                    flush();
                ++i;
                continue;
            }
            if (!start_)
                start_ = i;
            current_.append(reinterpret_cast<const char*>(bytes_.data() + i), length);
            i += length;
        }
        if (start_)
            flush();
    }

    // The byte length of the printable character at `i`, 0 when it is not printable.
    std::size_t printableLengthAt(std::size_t i) const
    {
        const std::uint8_t lead = bytes_[i];
        if (byteClass_[lead] != multiByteLead)
            return byteClass_[lead] == printableByte ? 1 : 0;
        const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (bytes_.size() - i < length)
            return 0;
        char32_t scalar = lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const std::uint8_t next = bytes_[i + k];
            if ((next & 0xC0) != 0x80)
                return 0;
            scalar = (scalar << 6) | (next & 0x3Fu);
        }
        constexpr std::array<char32_t, 5> smallest { 0, 0, 0x80, 0x800, 0x10000 };
        if (scalar < smallest[length] || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
            return 0;
        return isPrintableCategory(scalar) ? length : 0;
    }

    // A NUL-terminated UTF-16LE run of printable ASCII at `s`: on success it is appended and the
    // position of its terminating unit returned.
    std::optional<std::size_t> utf16StringAt(std::size_t s)
    {
        const std::size_t size = bytes_.size();
        if (size - s < 2 || s < failedBefore_[s % 2])
            return std::nullopt;
        std::size_t p = s;
        while (p + 1 < size && bytes_[p + 1] == 0 && bytes_[p] < 0x80 && printableAscii_[bytes_[p]])
            p += 2;
        const std::optional<std::string> text = utf16Text(s, p);
        if (!text) {
            // A start of the same parity before `p` stops at the same unit with a shorter run, so
            // it fails too and is not read again: long runs cost linear time, not quadratic.
            failedBefore_[s % 2] = p;
            return std::nullopt;
        }
        if (!start_)
            start_ = s;
        fromUtf16_ = true;
        current_.append(*text);
        return p;
    }

    // The text of the units from `s` to `p` if the run qualifies: ended by a 00 00 unit, two
    // characters or more, and at least `minLen` once spaces and tabs are trimmed from its ends.
    std::optional<std::string> utf16Text(std::size_t s, std::size_t p) const
    {
        if (p + 1 >= bytes_.size() || bytes_[p] != 0 || bytes_[p + 1] != 0 || p - s < 4)
            return std::nullopt;
        std::size_t first = s;
        while (first < p && isHorizontalSpace(static_cast<char>(bytes_[first])))
            first += 2;
        std::size_t last = p;
        while (last > first && isHorizontalSpace(static_cast<char>(bytes_[last - 2])))
            last -= 2;
        if (static_cast<std::int64_t>((last - first) / 2) < options_.minLen)
            return std::nullopt;
        std::string text;
        text.reserve((last - first) / 2);
        for (std::size_t unit = first; unit < last; unit += 2)
            text.push_back(static_cast<char>(bytes_[unit]));
        return text;
    }

    // Ends the current string; a string is current exactly while it has a start offset.
    void flush()
    {
        if (!current_.empty())
            report(*start_, current_, fromUtf16_);
        current_.clear();
        start_.reset();
        fromUtf16_ = false;
    }

    // Suppresses and vets a string; most are too short and rejected before anything is copied.
    void report(std::size_t offset, std::string_view text, bool fromUtf16)
    {
        if (options_.suppress.empty()) {
            if (accepted(text))
                sink_(offset, text, fromUtf16);
        } else if (std::string kept = suppressed(text); accepted(kept)) {
            sink_(offset, std::string_view(kept), fromUtf16);
        }
    }

    // Bytes bound scalars, which bound characters.
    bool lengthMayPass(std::string_view text) const
    {
        return static_cast<std::int64_t>(text.size()) >= options_.minLen;
    }

    // Words (cut at every space) matching a pattern are dropped; the rest keep their case.
    std::string suppressed(std::string_view text) const
    {
        std::string kept;
        bool firstWord = true;
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t end = std::min(text.find(' ', start), text.size());
            const std::string_view word = std::string_view(text).substr(start, end - start);
            const std::string upper = uppercased(word);
            const bool dropped = std::any_of(options_.suppress.begin(), options_.suppress.end(),
                [&](const AsciiSuppression& pattern) { return pattern.matches(upper); });
            if (!dropped) {
                if (!firstWord)
                    kept.push_back(' ');
                kept.append(word);
                firstWord = false;
            }
            start = end + 1;
        }
        return kept;
    }

    bool accepted(std::string_view text) const
    {
        if (!lengthMayPass(text))
            return false;
        std::int64_t scalars = 0;
        std::int64_t alpha = 0;
        bool ascii = true;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            scalars += (byte & 0xC0) != 0x80 ? 1 : 0;
            alpha += isAlphaByte(byte) ? 1 : 0;
            ascii = ascii && byte < 0x80;
        }
        // Characters: every ASCII byte is one (a CR LF pair never reaches here).
        if (scalars < options_.minLen || (!ascii && Platform::graphemeCount(text) < options_.minLen))
            return false;
        if (options_.alphaRatio >= 1) {
            if (text.empty() || alpha * 100 / static_cast<std::int64_t>(text.size()) < options_.alphaRatio)
                return false;
        }
        if (searchTerms_.empty())
            return true;
        const std::string upper = uppercased(text);
        return std::any_of(searchTerms_.begin(), searchTerms_.end(),
            [&](const std::string& term) { return upper.find(term) != std::string::npos; });
    }

    std::span<const std::uint8_t> bytes_;
    const AsciiExtractOptions& options_;
    // What a byte can start: nothing, a printable ASCII character, or a UTF-8 character to decode.
    static constexpr std::uint8_t neverPrintable = 0;
    static constexpr std::uint8_t printableByte = 1;
    static constexpr std::uint8_t multiByteLead = 2;

    std::array<bool, 0x80> printableAscii_ {};
    std::array<std::uint8_t, 0x100> byteClass_ {};
    // For the first pass: what part of a character a byte can be, as bits.
    static constexpr unsigned printableShape = 1;
    static constexpr unsigned leadShape = 2;
    static constexpr unsigned continuationShape = 4;
    std::array<std::uint8_t, 0x100> byteShape_ {};
    std::vector<std::string> searchTerms_;
    std::array<std::size_t, 2> failedBefore_ {}; // per parity of the start position
    std::string current_;
    std::optional<std::size_t> start_;
    bool fromUtf16_ = false;
    Sink& sink_;
};

} // namespace

std::optional<AsciiSuppression> AsciiSuppression::parse(std::string_view pattern)
{
    std::string upper = uppercased(pattern);
    if (upper.empty())
        return std::nullopt;
    const std::vector<std::size_t> boundaries = characterBoundaries(upper);
    const std::size_t count = boundaries.size() - 1;
    const bool starFirst = boundaries[1] == 1 && upper.front() == '*';
    const bool starLast = boundaries[count - 1] == upper.size() - 1 && upper.back() == '*';
    if (count >= 2 && starFirst && starLast)
        return AsciiSuppression { AsciiSuppressionMode::contains, upper.substr(1, upper.size() - 2) };
    if (starLast && !starFirst)
        return AsciiSuppression { AsciiSuppressionMode::prefix, upper.substr(0, upper.size() - 1) };
    if (starFirst)
        return AsciiSuppression { AsciiSuppressionMode::suffix, upper.substr(1) };
    return AsciiSuppression { AsciiSuppressionMode::exact, std::move(upper) };
}

bool AsciiSuppression::matches(std::string_view candidate) const
{
    switch (mode) {
    case AsciiSuppressionMode::exact:
        return candidate == target;
    case AsciiSuppressionMode::prefix:
        return candidate.starts_with(target);
    case AsciiSuppressionMode::suffix:
        return candidate.ends_with(target);
    case AsciiSuppressionMode::contains:
        return candidate.find(target) != std::string_view::npos;
    }
    return false;
}

std::vector<std::string> AsciiExtractOptions::parseList(std::string_view text)
{
    std::vector<std::string> pieces;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string_view piece = Platform::trimmedHorizontalWhitespace(text.substr(start, end - start));
        if (!piece.empty())
            pieces.emplace_back(piece);
        start = end + 1;
    }
    return pieces;
}

std::vector<AsciiSuppression> AsciiExtractOptions::parseSuppressList(std::string_view text)
{
    std::vector<AsciiSuppression> patterns;
    for (const std::string& piece : parseList(text)) {
        if (std::optional<AsciiSuppression> pattern = AsciiSuppression::parse(piece))
            patterns.push_back(std::move(*pattern));
    }
    return patterns;
}

std::vector<AsciiExtractResult> AsciiExtractor::extract(
    std::span<const std::uint8_t> bytes, const AsciiExtractOptions& options)
{
    std::vector<AsciiExtractResult> results;
    auto collect = [&](std::size_t offset, std::string_view text, bool fromUtf16) {
        results.push_back({ static_cast<std::int64_t>(offset), std::string(text), fromUtf16 });
    };
    Scanner(bytes, options, collect).scan();
    return results;
}

std::vector<AsciiExtractResult> AsciiExtractor::extract(
    std::string_view text, const AsciiExtractOptions& options)
{
    return extract(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), options);
}

std::string AsciiExtractor::formatResults(const std::vector<AsciiExtractResult>& results, bool showOffset)
{
    std::string out;
    for (const AsciiExtractResult& result : results) {
        if (showOffset) {
            char offset[24];
            std::snprintf(
                offset, sizeof offset, "%08" PRIX64 ": ", static_cast<std::uint64_t>(result.offset));
            out.append(offset);
        }
        out.append(result.text);
        out.push_back('\n');
    }
    return out;
}

namespace detail {

namespace {

// The same lines formatResults() gives without offsets, written as the strings are found.
std::string extractedStrings(std::string_view text)
{
    std::string out;
    // Room for the worst case up front: pages never written cost nothing, and no copy on growth.
    out.reserve(text.size() + text.size() / 7 + 1);
    auto append = [&](std::size_t, std::string_view found, bool) {
        out.append(found);
        out.push_back('\n');
    };
    Scanner(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        AsciiExtractOptions {}, append)
        .scan();
    return out;
}

} // namespace

TransformPointer makeAsciiTransform()
{
    return std::make_shared<FunctionTransform>("ascii", "ASCII (extract strings)", everyTextKind(),
        TextKind::plain, possibleUnlessEmpty, extractedStrings);
}

} // namespace detail

} // namespace ZephCore
