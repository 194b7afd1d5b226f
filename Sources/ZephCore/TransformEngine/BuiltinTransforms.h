#pragma once

#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

// The built-in transforms in registration order (the order equal scores keep when ranked).
std::vector<TransformPointer> makeBuiltinTransforms();

namespace detail {

TextKindSet everyTextKind();
TextKindSet everyTextKindBut(TextKind excluded);
// The verdict of the transforms that run on any text of length one or more.
TransformApplicability possibleUnlessEmpty(std::string_view text);

// A built-in transform that ignores its options: a verdict function and a rewrite function.
class FunctionTransform final : public BuiltinTransform {
public:
    using Verdict = TransformApplicability (*)(std::string_view);
    using Rewrite = std::string (*)(std::string_view);

    FunctionTransform(std::string id, std::string displayName, TextKindSet inputKinds, TextKind outputKind,
        Verdict verdict, Rewrite rewrite)
        : BuiltinTransform(std::move(id), std::move(displayName), std::move(inputKinds), outputKind)
        , verdict_(verdict)
        , rewrite_(rewrite)
    {
    }

    using BuiltinTransform::transform;

    TransformApplicability canApply(std::string_view text) const override { return verdict_(text); }
    std::string transform(std::string_view text, const TransformOptions&) const override
    {
        return rewrite_(text);
    }

private:
    Verdict verdict_;
    Rewrite rewrite_;
};

// EncodingTransforms.cpp
TransformPointer makeHtmlEscapeTransform(); // "html.escape"
TransformPointer makeHtmlUnescapeTransform(); // "html.unescape"
TransformPointer makeUrlEncodeTransform(); // "url.encode"
TransformPointer makeUrlDecodeTransform(); // "url.decode"
TransformPointer makeUrlRemoveQueryTransform(); // "url.removeQuery"
TransformPointer makeBase64EncodeTransform(); // "base64.encode"
TransformPointer makeBase64DecodeTransform(); // "base64.decode"

// JsonTransforms.cpp
TransformPointer makeJsonBeautifyTransform(); // "json.beautify"
TransformPointer makeJsonMinifyTransform(); // "json.minify"

// XmlBeautifyTransform.cpp
TransformPointer makeXmlBeautifyTransform(); // "xml.beautify"

// LineTransforms.cpp
TransformPointer makeLinesTrimTransform(); // "lines.trim"
TransformPointer makeLinesSortTransform(); // "lines.sort"
TransformPointer makeLinesUniqueTransform(); // "lines.unique"
TransformPointer makeLinesSortUniqueTransform(); // "lines.sortUnique"

// CharacterTransforms.cpp
TransformPointer makeRot13Transform(); // "rot13"
TransformPointer makeRot18Transform(); // "rot18"
TransformPointer makeUppercaseTransform(); // "text.uppercase"
TransformPointer makeLowercaseTransform(); // "text.lowercase"
TransformPointer makeTrimTransform(); // "text.trim"

// AsciiExtractor.cpp
TransformPointer makeAsciiTransform(); // "ascii"

} // namespace detail

} // namespace ZephCore
