/*
 * Runs a table of SVG texts through SVGTransformWizard::apply and compares the new text, the new
 * selection and the message, or checks that the wizard declines. Each row carries its own input
 * and expectation, so rows share no state and their order does not matter. A second test checks
 * indentationBefore, also for positions outside the text. Positions count QString units from the
 * start of the text, and a selection of length 0 is a caret.
 */
#include "QtPrinting.h"
#include "Quorvane/Core/Preview/SVGTransformWizard.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// One call and its outcome. Where expected holds nothing, the loop stops after that check, so such
// rows leave expectedSelection and message empty.
struct Case {
    const char* name;
    QString text;
    IndexRange selection;
    QString transform;
    std::optional<QString> expected; // none: the wizard declines
    IndexRange expectedSelection;
    QString message;
};

} // namespace

TEST(SVGTransformWizard, AddsExtendsOrWraps)
{
    // The rect covers positions 8 to 14 and the circle 17 to 25. Caret 15 touches the end of the
    // rect and still picks it; caret 16 touches neither child, so the enclosing g is the target.
    const QString nested = u"<svg><g><rect/>  <circle/></g></svg>"_s;
    // The expected selection covers the value between the quotes, or the whole new g after a wrap.
    // In the first row the tag name ends at 13, and the space, attribute name, equals sign and
    // quote add 12, which gives 25; scale(2) is 8 long. An extended value is selected with its old
    // part: 8 + 1 + 16 = 25 in the single-quoted row.
    const Case cases[] = {
        { "rect inside g", nested, { 10, 0 }, u"scale(2)"_s,
            u"<svg><g><rect transform=\"scale(2)\"/>  <circle/></g></svg>"_s, { 25, 8 },
            u"Added transform to <rect>."_s },
        { "caret just after the rect", nested, { 15, 0 }, u"scale(2)"_s,
            u"<svg><g><rect transform=\"scale(2)\"/>  <circle/></g></svg>"_s, { 25, 8 },
            u"Added transform to <rect>."_s },
        { "between the children: the g", nested, { 16, 0 }, u"scale(2)"_s,
            u"<svg><g transform=\"scale(2)\"><rect/>  <circle/></g></svg>"_s, { 19, 8 },
            u"Added transform to <g>."_s },
        { "single-quoted transform extended", u"<svg><rect transform='scale(2)'></rect></svg>"_s, { 8, 0 },
            u"rotate(15 72 72)"_s, u"<svg><rect transform='scale(2) rotate(15 72 72)'></rect></svg>"_s,
            { 22, 25 }, u"Updated existing transform on <rect>."_s },
        { "escaped transform", u"<svg><rect/></svg>"_s, { 7, 0 }, u"a<b&c\"d'"_s,
            u"<svg><rect transform=\"a&lt;b&amp;c&quot;d'\"/></svg>"_s, { 22, 20 },
            u"Added transform to <rect>."_s },
        { "wrap two indented siblings", u"<svg>\n    <rect/>\n    <circle/>\n</svg>"_s, { 6, 28 },
            u"translate(10 10)"_s,
            u"<svg>\n    <g transform=\"translate(10 10)\">\n    <rect/>\n    <circle/>\n    </g>\n</svg>"_s,
            { 10, 67 }, u"Wrapped selected SVG elements in <g>."_s },
        { "half an element falls back to the caret", u"<svg><circle/><rect/></svg>"_s, { 5, 4 }, u"s"_s,
            u"<svg><circle transform=\"s\"/><rect/></svg>"_s, { 24, 1 }, u"Added transform to <circle>."_s },
        { "selected rect inside defs is wrapped", u"<svg><defs><rect/></defs></svg>"_s, { 11, 7 }, u"s"_s,
            u"<svg><defs><g transform=\"s\">\n<rect/>\n</g></defs></svg>"_s, { 11, 30 },
            u"Wrapped selected SVG elements in <g>."_s },
        { "stop in defs is no target", u"<svg><defs><linearGradient><stop/></linearGradient></defs></svg>"_s,
            { 30, 0 }, u"s"_s, std::nullopt, {}, {} },
        { "svg itself is no target", u"<svg> </svg>"_s, { 5, 0 }, u"s"_s, std::nullopt, {}, {} },
        { "unparsable text", u"<svg><rect></svg>"_s, { 7, 0 }, u"s"_s, std::nullopt, {}, {} },
        // A value over a line break is found and extended, not doubled.
        { "multi-line value", u"<svg><rect transform=\"scale(2)\nrotate(3)\"/></svg>"_s, { 7, 0 }, u"s"_s,
            u"<svg><rect transform=\"scale(2)\nrotate(3) s\"/></svg>"_s, { 22, 20 },
            u"Updated existing transform on <rect>."_s },
        // data-transform is another attribute: the element gets its own transform.
        { "data-transform is not transform", u"<svg><rect data-transform=\"x\"/></svg>"_s, { 7, 0 }, u"s"_s,
            u"<svg><rect data-transform=\"x\" transform=\"s\"/></svg>"_s, { 41, 1 },
            u"Added transform to <rect>."_s },
        { "quoted > inside the start tag", u"<svg><text title=\"a>b\">t</text></svg>"_s, { 24, 0 }, u"s"_s,
            u"<svg><text title=\"a>b\" transform=\"s\">t</text></svg>"_s, { 34, 1 },
            u"Added transform to <text>."_s },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto result = SVGTransformWizard::apply(test.transform, test.text, test.selection);
        // A mismatch ends the test here, so both optionals hold a value when they are dereferenced
        // below.
        ASSERT_EQ(result.has_value(), test.expected.has_value());
        if (!result)
            continue;
        EXPECT_EQ(result->text, *test.expected);
        EXPECT_EQ(result->selection.location, test.expectedSelection.location);
        EXPECT_EQ(result->selection.length, test.expectedSelection.length);
        EXPECT_EQ(result->message, test.message);
    }
}

TEST(SVGTransformWizard, IndentationIsTheLeadingBlanksOfTheLine)
{
    EXPECT_EQ(SVGTransformWizard::indentationBefore(8, u"a\n \t <x>"_s), u" \t "_s);
    // A position past the end counts as the end of the text; a negative one has no blanks before
    // it.
    EXPECT_EQ(SVGTransformWizard::indentationBefore(99, u"  x"_s), u"  "_s);
    EXPECT_EQ(SVGTransformWizard::indentationBefore(-3, u"  x"_s), QString());
}
