/*
 * Rewrites text character by character: rotation of letters and digits, change of case, and
 * trimming at both ends. The factories at the end bind a plain function and the shared length
 * verdict into a FunctionTransform, so no text is kept between calls. Rotation is done here, while
 * case and trimming are left to Platform.
 */
#include "ZephCore/TransformEngine/BuiltinTransforms.h"

#include "Platform/Unicode.h"

namespace ZephCore::detail {

namespace {

// ASCII letters by 13 places; with `digits`, ASCII digits by 5 as well. Bytes of multi-byte
// UTF-8 sequences are never ASCII, so a byte walk is a walk over scalars here.
template <bool digits> std::string rotated(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // Both shifts are half their cycle, so a second pass restores the text: 'n' gives (13 +
        // 13) % 26 = 0, which is 'a', and '7' gives (7 + 5) % 10 = 2.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>('a' + (c - 'a' + 13) % 26);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>('A' + (c - 'A' + 13) % 26);
        else if (digits && c >= '0' && c <= '9')
            c = static_cast<char>('0' + (c - '0' + 5) % 10);
    }
    return out;
}

std::string trimmed(std::string_view text)
{
    return std::string(Platform::trimmedWhitespaceAndNewlines(text));
}

TextKindSet caseKinds()
{
    // JSON is absent, as a change of case would turn its "true" into "TRUE"; so is Base64, where
    // case carries data.
    return { TextKind::plain, TextKind::markdown, TextKind::url, TextKind::unknown };
}

} // namespace

TransformPointer makeRot13Transform()
{
    return std::make_shared<FunctionTransform>(
        "rot13", "ROT-13", everyTextKind(), TextKind::plain, possibleUnlessEmpty, rotated<false>);
}

TransformPointer makeRot18Transform()
{
    return std::make_shared<FunctionTransform>(
        "rot18", "ROT-18", everyTextKind(), TextKind::plain, possibleUnlessEmpty, rotated<true>);
}

TransformPointer makeUppercaseTransform()
{
    return std::make_shared<FunctionTransform>("text.uppercase", "Uppercase", caseKinds(), TextKind::plain,
        possibleUnlessEmpty, Platform::uppercased);
}

TransformPointer makeLowercaseTransform()
{
    return std::make_shared<FunctionTransform>("text.lowercase", "Lowercase", caseKinds(), TextKind::plain,
        possibleUnlessEmpty, Platform::lowercased);
}

TransformPointer makeTrimTransform()
{
    return std::make_shared<FunctionTransform>(
        "text.trim", "Trim", caseKinds(), TextKind::plain, possibleUnlessEmpty, trimmed);
}

} // namespace ZephCore::detail
