#pragma once

#include "KorvidKit/Indexing/IndexModel.h"
#include "KorvidKit/Indexing/OneNoteIndexRecords.h"
#include "KorvidKit/Node.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KorvidKit {

// One page of a OneNote section as the corpus index keeps it.
struct OneNoteIndexedPage {
    std::int64_t ordinal = 0;
    std::string anchor {};
    std::string title {};
    std::optional<std::string> dateText {};
    std::string plainText {};
    std::string contentHash {}; // SHA-256 of the title, a NUL and the plain text
    std::optional<std::string> pageGuid {};
    std::int64_t pageLevel = 1;
    std::optional<std::string> parentTitle {};
    std::string taxonomyPath {};
    std::vector<OneNoteIndexedAsset> assets {}; // image bytes are views of the section's buffer
    std::vector<OneNoteIndexedLink> links {};

    bool operator==(const OneNoteIndexedPage&) const = default;
};

// A OneNote content tree as index records; pure functions of the tree.
namespace OneNoteContentIndex {

std::vector<OneNoteIndexedPage> pages(const Node& root);
std::vector<IndexedTextDocument> documents(const Node& root, const std::vector<std::string>& taxonomyPrefix);
// The "text" values of the node and its descendants, depth first, one line each.
std::string plainText(const Node& node);
// 64 lower-case hexadecimal digits.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

// The anchors of an HTML fragment, href and text exactly as written.
std::vector<OneNoteIndexedLink> parseAnchors(std::string_view html);
// The file extension of an image type: png, jpg, gif, bmp, webp, else bin.
std::string_view fileExtension(std::string_view mimeType);

} // namespace OneNoteContentIndex

} // namespace KorvidKit
