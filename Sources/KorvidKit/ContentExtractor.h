#pragma once

#include "KorvidKit/ByteBuffer.h"
#include "KorvidKit/Node.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace KorvidKit {

// Turns a whole document into a content tree (pages and their content) rather than a field tree.
// Implementations are stateless singletons.
class ContentExtractor {
public:
    virtual ~ContentExtractor() = default;

    // The identifier the extractor is chosen by.
    virtual std::string_view formatName() const = 0;
    // Whether the input's signature fits.
    virtual bool matches(std::span<const std::uint8_t> data) const = 0;
    // The content tree; its failures reach the caller unchanged.
    virtual Node extract(const ByteBuffer& data, std::optional<std::string_view> title) const = 0;
};

namespace ContentExtractors {

// The registered extractors in trial order, built once and never changed.
std::span<const ContentExtractor* const> all();

// The first of `extractors` whose formatName equals the name lower-cased.
const ContentExtractor* named(std::string_view name, std::span<const ContentExtractor* const> extractors);
inline const ContentExtractor* named(std::string_view name)
{
    return named(name, all());
}

} // namespace ContentExtractors

} // namespace KorvidKit
