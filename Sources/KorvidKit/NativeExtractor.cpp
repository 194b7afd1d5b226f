/*
 * Keeps the native extractors in one static vector, so the returned span stays valid after the
 * call.
 */
#include "KorvidKit/NativeExtractor.h"

#include "KorvidKit/PdfExtractor.h"

#include <vector>

namespace KorvidKit::NativeExtractors {

std::span<const NativeExtractor* const> all()
{
    static const std::vector<const NativeExtractor*> extractors { &PdfExtractor::shared() };
    return extractors;
}

} // namespace KorvidKit::NativeExtractors
