/*
 * Hands a text to one of the registered transforms and rewrites nothing itself. Both transform()
 * and picked() detect the kind, ask the shared registry for its ranking and take the front entry.
 * Text of whitespace and newlines alone is refused by transform() before any detection, whereas
 * picked() goes straight to the ranking.
 */
#include "ZephCore/TransformEngine/AutoTransform.h"

#include "Platform/Unicode.h"
#include "ZephCore/TransformEngine/BuiltinTransforms.h"
#include "ZephCore/TransformEngine/TextKindDetector.h"

namespace ZephCore {

AutoTransform::AutoTransform()
    : BuiltinTransform("auto", "Auto", detail::everyTextKind(), TextKind::unknown)
{
}

TransformApplicability AutoTransform::canApply(std::string_view text) const
{
    // Trimming serves this test alone: transform() passes the untrimmed text to the chosen
    // transform, so surrounding whitespace is still there.
    if (Platform::trimmedWhitespaceAndNewlines(text).empty())
        return TransformApplicability::unavailable("Empty input.");
    return TransformApplicability::likely();
}

std::string AutoTransform::transform(std::string_view text, const TransformOptions& options) const
{
    const TransformApplicability verdict = canApply(text);
    if (!verdict.isAvailable())
        throw TransformError::notApplicable(verdict.reason());
    const TextKind kind = TextKindDetector::detect(text);
    const std::vector<TransformPointer> candidates = TransformRegistry::shared().ranked(text, kind);
    if (candidates.empty()) {
        throw TransformError::notApplicable("No transform is applicable to the current input (detected kind: "
            + std::string(rawValue(kind)) + ").");
    }
    return candidates.front()->transform(text, options);
}

TransformPointer AutoTransform::picked(std::string_view text)
{
    const std::vector<TransformPointer> candidates
        = TransformRegistry::shared().ranked(text, TextKindDetector::detect(text));
    return candidates.empty() ? nullptr : candidates.front();
}

} // namespace ZephCore
