/*
 * Recognises the package layout by a format GUID, then decodes it in two passes. The first walks
 * the stream objects from a fixed offset and files the data elements under their ids, keeping the
 * offsets and lengths of their items. The second resolves ids through that map, so it must come
 * after: from storage indexes to cell manifests, along chains of revision manifests, to object
 * groups. Their objects are merged per space under small numeric ids, with the reader parsing the
 * property sets. Both passes draw on the reader's work budget.
 */
#include "KorvidKit/OneNote/OneNotePackage.h"

#include <array>
#include <optional>
#include <unordered_set>

namespace KorvidKit::OneNote {

namespace {

// guidFileFormat of the package layout, {638DE92F-A6D4-4BC1-9A36-B3FC2511A5B7}, as stored.
constexpr std::array<std::uint8_t, 16> packageFormat { 0x2F, 0xE9, 0x8D, 0x63, 0xD4, 0xA6, 0xC1, 0x4B, 0x9A,
    0x36, 0xB3, 0xFC, 0x25, 0x11, 0xA5, 0xB7 };
constexpr std::int64_t formatOffset = 48;
constexpr std::int64_t packagingStart = 68;

// Stream object types.
constexpr std::uint32_t packagingStartType = 0x7A;
constexpr std::uint32_t elementPackageType = 0x15;
constexpr std::uint32_t dataElementType = 0x01;
constexpr std::uint32_t cellMappingType = 0x0E;
constexpr std::uint32_t revisionMappingType = 0x0D;
constexpr std::uint32_t manifestRootType = 0x07;
constexpr std::uint32_t currentRevisionType = 0x0B;
constexpr std::uint32_t revisionManifestType = 0x1A;
constexpr std::uint32_t groupReferenceType = 0x19;
constexpr std::uint32_t objectDeclarationType = 0x18;
constexpr std::uint32_t blobDeclarationType = 0x05;
constexpr std::uint32_t objectDataType = 0x16;
constexpr std::uint32_t blobReferenceType = 0x1C;

// Data element types.
constexpr std::uint64_t storageIndexElement = 1;
constexpr std::uint64_t storageManifestElement = 2;
constexpr std::uint64_t cellManifestElement = 3;
constexpr std::uint64_t revisionManifestElement = 4;
constexpr std::uint64_t objectGroupElement = 5;

// Partitions of an object's data.
constexpr std::uint64_t propertySetPartition = 1;
constexpr std::uint64_t jcidPartition = 4;

// Revisions built on one another further than this are left out.
constexpr int maxRevisionDepth = 256;

// For a start, `next` is the payload's offset and `length` its size; an end has no length.
struct Header {
    bool start = false;
    bool compound = false;
    std::uint32_t type = 0;
    std::int64_t length = 0;
    std::int64_t next = 0; // where the payload (or what follows an end) begins
};

// Reads the package's variable-length fields; a field that does not fit the file sets `failed`.
class Cursor {
public:
    Cursor(const Reader& reader, std::int64_t position)
        : reader_(reader)
        , position_(position)
    {
    }

    std::int64_t position() const noexcept { return position_; }
    bool failed() const noexcept { return failed_; }

    std::uint64_t compact()
    {
        // The lowest set bit of the first byte gives the width in bytes, and the value is the
        // little-endian number above that bit. 0x0B has bit 0 set, so it is one byte and yields 5;
        // in 0x06 0x01 the lowest is bit 1, so it is two bytes and yields 0x0106 >> 2 = 65. The
        // bytes 0 and 0x80 stand apart: a lone zero, and a marker before a full 64-bit number.
        const std::uint32_t first = reader_.u8(position_);
        if (first == 0)
            return advanced(1, 0);
        if (first == 0x80)
            return advanced(9, reader_.u64(position_ + 1));
        for (int width = 1; width <= 7; ++width) {
            if (first & (1u << (width - 1))) {
                std::uint64_t value = 0;
                for (int k = width - 1; k >= 0; --k)
                    value = (value << 8) | reader_.u8(position_ + k);
                return advanced(width, value >> width);
            }
        }
        failed_ = true;
        return 0;
    }

    // An extended GUID as 20 bytes (the GUID, then its number), empty for the null one.
    std::string extendedGuid()
    {
        const std::uint32_t first = reader_.u8(position_);
        std::int64_t width = 0;
        std::uint32_t number = 0;
        // The reader gives 0 past the end of the file, so a cursor standing there also lands here,
        // and advanced() then marks the failure.
        if (first == 0) {
            advanced(1, 0);
            return {};
        }
        // The low bits of the first byte tell how the number before the GUID is stored: 5, 10, 17
        // or 32 bits of it in 1, 2, 3 or 5 bytes. 0x0C ends in binary 100, so it is one byte
        // holding the number 1.
        if ((first & 0x07) == 0x04) {
            width = 1;
            number = first >> 3;
        } else if ((first & 0x3F) == 0x20) {
            width = 2;
            number = reader_.u16(position_) >> 6;
        } else if ((first & 0x7F) == 0x40) {
            width = 3;
            number = (reader_.u32(position_) & 0xFFFFFF) >> 7;
        } else if (first == 0x80) {
            width = 5;
            number = reader_.u32(position_ + 1);
        } else {
            failed_ = true;
            return {};
        }
        // The key has the same form whatever width the number was stored in, so one id compares
        // equal across its encodings. A field cut off by the end of the file still yields a key,
        // so callers must look at failed() and not at the key.
        std::string key(20, '\0');
        for (int k = 0; k < 16; ++k)
            key[static_cast<std::size_t>(k)] = static_cast<char>(reader_.u8(position_ + width + k));
        for (int k = 0; k < 4; ++k)
            key[static_cast<std::size_t>(16 + k)] = static_cast<char>((number >> (8 * k)) & 0xFF);
        advanced(width + 16, 0);
        return key;
    }

    // A zero first byte is the whole of a null serial number; the other form takes 25 bytes.
    void serialNumber() { advanced(reader_.u8(position_) == 0 ? 1 : 25, 0); }

    // A stream object header.
    Header header()
    {
        Header header;
        const std::uint32_t first = reader_.u8(position_);
        switch (first & 0x03) {
        case 0: { // 16-bit start
            // Bit 2 is the compound flag, six bits of type follow, and the upper seven are the
            // length. A type above 0x3F, such as the packaging start's 0x7A, therefore needs the
            // 32-bit form.
            const std::uint32_t bits = reader_.u16(position_);
            header = { true, (bits & 0x04) != 0, (bits >> 3) & 0x3F, bits >> 9, 0 };
            advanced(2, 0);
            break;
        }
        case 2: { // 32-bit start
            const std::uint32_t bits = reader_.u32(position_);
            header = { true, (bits & 0x04) != 0, (bits >> 3) & 0x3FFF, bits >> 17, 0 };
            advanced(4, 0);
            // The largest value of the 15-bit field means that the true length follows as a
            // compact number. The cap keeps the cast from turning it negative.
            if (header.length == 0x7FFF)
                header.length = static_cast<std::int64_t>(std::min<std::uint64_t>(compact(), INT64_MAX));
            break;
        }
        // The package's own end, type 0x15, is the single byte 0x55: 0x15 << 2, plus 1.
        case 1: // 8-bit end
            header = { false, false, first >> 2, 0, 0 };
            advanced(1, 0);
            break;
        default: // 16-bit end
            header = { false, false, reader_.u16(position_) >> 2, 0, 0 };
            advanced(2, 0);
            break;
        }
        // Taken last, so that it lies behind a length stored after the header.
        header.next = position_;
        return header;
    }

    void skip(std::int64_t length)
    {
        // Compares with what remains instead of adding first, so a huge length cannot overflow the
        // position.
        if (length < 0 || length > reader_.size() - position_)
            failed_ = true;
        else
            position_ += length;
    }

private:
    std::uint64_t advanced(std::int64_t width, std::uint64_t value)
    {
        // The value is returned even when the field runs past the file. The flag is not cleared
        // again, so one test after a series of reads covers the whole series.
        if (width > reader_.size() - position_)
            failed_ = true;
        else
            position_ += width;
        return value;
    }

    const Reader& reader_;
    std::int64_t position_;
    bool failed_ = false;
};

// Needs a key of at least 16 bytes, so not the empty null id; readSpaces drops null spaces before
// calling it. The number after the GUID is left out.
std::string guidOf(const std::string& key)
{
    ByteBuffer bytes(std::vector<std::uint8_t>(key.begin(), key.begin() + 16));
    return Reader(bytes).guidString(0);
}

} // namespace

bool Package::matches(const Reader& reader)
{
    // A file too short for the GUID is refused without a size check, as the reader gives 0 past
    // the end and no byte of the GUID is 0.
    for (std::size_t k = 0; k < packageFormat.size(); ++k)
        if (reader.u8(formatOffset + static_cast<std::int64_t>(k)) != packageFormat[k])
            return false;
    return true;
}

// Leaves the package empty and not complete when either opening header is not the expected one.
// readSpaces also runs after readElements has stopped early, so a file cut short gives the spaces
// that can still be resolved.
Package::Package(Reader& reader)
    : reader_(reader)
{
    Cursor cursor(reader_, packagingStart);
    const Header start = cursor.header();
    if (!start.start || start.type != packagingStartType)
        return;
    cursor.skip(start.length);
    const Header package = cursor.header();
    if (cursor.failed() || !package.start || package.type != elementPackageType)
        return;
    cursor.skip(package.length);
    if (cursor.failed())
        return;
    readElements(cursor.position());
    readSpaces();
}

void Package::readElements(std::int64_t position)
{
    // On a field that does not fit, the element being read is dropped and those stored before it
    // stay. `complete_` becomes true for the package's own end mark alone.
    Cursor cursor(reader_, position);
    while (!cursor.failed() && reader_.budget().spendNodeVisits()) {
        const Header header = cursor.header();
        if (cursor.failed())
            return;
        if (!header.start) {
            complete_ = header.type == elementPackageType;
            return;
        }
        if (header.type != dataElementType || !header.compound)
            return;
        const std::string id = cursor.extendedGuid();
        cursor.serialNumber();
        Element element { cursor.compact(), {} };
        // Its stream objects up to its own end; compound ones only group their items.
        int depth = 0;
        // `depth` counts the compound objects open inside the element; an end met at 0 is the
        // element's own. For a compound start, a plain item, an end and an end, the depth goes 1,
        // 1, 0, and the last end closes the element.
        while (!cursor.failed() && reader_.budget().spendNodeVisits()) {
            const Header inner = cursor.header();
            if (cursor.failed())
                return;
            if (!inner.start) {
                if (depth == 0)
                    break;
                --depth;
            } else {
                // A compound object's own fields come before the objects it holds.
                if (inner.compound)
                    ++depth;
                else
                    element.items.push_back({ inner.type, inner.next, inner.length });
                cursor.skip(inner.length);
            }
        }
        if (cursor.failed())
            return;
        if (element.type == storageIndexElement)
            storageIndexes_.push_back(id);
        else if (element.type == storageManifestElement)
            storageManifests_.push_back(id);
        elements_.insert_or_assign(id, std::move(element));
    }
}

// An element of another type counts as missing, so a reference to the wrong kind is not read with
// the wrong field layout.
const Package::Element* Package::element(const std::string& id, std::uint64_t type) const
{
    const auto found = elements_.find(id);
    return found == elements_.end() || found->second.type != type ? nullptr : &found->second;
}

void Package::readSpaces()
{
    // The document's own context is that of its storage manifest's roots; cells of other
    // contexts hold other versions of the same spaces.
    std::optional<std::string> context;
    // The first root with a readable, non-null context decides. Where there is none, `context`
    // stays unset and the cells below are not filtered by it.
    for (const std::string& id : storageManifests_) {
        for (const Item& item : elements_.at(id).items) {
            if (item.type != manifestRootType || context)
                continue;
            Cursor cursor(reader_, item.offset);
            cursor.extendedGuid(); // the root's own id, then its cell: context and space
            std::string rootContext = cursor.extendedGuid();
            if (!cursor.failed() && !rootContext.empty())
                context = std::move(rootContext);
        }
    }
    std::unordered_set<std::string> seen;
    for (const std::string& id : storageIndexes_) {
        const Element& index = elements_.at(id);
        // Maps a revision to the element holding its manifest. It is filled from the whole index
        // first, so the order of the index's items does not matter.
        std::unordered_map<std::string, std::string> revisions;
        for (const Item& item : index.items) {
            if (item.type != revisionMappingType)
                continue;
            Cursor cursor(reader_, item.offset);
            std::string revision = cursor.extendedGuid();
            std::string manifest = cursor.extendedGuid();
            if (!cursor.failed())
                revisions.insert_or_assign(std::move(revision), std::move(manifest));
        }
        for (const Item& item : index.items) {
            if (item.type != cellMappingType)
                continue;
            Cursor cursor(reader_, item.offset);
            const std::string cellContext = cursor.extendedGuid();
            const std::string space = cursor.extendedGuid();
            const std::string manifestId = cursor.extendedGuid();
            // The order of the tests matters: a space is marked as seen only once its context has
            // matched, so a cell of another context cannot take the place of the wanted one. Of
            // two mappings of one space, the first is used.
            if (cursor.failed() || space.empty() || (context && cellContext != *context)
                || !seen.insert(space).second)
                continue;
            const Element* manifest = element(manifestId, cellManifestElement);
            if (!manifest)
                continue;
            // The mapping's offset also identifies the space later: the reader files its objects
            // under cell.stp and finds them again by it.
            Space found { { item.offset, item.length }, guidOf(space), {} };
            // One numbering for the whole space, so an object rewritten in a later revision keeps
            // its id.
            std::unordered_map<std::string, std::uint32_t> ids;
            for (const Item& current : manifest->items) {
                if (current.type != currentRevisionType)
                    continue;
                Cursor at(reader_, current.offset);
                const std::string revision = at.extendedGuid();
                // The revisions a cell's current one builds on come first, as they were written.
                std::vector<const Element*> chain;
                std::unordered_set<std::string> visited;
                // Goes from the newest revision back through its bases. A null base ends the
                // chain, and `visited` breaks a circle of revisions.
                for (std::string next = revision;
                     !next.empty() && chain.size() < maxRevisionDepth && visited.insert(next).second;) {
                    const auto mapped = revisions.find(next);
                    // A revision without a mapping is itself tried as an element id.
                    const Element* revisionManifest
                        = element(mapped == revisions.end() ? next : mapped->second, revisionManifestElement);
                    if (!revisionManifest)
                        break;
                    if (!reader_.budget().spendNodeVisits())
                        break;
                    chain.push_back(revisionManifest);
                    next.clear();
                    for (const Item& field : revisionManifest->items) {
                        if (field.type != revisionManifestType)
                            continue;
                        // The first id is the revision's own, the second the base it builds on.
                        Cursor fields(reader_, field.offset);
                        fields.extendedGuid();
                        next = fields.extendedGuid();
                    }
                }
                // addObjectGroup lets a later object replace an earlier one, so the oldest base
                // must go first. If revision 3 builds on 2 and 2 on 1, the chain holds 3, 2, 1 and
                // is applied as 1, 2, 3.
                for (auto revisionManifest = chain.rbegin(); revisionManifest != chain.rend();
                     ++revisionManifest) {
                    for (const Item& field : (*revisionManifest)->items) {
                        if (field.type != groupReferenceType)
                            continue;
                        Cursor group(reader_, field.offset);
                        if (const Element* objects = element(group.extendedGuid(), objectGroupElement))
                            addObjectGroup(*objects, found.objects, ids);
                    }
                }
            }
            spaces_.push_back(std::move(found));
        }
    }
}

void Package::addObjectGroup(
    const Element& group, Reader::Objects& objects, std::unordered_map<std::string, std::uint32_t>& ids)
{
    // Numbers start at 1 in order of first use, which leaves 0 free to mean no object.
    const auto idOf = [&](const std::string& key) {
        return ids.try_emplace(key, static_cast<std::uint32_t>(ids.size() + 1)).first->second;
    };
    // Declarations and their data come in two runs of the same order.
    std::vector<std::pair<std::string, std::uint64_t>> declarations;
    std::vector<const Item*> data;
    // Many cells may share one group: every reading of it counts against the file's budget.
    for (const Item& item : group.items) {
        // Running out here drops the whole group, as no object is added before this loop ends.
        if (!reader_.budget().spendNodeVisits())
            return;
        if (item.type == objectDeclarationType || item.type == blobDeclarationType) {
            Cursor cursor(reader_, item.offset);
            std::string object = cursor.extendedGuid();
            if (item.type == blobDeclarationType)
                cursor.extendedGuid();
            const std::uint64_t partition = cursor.compact();
            // An unreadable declaration still takes its place in the list; otherwise the ones
            // after it would be paired with the wrong data.
            declarations.emplace_back(cursor.failed() ? std::string() : std::move(object), partition);
        } else if (item.type == objectDataType || item.type == blobReferenceType) {
            data.push_back(&item);
        }
    }
    // An object's jcid and its properties come as separate declarations under one id and are
    // brought together here.
    struct Parts {
        std::optional<std::uint32_t> jcid {};
        const Item* propertySet = nullptr;
    };
    std::vector<std::string> order;
    std::unordered_map<std::string, Parts> parts;
    for (std::size_t k = 0; k < declarations.size() && k < data.size(); ++k) {
        const auto& [object, partition] = declarations[k];
        if (object.empty() || data[k]->type != objectDataType)
            continue;
        const auto [slot, inserted] = parts.try_emplace(object);
        if (inserted)
            order.push_back(object);
        if (partition == propertySetPartition)
            slot->second.propertySet = data[k];
        if (partition == jcidPartition) {
            Cursor cursor(reader_, data[k]->offset);
            // Two lists stand before the bytes: object ids, then pairs of ids. They are read just
            // to get past them, and a count that is too large ends at the first read beyond the
            // file.
            for (std::uint64_t n = cursor.compact(); n > 0 && !cursor.failed(); --n)
                cursor.extendedGuid();
            for (std::uint64_t n = cursor.compact(); n > 0 && !cursor.failed(); --n) {
                cursor.extendedGuid();
                cursor.extendedGuid();
            }
            const std::uint64_t length = cursor.compact();
            if (!cursor.failed() && length >= 4)
                slot->second.jcid = reader_.u32(cursor.position()) & 0xFFFF;
        }
    }
    for (const std::string& key : order) {
        const Parts& found = parts.at(key);
        ObjectData object;
        object.oid = idOf(key);
        object.jcid = found.jcid.value_or(0);
        if (found.propertySet) {
            Cursor cursor(reader_, found.propertySet->offset);
            std::vector<std::uint32_t> references;
            // A null reference gets a number too, so that the positions of those after it still
            // match the stored ids. No object carries that number, because empty keys were skipped
            // above.
            for (std::uint64_t n = cursor.compact(); n > 0 && !cursor.failed(); --n)
                references.push_back(idOf(cursor.extendedGuid()));
            for (std::uint64_t n = cursor.compact(); n > 0 && !cursor.failed(); --n) {
                cursor.extendedGuid();
                cursor.extendedGuid();
            }
            const std::uint64_t length = cursor.compact();
            const std::int64_t start = cursor.position();
            // An object whose set does not fit or cannot be paid for is left out whole, so a
            // version from an older revision stays in place.
            if (cursor.failed() || length > static_cast<std::uint64_t>(reader_.size() - start)
                || !reader_.budget().spendPropertyBytes(length))
                continue;
            reader_.parsePropertySet(start, start + static_cast<std::int64_t>(length), object);
            // The set names objects by stored ids that stand, one by one, for the references.
            std::unordered_map<std::uint32_t, std::uint32_t> standsFor;
            // With stored ids 0x11 and 0x22 beside references numbered 5 and 9, a property list of
            // { 0x22 } becomes { 9 }. An id without a reference becomes 0.
            const std::uint64_t stored = reader_.u32(start) & 0xFFFFFF;
            for (std::size_t k = 0; k < references.size() && k < stored; ++k)
                standsFor.try_emplace(
                    reader_.u32(start + 4 + 4 * static_cast<std::int64_t>(k)), references[k]);
            for (auto& [property, list] : object.objRefs)
                for (std::uint32_t& id : list) {
                    const auto mapped = standsFor.find(id);
                    id = mapped == standsFor.end() ? 0 : mapped->second;
                }
        }
        // The object is replaced as a whole, without merging in older properties, while `order`
        // keeps the place of its first appearance.
        const auto [slot, inserted] = objects.objects.try_emplace(object.oid);
        if (inserted)
            objects.order.push_back(object.oid);
        slot->second = std::move(object);
    }
}

} // namespace KorvidKit::OneNote
