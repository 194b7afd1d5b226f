#pragma once

#include "ZephCore/TransformEngine/TextTransform.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

namespace ZephCore {

// "auto": detects the text's kind and applies the transform the shared registry ranks first
// for it, with the caller's options. Throws notApplicable when there is nothing to apply.
class AutoTransform final : public BuiltinTransform {
public:
    AutoTransform();

    using BuiltinTransform::transform;

    TransformApplicability canApply(std::string_view text) const override;
    std::string transform(std::string_view text, const TransformOptions& options) const override;

    // The transform that transform() would apply to `text`; null when none ranks.
    static TransformPointer picked(std::string_view text);
};

} // namespace ZephCore
