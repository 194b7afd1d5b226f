#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Writes small OneNote revision-store files for tests, benchmarks and fuzz seeds, and malformed
// ones on purpose: every structure the section reader walks, with knobs for what a crafted file
// may do (self-looping and oversized fragments, huge counts, shared property sets, truncation).
namespace OneStoreTesting {

using Bytes = std::vector<std::uint8_t>;

void putU16(Bytes& out, std::uint32_t value);
void putU32(Bytes& out, std::uint32_t value);
void putU64(Bytes& out, std::uint64_t value);
void putUtf16(Bytes& out, std::u16string_view text);
// The 16 bytes whose GUID text (mixed-endian, upper-case, no braces) is `text`.
Bytes guidBytes(std::string_view text);

struct ChunkRef {
    std::uint64_t stp = 0;
    std::uint64_t cb = 0;
};

// A property set: the OIDs stream, optional OSIDs and ContextIDs streams, the property ids and
// their data, in the order the methods are called.
class PropertySet {
public:
    PropertySet& noData(std::uint32_t propertyId);
    PropertySet& fixed(std::uint32_t propertyId, std::uint64_t value); // size from the type bits
    PropertySet& text(std::uint32_t propertyId, std::u16string_view text);
    PropertySet& bytes(std::uint32_t propertyId, const Bytes& data); // length-prefixed
    PropertySet& runIndex(const std::vector<std::uint32_t>& bounds);
    PropertySet& objectId(std::uint32_t propertyId, std::uint32_t oid);
    PropertySet& objectIds(std::uint32_t propertyId, const std::vector<std::uint32_t>& oids);
    // ArrayOfPropertyValues: `count` as stored, the element id, and the elements' data as given.
    PropertySet& array(
        std::uint32_t propertyId, std::uint32_t count, std::uint32_t elementId, const Bytes& data);
    // A PropertySet value; its OIDs join this set's stream at this point.
    PropertySet& nested(std::uint32_t propertyId, const PropertySet& inner);
    // Any property id with raw data bytes after it.
    PropertySet& raw(std::uint32_t propertyId, const Bytes& data);
    PropertySet& extraOids(const std::vector<std::uint32_t>& oids);

    // Knobs: OSIDs and ContextIDs streams of `count` entries; a stored OID count other than the
    // real one (the OIDs written stay).
    PropertySet& withOsids(std::uint32_t count, bool contextIds = false);
    PropertySet& withStoredOidCount(std::uint32_t count);

    // The property list alone (count, ids, data), as a nested value stores it.
    Bytes propertyList() const;
    Bytes build() const;

private:
    std::vector<std::uint32_t> oids_;
    std::vector<std::uint32_t> ids_;
    Bytes data_;
    bool osids_ = false;
    bool contextIds_ = false;
    std::uint32_t osidCount_ = 0;
    std::int64_t storedOidCount_ = -1;
};

// Low-level file: a 1024-byte header, then chunks appended at 8-byte boundaries.
class OneStoreWriter {
public:
    OneStoreWriter();

    Bytes& bytes() { return bytes_; }
    std::uint64_t size() const { return bytes_.size(); }
    ChunkRef append(const Bytes& chunk);
    // A FileDataStoreObject holding `data`; the ref covers the whole object.
    ChunkRef appendFileData(const Bytes& data);
    // A fragment of a file node list. `next` is the next fragment's reference (none: zero);
    // `selfLoop` makes it name itself; `padding` adds unused bytes before the trailer.
    ChunkRef appendFragment(const std::vector<Bytes>& nodes, ChunkRef next = {}, bool selfLoop = false,
        std::uint64_t padding = 0, bool terminator = true);
    void setRoot(ChunkRef root);
    Bytes finish() const { return bytes_; }

    // File nodes; stpFormat and cbFormat choose the reference encoding (0 to 3).
    static Bytes node(std::uint32_t id, const Bytes& body);
    static Bytes refNode(
        std::uint32_t id, ChunkRef ref, const Bytes& tail = {}, int stpFormat = 0, int cbFormat = 0);
    static Bytes objectSpaceNode(ChunkRef ref, std::string_view guid, int stpFormat = 0, int cbFormat = 0);
    static Bytes declarationNode(std::uint32_t id, ChunkRef blob, std::uint32_t oid, std::uint32_t jcid,
        int stpFormat = 0, int cbFormat = 0);
    static Bytes fileDataDeclarationNode(
        std::uint32_t id, std::uint32_t oid, std::uint32_t jcid, std::u16string_view reference);
    static Bytes fileDataStoreNode(ChunkRef object, std::string_view guid);

private:
    Bytes bytes_;
};

// A section built from object spaces and embedded files, laid out as a real one is.
class SectionBuilder {
public:
    struct Object {
        std::uint32_t oid = 0;
        std::uint32_t jcid = 0;
        PropertySet properties {};
    };
    struct Space {
        std::string guid {};
        std::vector<Object> objects {};
        std::vector<std::pair<std::uint32_t, std::string>> fileData {}; // oid, GUID text of the file
    };

    void addFile(std::string guid, Bytes data) { files_.push_back({ std::move(guid), std::move(data) }); }
    void addSpace(Space space) { spaces_.push_back(std::move(space)); }
    Bytes build() const;

private:
    std::vector<std::pair<std::string, Bytes>> files_;
    std::vector<Space> spaces_;
};

// Common property ids and object kinds for building pages.
namespace Ids {
constexpr std::uint32_t richText = 0x1C001C22;
constexpr std::uint32_t asciiText = 0x1C003498;
constexpr std::uint32_t textRunIndex = 0x1C001E12;
constexpr std::uint32_t elementChildNodes = 0x24001C20;
constexpr std::uint32_t contentChildNodes = 0x24001C1F;
constexpr std::uint32_t structureElementChildNodes = 0x24001D5F;
constexpr std::uint32_t listNodes = 0x24001C26;
constexpr std::uint32_t paragraphStyle = 0x2000342C;
constexpr std::uint32_t textRunFormatting = 0x24001E13;
constexpr std::uint32_t fontColor = 0x14001C0C;
constexpr std::uint32_t fontSize = 0x10001C0B;
constexpr std::uint32_t font = 0x1C001C0A;
constexpr std::uint32_t paragraphStyleId = 0x1C00345A;
constexpr std::uint32_t pictureContainer = 0x20001C3F;
constexpr std::uint32_t embeddedFileContainer = 0x20001D9B;
constexpr std::uint32_t embeddedFileName = 0x1C001D9C;
constexpr std::uint32_t cachedTitleString = 0x1C001CF3;
constexpr std::uint32_t pageLevel = 0x14001DFF;
constexpr std::uint32_t creationTimeStamp = 0x14001D09;
constexpr std::uint32_t topologyCreationTimeStamp = 0x18001C65;

constexpr std::uint32_t page = 0x0B;
constexpr std::uint32_t outline = 0x0C;
constexpr std::uint32_t outlineElement = 0x0D;
constexpr std::uint32_t richTextNode = 0x0E;
constexpr std::uint32_t image = 0x11;
constexpr std::uint32_t table = 0x22;
constexpr std::uint32_t tableRow = 0x23;
constexpr std::uint32_t tableCell = 0x24;
constexpr std::uint32_t pageMetaData = 0x30;
constexpr std::uint32_t embeddedFile = 0x35;
constexpr std::uint32_t style = 0x12;
} // namespace Ids

// A property id of `type` (bits 26 to 30) and `id`.
constexpr std::uint32_t propertyId(std::uint32_t type, std::uint32_t id)
{
    return (type << 26) | id;
}

} // namespace OneStoreTesting
