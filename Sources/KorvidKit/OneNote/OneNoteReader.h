#pragma once

#include "KorvidKit/ByteBuffer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KorvidKit::OneNote {

// The work one extraction may do, each kind bounded by a fixed multiple of the file's size plus a
// floor, so that a small crafted file cannot make a reader loop over the same bytes without end.
// A kind that runs out stops its work quietly; what was read stays.
class WorkBudget {
public:
    // Factors and floors of the four kinds.
    static constexpr std::uint64_t nodeVisitFactor = 4;
    static constexpr std::uint64_t nodeVisitFloor = std::uint64_t { 1 } << 21;
    static constexpr std::uint64_t propertyByteFactor = 8;
    static constexpr std::uint64_t propertyByteFloor = std::uint64_t { 1 } << 24;
    static constexpr std::uint64_t renderStepFactor = 8;
    static constexpr std::uint64_t renderStepFloor = std::uint64_t { 1 } << 21;
    static constexpr std::uint64_t imageByteFactor = 4;
    static constexpr std::uint64_t imageByteFloor = std::uint64_t { 1 } << 24;

    explicit WorkBudget(std::uint64_t fileSize);

    // Each takes `amount` from its kind and answers whether it was there; a refused amount is
    // not taken, so a later smaller one may still pass.
    bool spendNodeVisits(std::uint64_t amount = 1) { return spend(nodeVisits_, amount); }
    bool spendPropertyBytes(std::uint64_t amount) { return spend(propertyBytes_, amount); }
    bool spendRenderSteps(std::uint64_t amount = 1) { return spend(renderSteps_, amount); }
    bool spendImageBytes(std::uint64_t amount) { return spend(imageBytes_, amount); }

    bool canVisitNodes() const { return nodeVisits_ > 0; }

private:
    static bool spend(std::uint64_t& left, std::uint64_t amount);

    std::uint64_t nodeVisits_;
    std::uint64_t propertyBytes_;
    std::uint64_t renderSteps_;
    std::uint64_t imageBytes_;
};

// A chunk of the file that lies wholly inside it.
struct Ref {
    std::int64_t stp = 0;
    std::int64_t cb = 0;

    bool operator==(const Ref&) const = default;
};

// One declared object with its properties by property id.
struct ObjectData {
    std::uint32_t oid = 0;
    std::uint32_t jcid = 0; // the JCID index, low 16 bits
    std::unordered_map<std::uint32_t, std::string> texts {};
    std::unordered_map<std::uint32_t, std::uint64_t> ints {};
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> objRefs {};
    std::vector<std::int64_t> runIndex {};

    const std::vector<std::uint32_t>* refs(std::uint32_t propertyId) const;
    const std::string* text(std::uint32_t propertyId) const;
};

struct EmbeddedImage {
    std::string mime {};
    ByteBuffer data {}; // a view into the file's bytes
};

// A OneNote revision-store file, read without ever failing: bytes outside the file read as zero,
// references that do not fit are ignored and walks stop quietly at what does not fit.
class Reader {
public:
    static constexpr std::uint64_t fragmentMagic = 0xA4567AB1F5F7F4C4;
    static constexpr int maxFragments = 8192;
    static constexpr int maxNodesPerFragment = 200'000;
    // Nested PropertySet and ArrayOfPropertyValues values deeper than this end the property set.
    static constexpr int maxValueNesting = 64;

    struct StoredFile {
        std::string guid {};
        std::string mime {};
        ByteBuffer data {};
        std::int64_t offset = 0;
    };
    struct ScannedImage {
        std::int64_t offset = 0;
        std::string mime {};
        ByteBuffer data {};
    };
    struct ObjectSpace {
        Ref ref {};
        std::optional<std::string> guid {};
    };
    // What the walk of the root file node list finds, in file order.
    struct Section {
        std::vector<ObjectSpace> objectSpaces {};
        std::unordered_map<std::string, EmbeddedImage> imagesByGuid {};
        std::vector<std::pair<std::string, EmbeddedImage>> images {}; // duplicates kept
        std::vector<std::int64_t> placedOffsets {};
    };
    // The declared objects of one object space.
    struct Objects {
        std::unordered_map<std::uint32_t, ObjectData> objects {};
        std::vector<std::uint32_t> order {}; // first declaration order
        std::unordered_map<std::uint32_t, std::string> fileDataGuids {};
    };
    using NodeVisitor = std::function<void(std::uint32_t id, std::int64_t offset, std::int64_t size)>;

    explicit Reader(ByteBuffer bytes);

    const ByteBuffer& bytes() const noexcept { return bytes_; }
    std::int64_t size() const noexcept { return size_; }
    WorkBudget& budget() noexcept { return budget_; }

    std::uint32_t u8(std::int64_t offset) const;
    std::uint32_t u16(std::int64_t offset) const;
    std::uint32_t u32(std::int64_t offset) const;
    std::uint64_t u64(std::int64_t offset) const;

    std::int64_t refByteLen(std::int64_t nodeOffset) const;
    std::optional<Ref> refAfterHeader(std::int64_t nodeOffset) const;
    std::string guidString(std::int64_t offset) const;

    // Calls the visitor for each node of the list starting at (stp, cb), values as stored.
    void walkFileNodeList(std::uint64_t stp, std::uint64_t cb, const NodeVisitor& visitor);
    std::vector<StoredFile> fileDataStoreObjects(const Ref& list);
    std::optional<std::pair<std::uint32_t, std::string>> readFileDataDecl(std::int64_t nodeOffset) const;
    std::optional<EmbeddedImage> embeddedFile(std::int64_t offset) const;
    std::vector<ScannedImage> scanEmbeddedImages() const;

    void parsePropertySet(std::int64_t start, std::int64_t end, ObjectData& into) const;
    std::optional<std::string> decodeText(std::int64_t start, std::int64_t length, bool ascii) const;

    // A section in the package layout (see Package) is read from its data elements instead;
    // whether its package was complete is known after the walk.
    Section sectionWalk();
    Objects objectSpaceWalk(const Ref& space);
    bool packageComplete() const noexcept { return packageComplete_; }

private:
    struct OidStream {
        std::int64_t start = 0;
        std::uint64_t count = 0;
    };
    void readValue(std::uint32_t propertyId, std::int64_t& position, std::int64_t end, const OidStream& oids,
        std::uint64_t& oidCursor, ObjectData& into, int depth) const;
    void readValues(std::uint64_t count, std::uint32_t propertyId, std::int64_t& position, std::int64_t end,
        const OidStream& oids, std::uint64_t& oidCursor, ObjectData& into, int depth) const;
    void appendOids(std::vector<std::uint32_t>& list, const OidStream& oids, std::uint64_t cursor,
        std::uint64_t count) const;
    std::uint64_t readFixed(std::int64_t offset, int size) const;

    ByteBuffer bytes_;
    std::int64_t size_;
    WorkBudget budget_;
    std::unordered_map<std::int64_t, Objects> packagedSpaces_; // by the offset of the cell's mapping
    bool packageComplete_ = false;
};

// The property ids and JCID indexes the extractor reads.
namespace PropertyId {
constexpr std::uint32_t textRunIndex = 0x1C001E12;
constexpr std::uint32_t textExtendedAscii = 0x1C003498;
constexpr std::uint32_t richEditTextUnicode = 0x1C001C22;
constexpr std::uint32_t elementChildNodes = 0x24001C20;
constexpr std::uint32_t contentChildNodes = 0x24001C1F;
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
constexpr std::uint32_t structureElementChildNodes = 0x24001D5F;
constexpr std::uint32_t cachedTitleString = 0x1C001CF3;
constexpr std::uint32_t pageLevel = 0x14001DFF;
constexpr std::uint32_t creationTimeStamp = 0x14001D09;
constexpr std::uint32_t topologyCreationTimeStamp = 0x18001C65;
} // namespace PropertyId

namespace Jcid {
constexpr std::uint32_t pageNode = 0x0B;
constexpr std::uint32_t outlineElementNode = 0x0D;
constexpr std::uint32_t richTextOENode = 0x0E;
constexpr std::uint32_t imageNode = 0x11;
constexpr std::uint32_t tableNode = 0x22;
constexpr std::uint32_t tableRowNode = 0x23;
constexpr std::uint32_t pageMetaData = 0x30;
constexpr std::uint32_t embeddedFileNode = 0x35;
} // namespace Jcid

} // namespace KorvidKit::OneNote
