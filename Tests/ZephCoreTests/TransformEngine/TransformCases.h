/*
 * Looks up transforms by id in the shared registry and runs tables of cases against them. Each row
 * names a transform, an input and what should come of it: a verdict, an output or an error. The
 * expect functions put the id and the input into the failure trace, so one test can hold many
 * rows.
 */
#pragma once

#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Table-driven checks of the built-in transforms, reached through the shared registry.
namespace ZephCore::TransformCases {

// The reference outlives the local pointer, so it depends on the shared registry keeping the
// transform registered. An unknown id throws std::logic_error instead of returning null.
inline const TextTransform& builtin(std::string_view id)
{
    const TransformPointer transform = TransformRegistry::shared().byId(id);
    if (!transform)
        throw std::logic_error("no built-in transform " + std::string(id));
    return *transform;
}

inline std::vector<std::string> names(const std::vector<TransformPointer>& transforms)
{
    std::vector<std::string> result;
    for (const TransformPointer& transform : transforms)
        result.push_back(transform->displayName());
    return result;
}

// "primary", "likely", "possible" or the unavailable reason.
inline std::string describe(const TransformApplicability& verdict)
{
    switch (verdict.verdict()) {
    case TransformApplicability::Case::primary:
        return "primary";
    case TransformApplicability::Case::likely:
        return "likely";
    case TransformApplicability::Case::possible:
        return "possible";
    case TransformApplicability::Case::unavailable:
        return verdict.reason();
    }
    // Reached just for a value outside the four cases, which then reads as an empty string.
    return {};
}

struct VerdictCase {
    std::string id;
    std::string text;
    std::string verdict; // as describe() gives it
};

struct OutputCase {
    std::string id;
    std::string text;
    std::string expected;
};

struct FailureCase {
    std::string id;
    std::string text;
    TransformError::Case kind;
    std::string message;
};

inline void expectVerdicts(std::span<const VerdictCase> cases)
{
    for (const VerdictCase& c : cases) {
        // PrintToString quotes and escapes the input, so tabs and line breaks show up in the
        // trace.
        SCOPED_TRACE(c.id + " on " + testing::PrintToString(c.text));
        EXPECT_EQ(describe(builtin(c.id).canApply(c.text)), c.verdict);
    }
}

inline void expectOutputs(std::span<const OutputCase> cases, const TransformOptions& options = {})
{
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.id + " on " + testing::PrintToString(c.text));
        try {
            EXPECT_EQ(builtin(c.id).transform(c.text, options), c.expected);
        } catch (const std::exception& error) {
            // Catching here turns an exception into a failure of this row, and the rows after it
            // still run.
            ADD_FAILURE() << "threw " << error.what();
        }
    }
}

// Both the kind and the exact message must match. An exception of another type, such as the one
// for an unknown id, is not caught here and ends the test.
inline void expectFailures(std::span<const FailureCase> cases)
{
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.id + " on " + testing::PrintToString(c.text));
        try {
            builtin(c.id).transform(c.text);
            ADD_FAILURE() << "did not throw";
        } catch (const TransformError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_STREQ(error.what(), c.message.c_str());
        }
    }
}

} // namespace ZephCore::TransformCases
