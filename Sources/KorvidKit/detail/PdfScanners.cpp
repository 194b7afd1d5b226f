/*
 * Searches raw PDF text for versions, object headers and references by scanning characters,
 * without parsing the file's structure. The skip helpers return the index of the first character
 * that does not fit, so equal start and end indices mean an empty run, and an index may equal the
 * text's size. nextObjectHeader does the central work: counting, key lookup and object extraction
 * each continue from the position it reports. The marker searches step from one occurrence to the
 * next and test what follows.
 */
#include "KorvidKit/detail/PdfScanners.h"

#include <algorithm>

namespace KorvidKit::detail {

namespace {

template <typename Predicate>
std::size_t skipWhile(std::string_view text, std::size_t index, Predicate predicate)
{
    while (index < text.size() && predicate(text[index]))
        ++index;
    return index;
}

std::size_t skipDigits(std::string_view text, std::size_t index)
{
    return skipWhile(text, index, isPdfDigit);
}

std::size_t skipWhiteSpace(std::string_view text, std::size_t index)
{
    return skipWhile(text, index, isPdfWhiteSpace);
}

// "\s+(\d+)\s+(\d+)\s+R" anchored at `index`. Each run is taken whole: a shorter one would leave a
// character the next item cannot take.
std::optional<ObjectKey> referenceAt(std::string_view text, std::size_t index)
{
    // For " 12 0 R" from index 0 the positions are 1, 3, 4, 5 and 6, with the "R" at 6. The runs
    // are measured first and checked together afterwards.
    const std::size_t numberStart = skipWhiteSpace(text, index);
    const std::size_t numberEnd = skipDigits(text, numberStart);
    const std::size_t generationStart = skipWhiteSpace(text, numberEnd);
    const std::size_t generationEnd = skipDigits(text, generationStart);
    const std::size_t letter = skipWhiteSpace(text, generationEnd);
    // Each equality is an empty run where at least one character is required, and the size test
    // must precede the read of text[letter]. What follows the "R" is not examined.
    if (numberStart == index || numberEnd == numberStart || generationStart == numberEnd
        || generationEnd == generationStart || letter == generationEnd || letter >= text.size()
        || text[letter] != 'R')
        return std::nullopt;
    return ObjectKey { text.substr(numberStart, numberEnd - numberStart),
        text.substr(generationStart, generationEnd - generationStart) };
}

} // namespace

std::optional<std::string_view> headerVersion(std::string_view text)
{
    constexpr std::string_view marker = "%PDF-";
    // "%PDF-" cannot overlap itself, and the digits checked after one hold no other.
    for (std::size_t found = text.find(marker); found != std::string_view::npos;
         found = text.find(marker, found + marker.size())) {
        const std::size_t start = found + marker.size();
        const std::size_t major = skipDigits(text, start);
        // A marker without a digit run and a dot is passed over, so a stray "%PDF-" does not hide
        // a proper one later in the text.
        if (major == start || major >= text.size() || text[major] != '.')
            continue;
        // In "%PDF-1.7" the digits start at 5, the dot is at 6 and the minor run ends at 8, giving
        // "1.7". With nothing after the dot the run is empty and the search goes on.
        const std::size_t minor = skipDigits(text, major + 1);
        if (minor > major + 1)
            return text.substr(start, minor - start);
    }
    return std::nullopt;
}

std::optional<ObjectHeader> nextObjectHeader(std::string_view text, std::size_t from)
{
    std::size_t index = from;
    while (true) {
        const std::size_t numberStart = skipWhile(text, index, [](char c) { return !isPdfDigit(c); });
        if (numberStart >= text.size())
            return std::nullopt;
        // Every start inside one digit run meets the same characters after the run, so the run is
        // tried once, from its first digit.
        const std::size_t numberEnd = skipDigits(text, numberStart);
        const std::size_t generationStart = skipWhiteSpace(text, numberEnd);
        // Without white space after it the run cannot be an object number, and the search resumes
        // behind it.
        if (generationStart == numberEnd) {
            index = numberEnd;
            continue;
        }
        const std::size_t generationEnd = skipDigits(text, generationStart);
        const std::size_t keyword = skipWhiteSpace(text, generationEnd);
        // In "1 2 0 obj" the first try reads 1 and 2 and then meets "0" instead of "obj"; the next
        // starts at the 2 and succeeds. `keyword` is at most the text's size, so substr does not
        // throw at the end.
        if (generationEnd > generationStart && keyword > generationEnd && text.substr(keyword, 3) == "obj")
            return ObjectHeader { numberStart,
                { text.substr(numberStart, numberEnd - numberStart),
                    text.substr(generationStart, generationEnd - generationStart) },
                keyword + 3 };
        // The second run may begin a header of its own.
        index = generationStart;
    }
}

std::size_t countObjectHeaders(std::string_view text)
{
    std::size_t count = 0;
    // Resuming at the end of each match keeps one header from being counted twice.
    for (auto header = nextObjectHeader(text, 0); header; header = nextObjectHeader(text, header->end))
        ++count;
    return count;
}

ObjectKeyMap<std::size_t> firstHeaderEnds(std::string_view text, const std::vector<ObjectKey>& wanted)
{
    // A sorted array ordered by length first: most headers differ from a wanted key in the length
    // of a number, so each binary-search step is cheap; no hashing that crafted numbers could flood.
    const auto shorter = [](const ObjectKey& lhs, const ObjectKey& rhs) {
        // Numbers are compared as text, so "1" and "01" are different keys. The sort and the
        // binary search below must use this same order.
        if (lhs.number.size() != rhs.number.size())
            return lhs.number.size() < rhs.number.size();
        if (lhs.generation.size() != rhs.generation.size())
            return lhs.generation.size() < rhs.generation.size();
        return std::pair(lhs.number, lhs.generation) < std::pair(rhs.number, rhs.generation);
    };
    std::vector<ObjectKey> keys = wanted;
    std::ranges::sort(keys, shorter);
    // Duplicates have to go: the binary search lands on the first of equal keys, so a second copy
    // would stay unfound and the scan could not stop early.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // 0 can mean "not found" because even the shortest header, "1 0 obj", ends at 7.
    std::vector<std::size_t> found(keys.size(), 0);
    std::size_t foundCount = 0;
    // Headers are found whole, so a number never has a digit before it: the lookbehind holds.
    for (auto header = nextObjectHeader(text, 0); header && foundCount < keys.size();
         header = nextObjectHeader(text, header->end)) {
        const auto at = std::ranges::lower_bound(keys, header->key, shorter);
        if (at == keys.end() || !(*at == header->key))
            continue;
        std::size_t& headerEnd = found[static_cast<std::size_t>(at - keys.begin())];
        // A later header with the same key is ignored, so the first one's end is kept.
        if (headerEnd == 0) {
            headerEnd = header->end;
            ++foundCount;
        }
    }
    ObjectKeyMap<std::size_t> ends;
    for (std::size_t index = 0; index < keys.size(); ++index) {
        // Wanted keys without a header are left out of the result, not stored as 0.
        if (found[index] != 0)
            ends.emplace(keys[index], found[index]);
    }
    return ends;
}

std::optional<CompleteObject> nextCompleteObject(std::string_view text, std::size_t from)
{
    const std::optional<ObjectHeader> header = nextObjectHeader(text, from);
    if (!header)
        return std::nullopt;
    // Without an "endobj" after this header there is none after any later one either.
    const std::size_t close = text.find("endobj", header->end);
    if (close == std::string_view::npos)
        return std::nullopt;
    // The body runs to the first "endobj", even if another header stands in between. The last
    // value lies past those six letters, where a following search can resume.
    return CompleteObject { *header, text.substr(header->end, close - header->end), close + 6 };
}

std::optional<ObjectKey> lastInfoReference(std::string_view text)
{
    constexpr std::string_view marker = "/Info";
    std::optional<ObjectKey> last;
    for (std::size_t found = text.find(marker); found != std::string_view::npos;
         found = text.find(marker, found + marker.size())) {
        // The last usable reference wins, as PDF incremental updates append newer trailers to the
        // end of the file. A later "/Info" without a reference does not clear an earlier find.
        if (const std::optional<ObjectKey> reference = referenceAt(text, found + marker.size()))
            last = reference;
    }
    return last;
}

bool hasEncryptReference(std::string_view text)
{
    constexpr std::string_view marker = "/Encrypt";
    for (std::size_t found = text.find(marker); found != std::string_view::npos;
         found = text.find(marker, found + marker.size())) {
        // referenceAt demands white space right after the marker, so longer names such as
        // "/EncryptMetadata" do not count.
        if (referenceAt(text, found + marker.size()))
            return true;
    }
    return false;
}

bool hasMetadataType(std::string_view text)
{
    constexpr std::string_view marker = "/Type";
    for (std::size_t found = text.find(marker); found != std::string_view::npos;
         found = text.find(marker, found + marker.size())) {
        // White space is optional here: "/Type/Metadata" and "/Type /Metadata" both match. At the
        // end of the text substr gives an empty view and the test fails.
        if (text.substr(skipWhiteSpace(text, found + marker.size())).starts_with("/Metadata"))
            return true;
    }
    return false;
}

bool isReferenceValue(std::string_view value)
{
    // Unlike referenceAt, this allows no leading white space and limits what may follow the "R",
    // since the value as a whole must be the reference. "5 0 R" gives 1, 2, 3 and 4.
    const std::size_t numberEnd = skipDigits(value, 0);
    const std::size_t generationStart = skipWhiteSpace(value, numberEnd);
    const std::size_t generationEnd = skipDigits(value, generationStart);
    const std::size_t letter = skipWhiteSpace(value, generationEnd);
    if (numberEnd == 0 || generationStart == numberEnd || generationEnd == generationStart
        || letter == generationEnd || letter >= value.size() || value[letter] != 'R')
        return false;
    // Past the "R": nothing, one line terminator, or CR LF.
    const std::string_view rest = value.substr(letter + 1);
    if (rest.empty() || rest == "\r\n")
        return true;
    const auto byte = static_cast<unsigned char>(rest.front());
    // The single terminators are LF, VT, FF and CR (0x0A to 0x0D) and the byte 0x85. A trailing
    // space makes the value something other than a reference.
    return rest.size() == 1 && ((byte >= 0x0A && byte <= 0x0D) || byte == 0x85);
}

} // namespace KorvidKit::detail
