/*
 * Assembles the built-in transforms into one list and holds the helpers their factories share. The
 * helpers supply the sets of accepted text kinds and a verdict that looks at nothing but the
 * length. The factories themselves are declared in the header, so a new transform takes effect
 * here only once it is added to the list.
 */
#include "ZephCore/TransformEngine/BuiltinTransforms.h"

#include "ZephCore/TransformEngine/AutoTransform.h"

namespace ZephCore {

namespace detail {

TextKindSet everyTextKind()
{
    return TextKindSet(allTextKinds.begin(), allTextKinds.end());
}

TextKindSet everyTextKindBut(TextKind excluded)
{
    TextKindSet kinds = everyTextKind();
    kinds.erase(excluded);
    return kinds;
}

TransformApplicability possibleUnlessEmpty(std::string_view text)
{
    return text.empty() ? TransformApplicability::unavailable("Empty input.")
                        : TransformApplicability::possible();
}

} // namespace detail

std::vector<TransformPointer> makeBuiltinTransforms()
{
    using namespace detail;
    // Moving an entry can change which of two equally scored transforms AutoTransform picks.
    return {
        std::make_shared<AutoTransform>(),
        makeRot13Transform(),
        makeRot18Transform(),
        makeJsonBeautifyTransform(),
        makeJsonMinifyTransform(),
        makeXmlBeautifyTransform(),
        makeHtmlEscapeTransform(),
        makeHtmlUnescapeTransform(),
        makeUrlEncodeTransform(),
        makeUrlDecodeTransform(),
        makeUrlRemoveQueryTransform(),
        makeBase64EncodeTransform(),
        makeBase64DecodeTransform(),
        makeUppercaseTransform(),
        makeLowercaseTransform(),
        makeTrimTransform(),
        makeLinesTrimTransform(),
        makeLinesSortTransform(),
        makeLinesUniqueTransform(),
        makeLinesSortUniqueTransform(),
        makeAsciiTransform(),
    };
}

} // namespace ZephCore
