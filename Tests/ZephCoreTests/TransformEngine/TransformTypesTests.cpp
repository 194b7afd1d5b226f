/*
 * Pins the small value types that transforms share: the spelling of text kinds, the ranks of
 * verdicts, the wording of errors and the default options. A tiny transform that prints the
 * options it receives makes the defaults visible in its output.
 */
#include "ZephCore/TransformEngine/TextKind.h"
#include "ZephCore/TransformEngine/TextTransform.h"

#include <gtest/gtest.h>

using namespace ZephCore;

TEST(TextKind, RawValuesAreExactAndCaseSensitive)
{
    // Round trip: each kind turns into its raw value and back, so two kinds with the same spelling
    // would fail here.
    for (const TextKind kind : allTextKinds)
        EXPECT_EQ(textKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(textKindFromRawValue("base64"), TextKind::base64);
    EXPECT_EQ(textKindFromRawValue("Base64"), std::nullopt);
    EXPECT_EQ(textKindFromRawValue("JSON"), std::nullopt);
    EXPECT_EQ(textKindFromRawValue(""), std::nullopt);
}

TEST(TransformApplicability, RanksAndAvailability)
{
    const TransformApplicability empty = TransformApplicability::unavailable("Empty input.");
    // The numbers order the verdicts: unavailable 0, possible 2, likely 3, primary 4. A higher
    // rank is a stronger claim on the text.
    EXPECT_EQ(empty.rank(), 0);
    EXPECT_FALSE(empty.isAvailable());
    EXPECT_EQ(empty.reason(), "Empty input.");
    EXPECT_EQ(TransformApplicability::primary().rank(), 4);
    EXPECT_EQ(TransformApplicability::likely().rank(), 3);
    EXPECT_EQ(TransformApplicability::possible().rank(), 2);
    EXPECT_TRUE(TransformApplicability::possible().isAvailable());
}

TEST(TransformError, DescriptionIsTheMessageVerbatim)
{
    const TransformError error = TransformError::invalidInput("Invalid Base64 input.");
    EXPECT_STREQ(error.what(), "Invalid Base64 input.");
    EXPECT_EQ(error.description(), "Invalid Base64 input.");
    EXPECT_EQ(error.kind(), TransformError::Case::invalidInput);
}

namespace {

// Overriding the two-argument transform hides the inherited one-argument form, so the using
// declaration is needed for the call with text alone to compile on this type.
class EchoOptions final : public BuiltinTransform {
public:
    EchoOptions()
        : BuiltinTransform("echo", "Echo", { TextKind::plain }, TextKind::plain)
    {
    }
    using BuiltinTransform::transform;
    TransformApplicability canApply(std::string_view) const override
    {
        return TransformApplicability::possible();
    }
    std::string transform(std::string_view text, const TransformOptions& options) const override
    {
        // Writes the text, then both indents, then t or f for the trailing newline setting, with
        // no separators.
        return std::string(text) + std::to_string(options.jsonIndent) + std::to_string(options.xmlIndent)
            + (options.preserveTrailingNewline ? "t" : "f");
    }
};

} // namespace

TEST(TextTransform, ConvenienceCallUsesDefaultOptions)
{
    const EchoOptions transform;
    // "x22t" is the text x, a JSON indent of 2, an XML indent of 2 and a kept trailing newline.
    EXPECT_EQ(transform.transform("x"), "x22t");
    EXPECT_EQ(transform.transform("x"), transform.transform("x", TransformOptions { 2, 2, true }));
}
