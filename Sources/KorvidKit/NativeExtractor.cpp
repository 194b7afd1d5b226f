#include "KorvidKit/NativeExtractor.h"

#include <vector>

namespace KorvidKit::NativeExtractors {

std::span<const NativeExtractor* const> all()
{
    // Filled in trial order as the native extractors arrive.
    static const std::vector<const NativeExtractor*> extractors{};
    return extractors;
}

} // namespace KorvidKit::NativeExtractors
