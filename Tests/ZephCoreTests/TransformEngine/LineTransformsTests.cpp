#include "TransformCases.h"

using namespace ZephCore;
using namespace ZephCore::TransformCases;

TEST(LineTransforms, Verdicts)
{
    const VerdictCase cases[] = {
        { "lines.trim", "", "Empty input." },
        { "lines.trim", "x", "possible" },
        { "lines.sort", "", "Only one line." },
        { "lines.sort", "one\n", "Only one line." },
        { "lines.unique", "one\r\n", "Only one line." },
        { "lines.sortUnique", "a\nb", "likely" },
        { "lines.sort", "\n\n", "likely" },
    };
    expectVerdicts(cases);
}

TEST(LineTransforms, Outputs)
{
    const OutputCase cases[] = {
        { "lines.trim", " a \t\n\u00A0b\u3000\n\n", "a\nb\n\n" },
        { "lines.trim", "", "" },
        { "lines.trim", "\n", "\n" },
        { "lines.sort", "a10\na9\nB\n", "a9\na10\nB\n" },
        { "lines.sort", "b\nA\na", "A\na\nb" },
        { "lines.sort", "x\n\ny", "\nx\ny" },
        { "lines.unique", "x\n x\nx\ny\nx", "x\n x\ny" },
        // Canonically equivalent lines are equal: a precomposed and a decomposed "é".
        { "lines.unique", "caf\u00E9\ncafe\u0301\nCAF\u00C9", "caf\u00E9\nCAF\u00C9" },
        // Malformed bytes are compared as they are, not collapsed into one replacement.
        { "lines.unique", "\xFF\n\xFE\n\xFF\n", "\xFF\n\xFE\n" },
        { "lines.sortUnique", "b\na\nb\na\n", "a\nb\n" },
        // A text ending without LF keeps its last line and gains no LF.
        { "lines.sortUnique", "b\na", "a\nb" },
    };
    expectOutputs(cases);
}

TEST(LineTransforms, CrLfTextKeepsCrLfOnEveryLine)
{
    const OutputCase cases[] = {
        { "lines.sort", "b\r\nc\r\na\r\n", "a\r\nb\r\nc\r\n" },
        { "lines.sort", "b\r\na", "a\r\nb" },
        { "lines.unique", "a\r\nb\r\na", "a\r\nb" },
        { "lines.sortUnique", "b\r\na\r\nb\r\n", "a\r\nb\r\n" },
        { "lines.trim", " a \r\n b\t\r\n", "a\r\nb\r\n" },
        // Mixed line ends: a CR stays part of its line.
        { "lines.sort", "b\r\na\n", "a\nb\r\n" },
        { "lines.unique", "a\r\na\n", "a\r\na\n" },
    };
    expectOutputs(cases);
}
