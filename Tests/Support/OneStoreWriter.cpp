/*
 * Builds the bytes of a section file, with integers stored low byte first. A PropertySet collects
 * property ids, their data and object ids, and build() lays them out as one blob. OneStoreWriter
 * appends chunks and hands back a ChunkRef for each, and its node functions wrap such references
 * in nodes that go into further fragments. A chunk therefore has to be appended before the node
 * that points to it is made. SectionBuilder::build() follows that order from the blobs up to the
 * root, whose place is written into the header last.
 */
#include "OneStoreWriter.h"

#include <array>
#include <stdexcept>

namespace OneStoreTesting {

namespace {

constexpr std::array<std::uint8_t, 16> sectionFileType { 0xE4, 0x52, 0x5C, 0x7B, 0x8C, 0xD8, 0xA7, 0x4D, 0xAE,
    0xB1, 0x53, 0x78, 0xD0, 0x29, 0x96, 0xD3 };
constexpr std::array<std::uint8_t, 16> fileDataHeader { 0xE7, 0x16, 0xE3, 0xBD, 0x65, 0x26, 0x11, 0x45, 0xA4,
    0xC4, 0x8D, 0x4D, 0x0B, 0x7A, 0x9E, 0xAC };
constexpr std::uint64_t fragmentMagic = 0xA4567AB1F5F7F4C4;

// Position formats 2 and 3 and size formats 2 and 3 store eighths, so position 1024 is written as
// 128. The low three bits are lost, so these formats suit only multiples of 8, and the one-byte
// size reaches no further than 2040.
void putRef(Bytes& out, ChunkRef ref, int stpFormat, int cbFormat)
{
    switch (stpFormat) {
    case 0:
        putU64(out, ref.stp);
        break;
    case 1:
        putU32(out, static_cast<std::uint32_t>(ref.stp));
        break;
    case 2:
        putU16(out, static_cast<std::uint32_t>(ref.stp / 8));
        break;
    default:
        putU32(out, static_cast<std::uint32_t>(ref.stp / 8));
        break;
    }
    switch (cbFormat) {
    case 0:
        putU32(out, static_cast<std::uint32_t>(ref.cb));
        break;
    case 1:
        putU64(out, ref.cb);
        break;
    case 2:
        out.push_back(static_cast<std::uint8_t>(ref.cb / 8));
        break;
    default:
        putU16(out, static_cast<std::uint32_t>(ref.cb / 8));
        break;
    }
}

std::uint32_t typeOf(std::uint32_t propertyId)
{
    // The type is in bits 26 to 30, and the mask leaves out bit 31: 0x14000000 gives 0x5.
    return (propertyId >> 26) & 0x1F;
}

} // namespace

// Bits above the low 16 are dropped without an error: 0x1234 becomes 34 12.
void putU16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(Bytes& out, std::uint32_t value)
{
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

void putU64(Bytes& out, std::uint64_t value)
{
    putU32(out, static_cast<std::uint32_t>(value));
    putU32(out, static_cast<std::uint32_t>(value >> 32));
}

void putUtf16(Bytes& out, std::u16string_view text)
{
    for (const char16_t unit : text)
        putU16(out, unit);
}

Bytes guidBytes(std::string_view text)
{
    std::string hex;
    for (const char c : text) {
        if (c != '-' && c != '{' && c != '}')
            hex += c;
    }
    if (hex.size() != 32)
        throw std::invalid_argument("guid text needs 32 hex digits");
    std::array<std::uint8_t, 16> plain {};
    for (std::size_t i = 0; i < 16; ++i)
        plain[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    // The first three groups of a guid are stored with their bytes reversed and the rest in text
    // order, so "01020304-0506-0708" at the start becomes 04 03 02 01 06 05 08 07.
    static constexpr std::array<int, 16> order { 3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15 };
    Bytes out(16);
    for (std::size_t i = 0; i < 16; ++i)
        out[static_cast<std::size_t>(order[i])] = plain[i];
    return out;
}

PropertySet& PropertySet::raw(std::uint32_t propertyId, const Bytes& data)
{
    // Ids and data are kept in two lists in the order of the calls, and nothing but that order
    // ties a value to its id. Every method that adds a property ends here and adds one id.
    ids_.push_back(propertyId);
    data_.insert(data_.end(), data.begin(), data.end());
    return *this;
}

PropertySet& PropertySet::noData(std::uint32_t propertyId)
{
    return raw(propertyId, {});
}

PropertySet& PropertySet::fixed(std::uint32_t propertyId, std::uint64_t value)
{
    Bytes data;
    // The id decides how wide the value is: one, two or four bytes for types 0x3, 0x4 and 0x5,
    // otherwise eight. Higher bits of a value too large for its type are cut off.
    switch (typeOf(propertyId)) {
    case 0x3:
        data.push_back(static_cast<std::uint8_t>(value));
        break;
    case 0x4:
        putU16(data, static_cast<std::uint32_t>(value));
        break;
    case 0x5:
        putU32(data, static_cast<std::uint32_t>(value));
        break;
    default:
        putU64(data, value);
        break;
    }
    return raw(propertyId, data);
}

PropertySet& PropertySet::bytes(std::uint32_t propertyId, const Bytes& value)
{
    Bytes data;
    // The length prefix counts bytes, so a text of three UTF-16 units is stored with the length 6.
    putU32(data, static_cast<std::uint32_t>(value.size()));
    data.insert(data.end(), value.begin(), value.end());
    return raw(propertyId, data);
}

PropertySet& PropertySet::text(std::uint32_t propertyId, std::u16string_view value)
{
    Bytes encoded;
    putUtf16(encoded, value);
    return bytes(propertyId, encoded);
}

PropertySet& PropertySet::runIndex(const std::vector<std::uint32_t>& bounds)
{
    Bytes encoded;
    for (const std::uint32_t bound : bounds)
        putU32(encoded, bound);
    return bytes(Ids::textRunIndex, encoded);
}

PropertySet& PropertySet::objectId(std::uint32_t propertyId, std::uint32_t oid)
{
    // The object id goes into the shared list at the front of the blob and the property itself has
    // no data. Ids are thus matched to properties by order, and calls must be made in the order
    // the properties are to be read.
    oids_.push_back(oid);
    return raw(propertyId, {});
}

PropertySet& PropertySet::objectIds(std::uint32_t propertyId, const std::vector<std::uint32_t>& oids)
{
    oids_.insert(oids_.end(), oids.begin(), oids.end());
    Bytes data;
    // Just the number of ids is stored with the property; the ids themselves are in the shared
    // list.
    putU32(data, static_cast<std::uint32_t>(oids.size()));
    return raw(propertyId, data);
}

PropertySet& PropertySet::array(
    std::uint32_t propertyId, std::uint32_t count, std::uint32_t elementId, const Bytes& elements)
{
    // The count is written as given and not checked against the elements. Object ids that the
    // elements refer to have to be added with extraOids().
    Bytes data;
    putU32(data, count);
    putU32(data, elementId);
    data.insert(data.end(), elements.begin(), elements.end());
    return raw(propertyId, data);
}

PropertySet& PropertySet::nested(std::uint32_t propertyId, const PropertySet& inner)
{
    // The blob has a single list of object ids, so the inner set's ids join the outer one at this
    // point in the order. Only the inner property list is embedded; its own header settings are
    // not carried over.
    oids_.insert(oids_.end(), inner.oids_.begin(), inner.oids_.end());
    return raw(propertyId, inner.propertyList());
}

PropertySet& PropertySet::extraOids(const std::vector<std::uint32_t>& oids)
{
    oids_.insert(oids_.end(), oids.begin(), oids.end());
    return *this;
}

PropertySet& PropertySet::withOsids(std::uint32_t count, bool contextIds)
{
    osids_ = true;
    osidCount_ = count;
    contextIds_ = contextIds;
    return *this;
}

PropertySet& PropertySet::withStoredOidCount(std::uint32_t count)
{
    // Changes the count in the header while build() still writes all the ids, which lets a test
    // make the two disagree.
    storedOidCount_ = count;
    return *this;
}

Bytes PropertySet::propertyList() const
{
    Bytes out;
    // The count and all the ids come first, followed by all the data, and not id and value in
    // pairs.
    putU16(out, static_cast<std::uint32_t>(ids_.size()));
    for (const std::uint32_t id : ids_)
        putU32(out, id);
    out.insert(out.end(), data_.begin(), data_.end());
    return out;
}

Bytes PropertySet::build() const
{
    Bytes out;
    const auto count = storedOidCount_ >= 0 ? static_cast<std::uint32_t>(storedOidCount_)
                                            : static_cast<std::uint32_t>(oids_.size());
    // The count takes the low 24 bits. Bit 31 is set when the second id list is absent, so two
    // object ids and nothing else give 0x80000002.
    std::uint32_t header = count & 0xFFFFFF;
    if (!osids_)
        header |= 1u << 31;
    if (contextIds_)
        header |= 1u << 30;
    putU32(out, header);
    for (const std::uint32_t oid : oids_)
        putU32(out, oid);
    if (osids_) {
        putU32(out, osidCount_);
        // The ids themselves are zeros. Three of them with context ids add 32 bytes: a count and
        // 12 zero bytes, twice.
        out.resize(out.size() + 4 * std::size_t { osidCount_ });
        if (contextIds_) {
            putU32(out, osidCount_);
            out.resize(out.size() + 4 * std::size_t { osidCount_ });
        }
    }
    const Bytes list = propertyList();
    out.insert(out.end(), list.begin(), list.end());
    return out;
}

OneStoreWriter::OneStoreWriter()
    : bytes_(1024, 0)
{
    std::copy(sectionFileType.begin(), sectionFileType.end(), bytes_.begin());
}

ChunkRef OneStoreWriter::append(const Bytes& chunk)
{
    // Pads to the next multiple of 8, from 1029 to 1032 for example, which is what lets references
    // store positions in eighths. The returned size leaves the padding out.
    bytes_.resize((bytes_.size() + 7) / 8 * 8, 0);
    const ChunkRef ref { bytes_.size(), chunk.size() };
    bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
    return ref;
}

ChunkRef OneStoreWriter::appendFileData(const Bytes& data)
{
    Bytes object(fileDataHeader.begin(), fileDataHeader.end());
    // Holds the size before padding, so a reader can tell the data from the zeros after it. With 5
    // bytes of data the object is 36 + 5, padded to 48, and 64 with the footer.
    putU64(object, data.size());
    putU32(object, 0);
    putU64(object, 0);
    object.insert(object.end(), data.begin(), data.end());
    object.resize((object.size() + 7) / 8 * 8, 0);
    object.insert(object.end(), fileDataHeader.begin(), fileDataHeader.end()); // footer, not read
    return append(object);
}

ChunkRef OneStoreWriter::appendFragment(
    const std::vector<Bytes>& nodes, ChunkRef next, bool selfLoop, std::uint64_t padding, bool terminator)
{
    Bytes fragment;
    putU64(fragment, fragmentMagic);
    putU32(fragment, 0x10);
    putU32(fragment, 0);
    for (const Bytes& node : nodes)
        fragment.insert(fragment.end(), node.begin(), node.end());
    if (terminator)
        putU32(fragment, 0x0FF);
    fragment.resize(fragment.size() + padding, 0);
    // A fragment that points to itself needs its position before it is appended, so this repeats
    // the rounding in append(), and nothing may be appended in between. The 20 bytes are what
    // still follows: an 8-byte position, a 4-byte size and the 8-byte closing value.
    const std::uint64_t at = (bytes_.size() + 7) / 8 * 8;
    const std::uint64_t length = fragment.size() + 20;
    if (selfLoop)
        next = { at, length };
    putU64(fragment, next.stp);
    putU32(fragment, static_cast<std::uint32_t>(next.cb));
    putU64(fragment, 0x8BC215C38233BA4B);
    return append(fragment);
}

void OneStoreWriter::setRoot(ChunkRef root)
{
    // Overwrites the header in place, the position at 172 and the size at 180, so the file does
    // not grow.
    for (int i = 0; i < 8; ++i)
        bytes_[172 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(root.stp >> (8 * i));
    for (int i = 0; i < 4; ++i)
        bytes_[180 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(root.cb >> (8 * i));
}

Bytes OneStoreWriter::node(std::uint32_t id, const Bytes& body)
{
    Bytes out;
    // The low 10 bits hold the id and the bits above them the node's size with these four bytes
    // included: id 0x0B0 with an 8-byte body gives 0x30B0. The size has 13 bits, up to 8191,
    // before it runs into the format bits set by refNode().
    putU32(out, id | static_cast<std::uint32_t>((body.size() + 4) << 10));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes OneStoreWriter::refNode(std::uint32_t id, ChunkRef ref, const Bytes& tail, int stpFormat, int cbFormat)
{
    Bytes body;
    putRef(body, ref, stpFormat, cbFormat);
    body.insert(body.end(), tail.begin(), tail.end());
    Bytes out = node(id, body);
    // The position format takes bits 23 and 24, which lie in two different bytes, and the size
    // format bits 25 and 26. They must be the formats putRef() used, or the reference is read with
    // the wrong widths.
    out[2] = static_cast<std::uint8_t>(out[2] | ((stpFormat & 1) << 7));
    out[3] = static_cast<std::uint8_t>(out[3] | (stpFormat >> 1) | (cbFormat << 1));
    return out;
}

Bytes OneStoreWriter::objectSpaceNode(ChunkRef ref, std::string_view guid, int stpFormat, int cbFormat)
{
    Bytes tail = guidBytes(guid);
    putU32(tail, 1);
    return refNode(0x008, ref, tail, stpFormat, cbFormat);
}

Bytes OneStoreWriter::declarationNode(
    std::uint32_t id, ChunkRef blob, std::uint32_t oid, std::uint32_t jcid, int stpFormat, int cbFormat)
{
    Bytes tail;
    putU32(tail, oid);
    putU32(tail, jcid | 0x00020000);
    tail.push_back(1); // cRef
    if (id == 0x0C4 || id == 0x0C5)
        tail.resize(tail.size() + 16, 0); // md5hash
    return refNode(id, blob, tail, stpFormat, cbFormat);
}

Bytes OneStoreWriter::fileDataDeclarationNode(
    std::uint32_t id, std::uint32_t oid, std::uint32_t jcid, std::u16string_view reference)
{
    Bytes body;
    putU32(body, oid);
    putU32(body, jcid);
    // This field is four bytes wide for id 0x073 and one byte for others, which shifts everything
    // after it.
    if (id == 0x073)
        putU32(body, 1);
    else
        body.push_back(1);
    // Counts UTF-16 units here, not bytes as PropertySet::text() does.
    putU32(body, static_cast<std::uint32_t>(reference.size()));
    putUtf16(body, reference);
    putU32(body, 0); // Extension
    return node(id, body);
}

Bytes OneStoreWriter::fileDataStoreNode(ChunkRef object, std::string_view guid)
{
    return refNode(0x094, object, guidBytes(guid));
}

Bytes SectionBuilder::build() const
{
    OneStoreWriter writer;
    std::vector<Bytes> rootNodes;
    // Without files the root gets no file store node at all, not an empty one.
    if (!files_.empty()) {
        std::vector<Bytes> storeNodes;
        for (const auto& [guid, data] : files_)
            storeNodes.push_back(OneStoreWriter::fileDataStoreNode(writer.appendFileData(data), guid));
        rootNodes.push_back(OneStoreWriter::refNode(0x090, writer.appendFragment(storeNodes)));
    }
    for (const Space& space : spaces_) {
        std::vector<Bytes> groupNodes;
        for (const Object& object : space.objects) {
            const ChunkRef blob = writer.append(object.properties.build());
            groupNodes.push_back(OneStoreWriter::declarationNode(0x0A4, blob, object.oid, object.jcid));
        }
        for (const auto& [oid, guid] : space.fileData) {
            // The braces are added here, so the guid is given without them. Copying char by char
            // into UTF-16 is enough because the text is plain ASCII.
            const std::string reference = "<ifndf>{" + guid + "}";
            groupNodes.push_back(OneStoreWriter::fileDataDeclarationNode(
                0x072, oid, 0x11, std::u16string(reference.begin(), reference.end())));
        }
        // Each fragment is appended before the one that refers to it: the group, then the
        // revisions, then the manifest, which the root node of the space names.
        const ChunkRef group = writer.appendFragment(groupNodes);
        const ChunkRef revisions = writer.appendFragment({ OneStoreWriter::refNode(0x0B0, group) });
        const ChunkRef manifest = writer.appendFragment({ OneStoreWriter::refNode(0x010, revisions) });
        rootNodes.push_back(OneStoreWriter::objectSpaceNode(manifest, space.guid));
    }
    writer.setRoot(writer.appendFragment(rootNodes));
    return writer.finish();
}

} // namespace OneStoreTesting
