#pragma once

#include "KorvidKit/ByteBuffer.h"
#include "KorvidKit/FormatSpec.h"
#include "KorvidKit/Node.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace KorvidKit {

// A format parser written in code, for formats no spec can describe. Implementations are
// stateless singletons; the facade tries them before any spec.
class NativeExtractor {
public:
    virtual ~NativeExtractor() = default;

    // The identifier the extractor is chosen by and listed under.
    virtual std::string_view formatName() const = 0;
    // A cheap signature test for automatic detection.
    virtual bool matches(std::span<const std::uint8_t> data) const = 0;
    // The whole tree of the input; `specs` are the built-in specs by name. Throws on failure.
    virtual Node parse(const ByteBuffer& data, const std::map<std::string, FormatSpec>& specs) const = 0;
};

namespace NativeExtractors {

// The registered extractors in trial order, built once and never changed.
std::span<const NativeExtractor* const> all();

} // namespace NativeExtractors

} // namespace KorvidKit
