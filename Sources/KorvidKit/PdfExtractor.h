#pragma once

#include "KorvidKit/NativeExtractor.h"

namespace KorvidKit {

// The document information of a PDF: header version, object count, linearization, encryption, XMP
// presence and the /Info entries, found by scanning the raw text (no cross-reference or object
// stream reading, no decompression). Stateless; every scan is linear in the file's size.
class PdfExtractor final : public NativeExtractor {
public:
    static const PdfExtractor& shared();

    std::string_view formatName() const override { return "pdf"; }
    // True when the data begins with "%PDF-".
    bool matches(std::span<const std::uint8_t> data) const override;
    // Throws ParseError at offset 0 for data without the header; any other shortfall gives a
    // smaller tree. `specs` are not used.
    Node parse(const ByteBuffer& data, const std::map<std::string, FormatSpec>& specs) const override;
};

} // namespace KorvidKit
