/*
 * Reads a OneNote section from a byte buffer with bounds-checked little-endian reads. sectionWalk
 * yields the object spaces and stored images, and objectSpaceWalk then yields one space's objects,
 * both by walking linked lists of file nodes whose references lead to further lists. In the
 * package layout, sectionWalk has Package decode the spaces at once and parks them until
 * objectSpaceWalk asks for them. Property sets of both layouts pass through parsePropertySet. A
 * work budget scaled to the file's size limits the walks, since references may lead to the same
 * bytes many times.
 */
#include "KorvidKit/OneNote/OneNoteReader.h"

#include "KorvidKit/OneNote/OneNotePackage.h"

#include "KorvidKit/ImageMime.h"
#include "KorvidKit/detail/Saturating.h"
#include "Platform/Unicode.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

namespace KorvidKit::OneNote {

namespace {

// The 16 bytes that must open a stored file. scanEmbeddedImages looks for the first of them, 0xE7,
// by value, so the two must agree.
constexpr std::array<std::uint8_t, 16> fileDataStoreHeader { 0xE7, 0x16, 0xE3, 0xBD, 0x65, 0x26, 0x11, 0x45,
    0xA4, 0xC4, 0x8D, 0x4D, 0x0B, 0x7A, 0x9E, 0xAC };

// Capping matters for the budget: a product that wrapped round could leave a large file with
// hardly any allowance.
std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// Positions may run past the set's end by reads that do not check it; they never wrap.
std::int64_t advance(std::int64_t position, std::uint64_t by)
{
    // A larger count would turn negative in the cast and move the position backwards.
    if (by > static_cast<std::uint64_t>(detail::int64Max))
        return detail::int64Max;
    return detail::saturatingAdd(position, static_cast<std::int64_t>(by));
}

int fixedSizeOfType(std::uint32_t type)
{
    switch (type) {
    case 0x3:
        return 1;
    case 0x4:
        return 2;
    case 0x5:
        return 4;
    case 0x6:
        return 8;
    default:
        return 0;
    }
}

bool isPrintable(char32_t scalar)
{
    // Tab and line feed count as printable, the other control characters below 0x20, carriage
    // return included, do not. decodeText uses the share of these to tell text from other data.
    return scalar == 0x09 || scalar == 0x0A || (scalar >= 0x20 && scalar != 0x7F);
}

// UTF-16LE to UTF-8; none for an unpaired surrogate.
std::optional<std::string> decodeUtf16le(const std::uint8_t* bytes, std::size_t unitCount)
{
    // The caller must have checked that 2 * unitCount bytes can be read, as the bytes are taken
    // without a bounds test.
    std::string out;
    out.reserve(unitCount);
    for (std::size_t i = 0; i < unitCount; ++i) {
        const char32_t unit = static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= unitCount)
                return std::nullopt;
            const char32_t low = static_cast<char32_t>(bytes[2 * i + 2] | (bytes[2 * i + 3] << 8));
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // A pair carries ten bits in each half: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra step of `i` then passes over the low half.
            Platform::appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        } else {
            Platform::appendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace

// Four separate allowances, each growing with the file's size on top of a floor that lets small
// files be read too. Using up one does not touch the others.
WorkBudget::WorkBudget(std::uint64_t fileSize)
    : nodeVisits_(saturatingSum(saturatingProduct(fileSize, nodeVisitFactor), nodeVisitFloor))
    , propertyBytes_(saturatingSum(saturatingProduct(fileSize, propertyByteFactor), propertyByteFloor))
    , renderSteps_(saturatingSum(saturatingProduct(fileSize, renderStepFactor), renderStepFloor))
    , imageBytes_(saturatingSum(saturatingProduct(fileSize, imageByteFactor), imageByteFloor))
{
}

bool WorkBudget::spend(std::uint64_t& left, std::uint64_t amount)
{
    // A refused amount is not deducted, so a smaller request may still succeed afterwards.
    if (amount > left)
        return false;
    left -= amount;
    return true;
}

// Null means that the property was not met. A list can be present and empty, since readValue
// creates it even when the set has no OIDs left.
const std::vector<std::uint32_t>* ObjectData::refs(std::uint32_t propertyId) const
{
    const auto found = objRefs.find(propertyId);
    return found == objRefs.end() ? nullptr : &found->second;
}

const std::string* ObjectData::text(std::uint32_t propertyId) const
{
    const auto found = texts.find(propertyId);
    return found == texts.end() ? nullptr : &found->second;
}

// size_ and budget_ read bytes_ after it has taken over the buffer, so bytes_ must be declared
// before them in the class: members are initialised in the order of declaration, not of this list.
Reader::Reader(ByteBuffer bytes)
    : bytes_(std::move(bytes))
    , size_(static_cast<std::int64_t>(bytes_.size()))
    , budget_(bytes_.size())
{
}

std::uint32_t Reader::u8(std::int64_t offset) const
{
    // Outside the file the result is 0, which a caller cannot tell from a stored zero. Where that
    // matters, the range has to be checked beforehand.
    return offset >= 0 && offset < size_ ? bytes_[static_cast<std::size_t>(offset)] : 0;
}

std::uint32_t Reader::u16(std::int64_t offset) const
{
    // Subtracting from the size avoids an overflow that offset + 2 could cause.
    if (offset >= 0 && offset <= size_ - 2) {
        const std::uint8_t* at = bytes_.data() + offset;
        return static_cast<std::uint32_t>(at[0] | (at[1] << 8));
    }
    // Near the end the value is put together from what is left: a last byte of 0x34 reads as
    // 0x0034.
    return u8(offset) | (u8(detail::saturatingAdd(offset, 1)) << 8);
}

std::uint32_t Reader::u32(std::int64_t offset) const
{
    if (offset >= 0 && offset <= size_ - 4) {
        std::uint32_t value = 0;
        // The copy allows any alignment, which a cast pointer would not.
        std::memcpy(&value, bytes_.data() + offset, 4);
        return value; // the build targets little-endian machines only
    }
    return u16(offset) | (u16(detail::saturatingAdd(offset, 2)) << 16);
}

std::uint64_t Reader::u64(std::int64_t offset) const
{
    return u32(offset) | (std::uint64_t { u32(detail::saturatingAdd(offset, 4)) } << 32);
}

std::uint64_t Reader::readFixed(std::int64_t offset, int size) const
{
    // Sizes come from fixedSizeOfType, so the default stands for 8 bytes.
    switch (size) {
    case 1:
        return u8(offset);
    case 2:
        return u16(offset);
    case 4:
        return u32(offset);
    default:
        return u64(offset);
    }
}

std::int64_t Reader::refByteLen(std::int64_t nodeOffset) const
{
    // Bits 23 and 24 of the node header choose how the offset is stored, bits 25 and 26 how the
    // length is. These widths must agree with the reads in refAfterHeader, because callers add
    // them to find the fields behind the reference. With both formats at 2 the reference takes 2 +
    // 1 = 3 bytes.
    static constexpr std::array<std::int64_t, 4> stpBytes { 8, 4, 2, 4 };
    static constexpr std::array<std::int64_t, 4> cbBytes { 4, 8, 1, 2 };
    const std::uint32_t header = u32(nodeOffset);
    return stpBytes[(header >> 23) & 3] + cbBytes[(header >> 25) & 3];
}

std::optional<Ref> Reader::refAfterHeader(std::int64_t nodeOffset) const
{
    const std::uint32_t header = u32(nodeOffset);
    const std::int64_t at = detail::saturatingAdd(nodeOffset, 4);
    std::uint64_t stp = 0;
    std::int64_t cbAt = 0;
    // Formats 2 and 3 store the offset in units of 8 bytes: a stored 0x0080 means offset 0x400.
    switch ((header >> 23) & 3) {
    case 0:
        stp = u64(at);
        cbAt = at + 8;
        break;
    case 1:
        stp = u32(at);
        cbAt = at + 4;
        break;
    case 2:
        stp = std::uint64_t { u16(at) } * 8;
        cbAt = at + 2;
        break;
    default:
        stp = std::uint64_t { u32(at) } * 8;
        cbAt = at + 4;
        break;
    }
    std::uint64_t cb = 0;
    // The length has its own format bits and follows the offset directly; formats 2 and 3 again
    // count units of 8 bytes.
    switch ((header >> 25) & 3) {
    case 0:
        cb = u32(cbAt);
        break;
    case 1:
        cb = u64(cbAt);
        break;
    case 2:
        cb = std::uint64_t { u8(cbAt) } * 8;
        break;
    default:
        cb = std::uint64_t { u16(cbAt) } * 8;
        break;
    }
    const auto fileSize = static_cast<std::uint64_t>(size_);
    // Accepts just a non-empty range that lies wholly in the file, so callers may add offset and
    // length without an overflow. Testing stp first keeps fileSize - stp from wrapping.
    if (stp < 1 || cb < 1 || stp >= fileSize || cb > fileSize - stp)
        return std::nullopt;
    return Ref { static_cast<std::int64_t>(stp), static_cast<std::int64_t>(cb) };
}

std::string Reader::guidString(std::int64_t offset) const
{
    // The first three groups are stored little-endian and are therefore read backwards, the last
    // eight bytes in order. The text is in upper case without braces, the same form in which
    // readFileDataDecl returns its id.
    static constexpr std::array<int, 16> order { 3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15 };
    std::string text;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", u8(detail::saturatingAdd(offset, order[i])));
        text += digits;
    }
    return text;
}

// Calls the visitor for the nodes of a chain of fragments. A fragment has a 16-byte head beginning
// with the magic number, then nodes, and in its last 20 bytes the offset and length of the next
// fragment. The visitor cannot stop the walk; the walk ends at a missing link, a damaged fragment,
// the fragment cap or an exhausted budget. The cap also ends a chain that leads back to itself.
void Reader::walkFileNodeList(std::uint64_t stp, std::uint64_t cb, const NodeVisitor& visitor)
{
    const auto fileSize = static_cast<std::uint64_t>(size_);
    for (int fragments = 0;; ++fragments) {
        if (stp < 1 || stp > fileSize || fileSize - stp < 16 || fragments == maxFragments)
            return;
        const auto start = static_cast<std::int64_t>(stp);
        if (u64(start) != fragmentMagic || !budget_.spendNodeVisits())
            return;
        // A length beyond the file is cut to the file's end, which also keeps the cast in range.
        const std::int64_t end = cb > fileSize - stp ? size_ : start + static_cast<std::int64_t>(cb);
        const std::int64_t limit = end - 20;
        std::int64_t position = start + 16;
        for (int nodes = 0; nodes < maxNodesPerFragment && position <= limit - 4; ++nodes) {
            // The id takes the low 10 bits and the size, header included, the next 13. A low part
            // of 0x6010 is id 0x010 with 24 bytes.
            const std::uint32_t header = u32(position);
            const std::uint32_t id = header & 0x3FF;
            const std::int64_t nodeSize = (header >> 10) & 0x1FFF;
            // Ends the nodes of this fragment, but the link to the next one is still followed. A
            // size below 4 would not even cover the node's header, and a size of 0 would keep the
            // loop in place.
            if (id == 0x0FF || nodeSize < 4)
                break;
            if (!budget_.spendNodeVisits())
                return;
            visitor(id, position, nodeSize);
            position += nodeSize;
        }
        stp = u64(end - 20);
        cb = u32(end - 12);
        if (stp == 0 || cb == 0 || stp > static_cast<std::uint64_t>(detail::int64Max))
            return;
    }
}

// Lists the stored files that embeddedFile accepts; one of an unrecognised type is left out. The
// recorded offset is that of the file's header, as in scanEmbeddedImages, so results of both can
// be matched.
std::vector<Reader::StoredFile> Reader::fileDataStoreObjects(const Ref& list)
{
    std::vector<StoredFile> files;
    walkFileNodeList(static_cast<std::uint64_t>(list.stp), static_cast<std::uint64_t>(list.cb),
        [&](std::uint32_t id, std::int64_t offset, std::int64_t) {
            if (id != 0x094)
                return;
            const std::optional<Ref> ref = refAfterHeader(offset);
            if (!ref)
                return;
            // The GUID stands behind the 4-byte node header and the reference, whose width varies.
            std::string guid = guidString(offset + 4 + refByteLen(offset));
            if (std::optional<EmbeddedImage> file = embeddedFile(ref->stp))
                files.push_back({ std::move(guid), std::move(file->mime), std::move(file->data), ref->stp });
        });
    return files;
}

std::optional<std::pair<std::uint32_t, std::string>> Reader::readFileDataDecl(std::int64_t nodeOffset) const
{
    const std::uint32_t id = u32(nodeOffset) & 0x3FF;
    const std::uint32_t oid = u32(nodeOffset + 4);
    // Node 0x073 has its character count three bytes later than node 0x072, the other kind that
    // objectSpaceWalk passes in.
    const std::int64_t countAt = nodeOffset + (id == 0x073 ? 16 : 13);
    const std::uint64_t count = u32(countAt);
    const std::int64_t charsAt = countAt + 4;
    // The count is in UTF-16 units and held in 64 bits, so doubling it cannot overflow.
    if (count == 0 || charsAt < 0 || charsAt > size_
        || count * 2 > static_cast<std::uint64_t>(size_ - charsAt))
        return std::nullopt;
    const std::optional<std::string> text
        = decodeUtf16le(bytes_.data() + charsAt, static_cast<std::size_t>(count));
    if (!text)
        return std::nullopt;
    // Takes what lies between the first braces, in upper case: "x{ab-1}" gives "AB-1". Text
    // without such a pair gives nothing.
    const std::size_t open = text->find('{');
    const std::size_t close = text->find('}');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    return std::pair { oid,
        Platform::uppercased(std::string_view(*text).substr(open + 1, close - open - 1)) };
}

std::optional<EmbeddedImage> Reader::embeddedFile(std::int64_t offset) const
{
    // The header takes 36 bytes, with the length of the content at byte 16 and the content
    // straight after. The size test comes before the comparison, which reads the buffer directly.
    if (offset < 0 || size_ < 36 || offset > size_ - 36
        || std::memcmp(bytes_.data() + offset, fileDataStoreHeader.data(), fileDataStoreHeader.size()) != 0)
        return std::nullopt;
    const std::uint64_t length = u64(offset + 16);
    if (length == 0 || length > static_cast<std::uint64_t>(size_ - offset - 36))
        return std::nullopt;
    ByteBuffer data = bytes_.slice(static_cast<std::size_t>(offset + 36), static_cast<std::size_t>(length));
    std::optional<std::string> mime = sniffImageMime(data.span());
    if (!mime)
        return std::nullopt;
    return EmbeddedImage { std::move(*mime), std::move(data) };
}

std::vector<Reader::ScannedImage> Reader::scanEmbeddedImages() const
{
    std::vector<ScannedImage> found;
    if (size_ < 16)
        return found;
    const std::uint8_t* const base = bytes_.data();
    // The last offset at which the 16 header bytes still fit, so memcmp below stays inside the
    // buffer. The early return for short files keeps this from wrapping.
    const auto last = static_cast<std::size_t>(size_ - 16);
    std::size_t i = 0;
    while (i <= last) {
        // Jumps to the next candidate byte, so the full comparison runs just where the first byte
        // matches.
        const void* hit = std::memchr(base + i, 0xE7, last - i + 1);
        if (!hit)
            break;
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
        if (std::memcmp(base + i, fileDataStoreHeader.data(), fileDataStoreHeader.size()) != 0) {
            ++i;
            continue;
        }
        if (std::optional<EmbeddedImage> image = embeddedFile(static_cast<std::int64_t>(i)))
            found.push_back({ static_cast<std::int64_t>(i), std::move(image->mime), std::move(image->data) });
        // Moves past the header bytes and not past the content, so a wrong length cannot hide a
        // file stored further on.
        i += 16;
    }
    return found;
}

std::optional<std::string> Reader::decodeText(std::int64_t start, std::int64_t length, bool ascii) const
{
    if (length < 1 || start < 0 || start > size_ || length > size_ - start)
        return std::nullopt;
    const std::uint8_t* bytes = bytes_.data() + start;
    std::string text;
    if (ascii) {
        const std::string_view raw(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        // Bytes that do not form valid UTF-8 are taken as Latin-1, in which every byte is a
        // character.
        text = Platform::isValidUtf8(raw) ? std::string(raw) : Platform::latin1ToUtf8(raw);
    } else {
        if (length % 2 != 0)
            return std::nullopt;
        std::optional<std::string> decoded = decodeUtf16le(bytes, static_cast<std::size_t>(length / 2));
        if (!decoded)
            return std::nullopt;
        text = std::move(*decoded);
    }
    if (text.empty())
        return std::nullopt;
    std::size_t scalars = 0;
    std::size_t printable = 0;
    std::string cleaned;
    cleaned.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        const std::size_t from = index;
        const char32_t scalar = Platform::nextScalar(text, index);
        ++scalars;
        if (isPrintable(scalar))
            ++printable;
        // NUL characters are removed from the result but still count against the printable share.
        if (scalar != 0)
            cleaned.append(text, from, index - from);
    }
    // The share of printable scalars must exceed 0.9, compared exactly.
    if (printable * 10 <= scalars * 9)
        return std::nullopt;
    if (Platform::trimmedWhitespaceAndNewlines(cleaned).empty() || cleaned.starts_with("<resolutionId"))
        return std::nullopt;
    // Trims the end alone; leading spaces stay.
    const std::size_t keep = cleaned.find_last_not_of(" \t\n\r");
    cleaned.resize(keep == std::string::npos ? 0 : keep + 1);
    return cleaned;
}

// Adds the properties of one set to `into`. The set begins with the OID stream, up to two further
// id streams, the property count and the list of property ids; the values follow in the order of
// those ids. A head that does not fit returns before a value is read, leaving `into` as it was.
void Reader::parsePropertySet(std::int64_t start, std::int64_t end, ObjectData& into) const
{
    if (start > end - 4)
        return;
    const std::uint32_t header = u32(start);
    // The OIDs are read only once the set is known to hold them all, one at a time as used.
    const OidStream oids { start + 4, header & 0xFFFFFF };
    // A stream is a 4-byte header, with its count in the low 24 bits, and 4 bytes for each id. A
    // header of 0x80000002 means two OIDs and no second stream, so the property count stands at
    // start + 12.
    std::int64_t position = start + 4 + 4 * static_cast<std::int64_t>(oids.count);
    // A clear bit 31 means that a second stream follows, and bit 30 then announces a third. Their
    // ids are not kept, but they must be passed over to reach the properties.
    if ((header >> 31) == 0) {
        if (position > end - 4)
            return;
        position += 4 + 4 * static_cast<std::int64_t>(u32(position) & 0xFFFFFF);
        if ((header >> 30) & 1) {
            if (position > end - 4)
                return;
            position += 4 + 4 * static_cast<std::int64_t>(u32(position) & 0xFFFFFF);
        }
    }
    if (position > end - 2)
        return;
    const std::uint32_t count = u16(position);
    if (count >= 0x4000 || 4 * static_cast<std::int64_t>(count) > end - position - 2)
        return;
    const std::int64_t ids = position + 2;
    position = ids + 4 * static_cast<std::int64_t>(count);
    // Counts the OIDs used so far. The properties take them from the stream in turn, nested ones
    // included, so one cursor runs through the whole set.
    std::uint64_t cursor = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        readValue(u32(ids + 4 * i), position, end, oids, cursor, into, 0);
}

void Reader::appendOids(
    std::vector<std::uint32_t>& list, const OidStream& oids, std::uint64_t cursor, std::uint64_t count) const
{
    // Without this test the subtraction below would wrap. With 5 OIDs, a cursor at 3 and a count
    // of 4, the last two are taken.
    if (cursor >= oids.count)
        return;
    const std::uint64_t take = std::min(count, oids.count - cursor);
    for (std::uint64_t i = 0; i < take; ++i)
        list.push_back(u32(oids.start + 4 * static_cast<std::int64_t>(cursor + i)));
}

void Reader::readValue(std::uint32_t propertyId, std::int64_t& position, std::int64_t end,
    const OidStream& oids, std::uint64_t& oidCursor, ObjectData& into, int depth) const
{
    // Bits 26 to 30 hold the type. Bit 31 is left out of the key, so a property is found under one
    // key whether that bit is set or not.
    const std::uint32_t key = propertyId & 0x7FFFFFFF;
    const std::uint32_t type = (propertyId >> 26) & 0x1F;
    switch (type) {
    // These types have no bytes among the values and take no OID, so neither position nor cursor
    // moves.
    case 0x1:
    case 0x2:
    case 0xA:
    case 0xC:
        return;
    case 0x3:
    case 0x4:
    case 0x5:
    case 0x6: {
        const int size = fixedSizeOfType(type);
        // A repeated property keeps its last number here, whereas object references of one
        // property add up in a list.
        into.ints[key] = readFixed(position, size);
        position = advance(position, static_cast<std::uint64_t>(size));
        return;
    }
    case 0x7: {
        // Setting the position to the end gives up the rest of the set: without a trustworthy
        // length, the start of the next value is unknown.
        if (position > end - 4) {
            position = end;
            return;
        }
        const std::int64_t length = u32(position);
        if (length > end - position - 4) {
            position = end;
            return;
        }
        const std::int64_t data = position + 4;
        if (key == PropertyId::textRunIndex) {
            // Cleared first, so a later value replaces the earlier one instead of extending it.
            into.runIndex.clear();
            for (std::int64_t at = data; at < data + length; at += 4)
                into.runIndex.push_back(u32(at));
        } else if (std::optional<std::string> text
            = decodeText(data, length, key == PropertyId::textExtendedAscii)) {
            into.texts[key] = std::move(*text);
        }
        // Moves on by the stored length even when the bytes were not text and nothing was kept.
        position = data + length;
        return;
    }
    case 0x8:
        appendOids(into.objRefs[key], oids, oidCursor, 1);
        oidCursor = saturatingSum(oidCursor, 1);
        return;
    case 0x9: {
        if (position > end - 4) {
            position = end;
            return;
        }
        const std::uint64_t count = u32(position);
        position += 4;
        appendOids(into.objRefs[key], oids, oidCursor, count);
        // The cursor moves by the full count even if fewer OIDs were left; properties after it
        // then find none.
        oidCursor = saturatingSum(oidCursor, count);
        return;
    }
    case 0xB:
    case 0xD:
        position = advance(position, 4);
        return;
    case 0x10: {
        // The array's head is a count and one property id that describes all its elements. The
        // depth limit bounds the recursion between this method and readValues.
        if (position > end - 8 || depth >= maxValueNesting) {
            position = end;
            return;
        }
        const std::uint64_t count = u32(position);
        const std::uint32_t elementId = u32(position + 4);
        position += 8;
        readValues(count, elementId, position, end, oids, oidCursor, into, depth + 1);
        return;
    }
    case 0x11: {
        if (position > end - 2)
            return;
        if (depth >= maxValueNesting) {
            position = end;
            return;
        }
        const std::uint32_t count = u16(position);
        position += 2;
        if (count >= 0x4000 || 4 * static_cast<std::int64_t>(count) > end - position)
            return;
        const std::int64_t ids = position;
        position += 4 * static_cast<std::int64_t>(count);
        // The properties of a nested set go into the same object, so a number or text inside it
        // replaces one of the same key outside.
        for (std::uint32_t i = 0; i < count; ++i)
            readValue(u32(ids + 4 * i), position, end, oids, oidCursor, into, depth + 1);
        return;
    }
    default:
        position = end;
        return;
    }
}

// `count` values of one PropertyID. A run of values that consume no bytes of the set, or whose
// reads do not check the set's end, has its outcome computed at once: a count may reach 2^32.
void Reader::readValues(std::uint64_t count, std::uint32_t propertyId, std::int64_t& position,
    std::int64_t end, const OidStream& oids, std::uint64_t& oidCursor, ObjectData& into, int depth) const
{
    if (count == 0)
        return;
    const std::uint32_t key = propertyId & 0x7FFFFFFF;
    const std::uint32_t type = (propertyId >> 26) & 0x1F;
    switch (type) {
    case 0x1:
    case 0x2:
    case 0xA:
    case 0xC:
        return;
    case 0x3:
    case 0x4:
    case 0x5:
    case 0x6: {
        const auto size = static_cast<std::uint64_t>(fixedSizeOfType(type));
        // Earlier numbers would be overwritten under the same key, so just the last one is read.
        // Three 4-byte values at position 100 give a read at 108 and a new position of 112.
        const std::int64_t last = advance(position, (count - 1) * size);
        into.ints[key] = readFixed(last, static_cast<int>(size));
        position = advance(last, size);
        return;
    }
    case 0xB:
    case 0xD:
        position = advance(position, 4 * count);
        return;
    case 0x8:
        appendOids(into.objRefs[key], oids, oidCursor, count);
        oidCursor = saturatingSum(oidCursor, count);
        return;
    default:
        break;
    }
    // The remaining types consume bytes of the set while it lasts; once the position has reached
    // the end, each further value only sets the position to the end (a PropertySet value leaves
    // it where it is).
    std::uint64_t done = 0;
    const auto inSet = [&] { return type == 0x11 ? position <= end - 2 : position < end; };
    // A pass moves the position forward by at least two bytes or to the end, so the set's size
    // bounds the loop however large the count is.
    for (; done < count && inSet(); ++done)
        readValue(propertyId, position, end, oids, oidCursor, into, depth);
    if (done < count && type != 0x11)
        position = end;
}

Reader::Section Reader::sectionWalk()
{
    Section section;
    // The package layout is tested first, as the list reference read from the file header below
    // belongs to the node-list layout.
    if (Package::matches(*this)) {
        Package package(*this);
        packageComplete_ = package.complete();
        for (Package::Space& space : package.spaces()) {
            section.objectSpaces.push_back({ space.cell, std::move(space.guid) });
            // The objects were decoded along with the package and wait here until objectSpaceWalk
            // is called with the same cell.
            packagedSpaces_.insert_or_assign(space.cell.stp, std::move(space.objects));
        }
        return section;
    }
    walkFileNodeList(u64(172), u32(180), [&](std::uint32_t id, std::int64_t offset, std::int64_t) {
        if (id == 0x090) {
            if (const std::optional<Ref> ref = refAfterHeader(offset)) {
                for (StoredFile& file : fileDataStoreObjects(*ref)) {
                    // Copied first, because the image goes both into the map and into the list;
                    // file.guid is moved from only after its use as a key. For a repeated GUID the
                    // map holds the last image, while the list holds them all, in step with
                    // placedOffsets.
                    EmbeddedImage image { file.mime, file.data };
                    section.imagesByGuid.insert_or_assign(file.guid, image);
                    section.images.emplace_back(std::move(file.guid), std::move(image));
                    section.placedOffsets.push_back(file.offset);
                }
            }
        } else if (id == 0x008) {
            if (const std::optional<Ref> ref = refAfterHeader(offset)) {
                const std::int64_t guidAt = offset + 4 + refByteLen(offset);
                std::optional<std::string> guid;
                // The GUID is left unset when it does not fit the file, as guidString would fill
                // the gap with zeros.
                if (guidAt >= 0 && guidAt <= size_ - 16)
                    guid = guidString(guidAt);
                section.objectSpaces.push_back({ *ref, std::move(guid) });
            }
        }
    });
    return section;
}

// Goes down three levels of lists: the space's nodes 0x010 lead to revision lists, their nodes
// 0x0B0 to group lists, and those hold the objects and file declarations.
Reader::Objects Reader::objectSpaceWalk(const Ref& space)
{
    // A packaged space is handed over once: extract takes the entry out of the map.
    if (auto packaged = packagedSpaces_.extract(space.stp))
        return std::move(packaged.mapped());
    Objects found;
    const auto walk = [this](const Ref& ref, const NodeVisitor& visitor) {
        walkFileNodeList(static_cast<std::uint64_t>(ref.stp), static_cast<std::uint64_t>(ref.cb), visitor);
    };
    // A visitor cannot break off the walk, so this flag makes the visitors ignore the nodes that
    // remain. Objects found before stay in the result.
    bool outOfBudget = false;
    const NodeVisitor groupList = [&](std::uint32_t id, std::int64_t offset, std::int64_t) {
        if (outOfBudget)
            return;
        if (id == 0x0A4 || id == 0x0A5 || id == 0x0C4 || id == 0x0C5) {
            const std::optional<Ref> blob = refAfterHeader(offset);
            if (!blob)
                return;
            // Paid before parsing and for each reference anew, so many nodes that point to one
            // large blob cannot multiply the work without limit.
            if (!budget_.spendPropertyBytes(static_cast<std::uint64_t>(blob->cb))) {
                outOfBudget = true;
                return;
            }
            const std::int64_t body = offset + 4 + refByteLen(offset);
            ObjectData object;
            object.oid = u32(body);
            object.jcid = u32(body + 4) & 0xFFFF;
            parsePropertySet(blob->stp, blob->stp + blob->cb, object);
            // A later declaration of the same id replaces the object as a whole, but `order` keeps
            // its first place.
            const auto [slot, inserted] = found.objects.try_emplace(object.oid);
            if (inserted)
                found.order.push_back(object.oid);
            slot->second = std::move(object);
        } else if (id == 0x072 || id == 0x073) {
            if (auto declaration = readFileDataDecl(offset))
                found.fileDataGuids.insert_or_assign(declaration->first, std::move(declaration->second));
        }
    };
    const NodeVisitor revisionList = [&](std::uint32_t id, std::int64_t offset, std::int64_t) {
        if (id == 0x0B0 && !outOfBudget)
            if (const std::optional<Ref> ref = refAfterHeader(offset))
                walk(*ref, groupList);
    };
    walk(space, [&](std::uint32_t id, std::int64_t offset, std::int64_t) {
        if (id == 0x010 && !outOfBudget)
            if (const std::optional<Ref> ref = refAfterHeader(offset))
                walk(*ref, revisionList);
    });
    return found;
}

} // namespace KorvidKit::OneNote
