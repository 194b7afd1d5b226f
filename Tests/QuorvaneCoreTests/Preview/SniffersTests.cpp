/*
 * Checks the three text sniffers of the previews against tables of sample texts and the yes or no
 * each must give. The tests hand their sniffer as a function pointer to one shared helper, which
 * calls it once per row, so no state passes between rows.
 */
#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/MermaidRenderer.h"
#include "Quorvane/Core/Preview/SVGRenderer.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

struct Verdict {
    QString text;
    bool expected;
};

void expectVerdicts(bool (*sniff)(QStringView), std::initializer_list<Verdict> verdicts)
{
    for (const Verdict& verdict : verdicts) {
        SCOPED_TRACE(verdict.text.toStdString());
        EXPECT_EQ(sniff(verdict.text), verdict.expected);
    }
}

} // namespace

TEST(MermaidRenderer, LooksLikeMermaidVerdicts)
{
    // Six non-blank lines are looked at: five lines before the keyword pass, six do not, and
    // leading blank lines are not counted. A lone carriage return ends no line, so seven of them
    // still leave gantt on the first. Keywords match in mid-sentence and in either letter case,
    // but graph at the end of a line does not count.
    expectVerdicts(MermaidRenderer::looksLikeMermaid,
        {
            { u""_s, false },
            { u" \n\t\r\n\u2028 "_s, false },
            { u"graph TD\n  A --> B"_s, true },
            { u"\n\n\n\n\n\n\n\nflowchart LR\n  a --> b"_s, true },
            { u"1\n2\n3\n4\n5\nsequenceDiagram"_s, true },
            { u"1\n2\n3\n4\n5\n6\nsequenceDiagram"_s, false },
            { u"1\r\n2\r\n3\r\n4\r\n5\r\ngantt\r\n"_s, true },
            { u"1\r2\r3\r4\r5\r6\r7\rgantt"_s, true },
            { u"I like apple pie"_s, true },
            { u"a long journey home"_s, true },
            { u"the graph"_s, false },
            { u"graph\nTD"_s, false },
            { u"STATEDIAGRAM-V2\n[*] --> A"_s, true },
            { u"ErDiagram"_s, true },
            { u"xychart-beta"_s, true },
            { u"hello world"_s, false },
            { u"P\u0130E"_s, false },
        });
}

TEST(SVGRenderer, LooksLikeSVGVerdicts)
{
    // The limit here is eight non-blank lines: seven before the tag pass, eight do not. A longer
    // name that begins with svg passes too, while a blank after the bracket fails.
    expectVerdicts(SVGRenderer::looksLikeSVG,
        {
            { u""_s, false },
            { u"\n \n"_s, false },
            { u"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"_s, true },
            { u"<?xml version=\"1.0\"?>\n<svg>"_s, true },
            { u"<?xml version=\"1.0\"?>\r\n<SVG>"_s, true },
            { u"<html>\n<body>\n<p>x</p>\n<svg></svg>"_s, true },
            { u"1\n2\n3\n4\n5\n6\n7\n<svg>"_s, true },
            { u"1\n2\n3\n4\n5\n6\n7\n8\n<svg>"_s, false },
            { u"\n\n\n\n\n\n\n\n\n<svg>"_s, true },
            { u"< svg>"_s, false },
            { u"<svgx"_s, true },
        });
}

TEST(MarkdownRenderer, ContainsMermaidFenceVerdicts)
{
    // The fence must open its line, after optional blanks that include U+00A0 but not U+2028. Text
    // after the name does not matter, so mermaidgraph passes; a fourth backtick or a space before
    // the name fails.
    expectVerdicts(MarkdownRenderer::containsMermaidFence,
        {
            { u""_s, false },
            { u"  \n\n"_s, false },
            { u"```mermaid\ngraph TD\n```"_s, true },
            { u"# T\n\n~~~mermaid\n"_s, true },
            { u"text\r\n```mmd\r\n"_s, true },
            { u"~~~MMD"_s, true },
            { u" \t\u00A0```Mermaid"_s, true },
            { u"```mermaid-js"_s, true },
            { u"```mermaidgraph"_s, true },
            { u"````mermaid"_s, false },
            { u"> ```mermaid"_s, false },
            { u"```\n    ```mermaid\n```"_s, true },
            { u"```mer maid"_s, false },
            { u"``` mermaid"_s, false },
            { u"```js\ncode"_s, false },
            { u"\u2028```mermaid"_s, false },
        });
}
