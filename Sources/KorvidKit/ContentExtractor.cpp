/*
 * Keeps the registry of content extractors, which holds the one for OneNote, and finds an
 * extractor by name in the span the caller passes.
 */
#include "KorvidKit/ContentExtractor.h"

#include "KorvidKit/OneNote/OneNoteContentExtractor.h"
#include "Platform/Unicode.h"

#include <string>
#include <vector>

namespace KorvidKit::ContentExtractors {

std::span<const ContentExtractor* const> all()
{
    static const std::vector<const ContentExtractor*> extractors { &OneNoteContentExtractor::shared() };
    return extractors;
}

const ContentExtractor* named(std::string_view name, std::span<const ContentExtractor* const> extractors)
{
    // Just the requested name is lower-cased, so an extractor whose formatName held capitals would
    // not be found.
    const std::string lowered = Platform::lowercased(name);
    for (const ContentExtractor* extractor : extractors) {
        if (extractor->formatName() == lowered)
            return extractor;
    }
    return nullptr;
}

} // namespace KorvidKit::ContentExtractors
