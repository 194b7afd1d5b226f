#pragma once

#include "KorvidKit/OneNote/OneNoteReader.h"

#include <string>
#include <vector>

namespace KorvidKit::OneNote {

// A section saved by OneNote for the web: the revision store's objects carried in the data
// elements of a file-synchronization package rather than in file node lists. Each object space
// is a cell; its objects are those of the cell's current revision and the revisions it builds
// on. The reading never fails: what does not fit is left out, as in the node-list layout.
class Package {
public:
    struct Space {
        Ref cell {}; // the storage index's mapping of the cell
        std::string guid {};
        Reader::Objects objects {};
    };

    // Whether the header names the package layout.
    static bool matches(const Reader& reader);
    explicit Package(Reader& reader);

    // The package's closing mark was reached: the file is not cut short.
    bool complete() const noexcept { return complete_; }
    // The cells of the document's own context, in the storage index's order.
    std::vector<Space>& spaces() noexcept { return spaces_; }

private:
    struct Item {
        std::uint32_t type = 0;
        std::int64_t offset = 0; // the payload's
        std::int64_t length = 0;
    };
    struct Element {
        std::uint64_t type = 0;
        std::vector<Item> items {};
    };

    void readElements(std::int64_t position);
    void readSpaces();
    void addObjectGroup(
        const Element& group, Reader::Objects& objects, std::unordered_map<std::string, std::uint32_t>& ids);
    const Element* element(const std::string& id, std::uint64_t type) const;

    Reader& reader_;
    bool complete_ = false;
    std::unordered_map<std::string, Element> elements_;
    std::vector<std::string> storageIndexes_;
    std::vector<std::string> storageManifests_;
    std::vector<Space> spaces_;
};

} // namespace KorvidKit::OneNote
