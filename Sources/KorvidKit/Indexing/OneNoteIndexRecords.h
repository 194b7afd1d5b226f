#pragma once

#include "KorvidKit/ByteBuffer.h"

#include <cstdint>
#include <string>

namespace KorvidKit {

// An embedded image of a page, named by the digest of its bytes.
struct OneNoteIndexedAsset {
    std::string sha256 {};
    std::string mimeType {};
    std::int64_t byteSize = 0;
    ByteBuffer data {};
    std::string filename {};

    bool operator==(const OneNoteIndexedAsset&) const = default;
};

// A hyperlink of a page, target and text exactly as written.
struct OneNoteIndexedLink {
    std::string href {};
    std::string linkText {};

    bool operator==(const OneNoteIndexedLink&) const = default;
};

} // namespace KorvidKit
