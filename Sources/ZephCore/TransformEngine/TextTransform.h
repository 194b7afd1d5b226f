#pragma once

#include "ZephCore/TransformEngine/TextKind.h"
#include "ZephCore/TransformEngine/TransformApplicability.h"
#include "ZephCore/TransformEngine/TransformError.h"
#include "ZephCore/TransformEngine/TransformOptions.h"

#include <string>
#include <string_view>

namespace ZephCore {

// A pure text-to-text operation: no state, no files, no clipboard. It returns the whole
// result or throws (TransformError, or the JSON writer's error passed on).
class TextTransform {
public:
    virtual ~TextTransform() = default;

    virtual const std::string& id() const = 0;
    virtual const std::string& displayName() const = 0;
    virtual const TextKindSet& inputKinds() const = 0;
    virtual TextKind outputKind() const = 0;

    // Never throws, never changes anything.
    virtual TransformApplicability canApply(std::string_view text) const = 0;
    virtual std::string transform(std::string_view text, const TransformOptions& options) const = 0;

    // With TransformOptions{} (2, 2, true).
    std::string transform(std::string_view text) const { return transform(text, TransformOptions {}); }
};

// The four constants every built-in transform fixes at construction.
class BuiltinTransform : public TextTransform {
public:
    BuiltinTransform(std::string id, std::string displayName, TextKindSet inputKinds, TextKind outputKind)
        : id_(std::move(id))
        , displayName_(std::move(displayName))
        , inputKinds_(std::move(inputKinds))
        , outputKind_(outputKind)
    {
    }

    const std::string& id() const final { return id_; }
    const std::string& displayName() const final { return displayName_; }
    const TextKindSet& inputKinds() const final { return inputKinds_; }
    TextKind outputKind() const final { return outputKind_; }

    using TextTransform::transform;

private:
    std::string id_;
    std::string displayName_;
    TextKindSet inputKinds_;
    TextKind outputKind_;
};

} // namespace ZephCore
