/*
 * Checks the toggles that add markup to a selection or take it off again: bold, italic, links,
 * lists and headings, in Markdown and HTML. Each toggle takes the text and a range and returns the
 * new text with the range to select next, and that range matters as much as the text because the
 * following toggle works on it. A table of literal cases pins the exact results. The link toggle
 * is then compared with a regular expression on random selections, and the toggles that scan links
 * and lines run on about 1 MiB of text under a CPU limit.
 */
#include "ProcessRun.h"
#include "QtPrinting.h"
#include "Quorvane/Core/Editor/SnippetFormatting.h"
#include "RandomText.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

using namespace Quorvane;
using namespace Quorvane::SnippetFormatting;
using namespace Qt::StringLiterals;

namespace {

using Kind = InlineKind::Case;

// The first range refers to the text before the toggle and the second to the text after it, both
// in UTF-16 units.
struct Case {
    const char* name;
    InlineKind kind;
    AppMode mode;
    QString text;
    IndexRange selection;
    QString expected;
    IndexRange expectedSelection;
};

} // namespace

namespace Quorvane {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// IndexRange; in the unnamed namespace above it would not be found and failures would print raw
// bytes.
static void PrintTo(const IndexRange& range, std::ostream* out)
{
    *out << "(" << range.location << ", " << range.length << ")";
}
} // namespace Quorvane

TEST(SnippetFormatting, TogglesMarkupOnTheSelection)
{
    const InlineKind bold { Kind::bold };
    const InlineKind italic { Kind::italic };
    // With an empty selection the caret goes between the new markers: 1 + 2 = 3 for the stars and
    // 1 + 8 = 9 after the strong tag. A wrapped selection covers its markers too, except for
    // links, where the caret goes to the address: at 4 before "url", or at 9 between the quotes.
    // Lists and Markdown headings change whole lines, keep the selection's start and change its
    // length by as much as the text grew or shrank, so { 2, 1 } becomes { 2, 3 } after "- " is
    // added. Two stars alone are too short to hold both bold markers and are wrapped.
    const Case cases[] = {
        { "bold, empty, markdown", bold, AppMode::markdown, u"ab"_s, { 1, 0 }, u"a****b"_s, { 3, 0 } },
        { "bold, empty, html", bold, AppMode::html, u"ab"_s, { 1, 0 }, u"a<strong></strong>b"_s, { 9, 0 } },
        { "bold unwraps", bold, AppMode::markdown, u"x **w** y"_s, { 2, 5 }, u"x w y"_s, { 2, 1 } },
        { "bold wraps", bold, AppMode::markdown, u"x w y"_s, { 2, 1 }, u"x **w** y"_s, { 2, 5 } },
        { "italic on bold", italic, AppMode::markdown, u"**w**"_s, { 0, 5 }, u"*w*"_s, { 0, 3 } },
        { "bold on two stars", bold, AppMode::markdown, u"**"_s, { 0, 2 }, u"******"_s, { 0, 6 } },
        // Two characters, the first a star with 300 marks: its markers come off.
        { "italic on a long first character", italic, AppMode::markdown,
            u"*"_s + QString(300, QChar(0x301)) + u"*"_s, { 0, 302 }, QString(300, QChar(0x301)),
            { 0, 300 } },
        { "italic html", italic, AppMode::html, u"w"_s, { 0, 1 }, u"<em>w</em>"_s, { 0, 10 } },
        { "bold in another mode uses markdown", bold, AppMode::svg, u"w"_s, { 0, 1 }, u"**w**"_s, { 0, 5 } },
        { "markdown link unwraps", InlineKind { Kind::markdownLink }, AppMode::markdown,
            u"[text](http://a)"_s, { 0, 16 }, u"text"_s, { 0, 4 } },
        { "markdown link wraps", InlineKind { Kind::markdownLink }, AppMode::markdown, u"T"_s, { 0, 1 },
            u"[T](url)"_s, { 4, 0 } },
        { "markdown link empty", InlineKind { Kind::markdownLink }, AppMode::markdown, u""_s, { 0, 0 },
            u"[]()"_s, { 1, 0 } },
        { "html link ignores case", InlineKind { Kind::htmlLink }, AppMode::html, u"<A HREF=\"x\">go</A>"_s,
            { 0, 18 }, u"go"_s, { 0, 2 } },
        { "html link wraps", InlineKind { Kind::htmlLink }, AppMode::html, u"go"_s, { 0, 2 },
            u"<a href=\"\">go</a>"_s, { 9, 0 } },
        { "bullets skip empty lines", InlineKind { Kind::bulletList }, AppMode::markdown, u"a\n\nb"_s,
            { 0, 4 }, u"- a\n\n- b"_s, { 0, 8 } },
        { "bullets removed with a final break", InlineKind { Kind::bulletList }, AppMode::markdown,
            u"- a\n\n- b\n"_s, { 0, 9 }, u"a\n\nb\n"_s, { 0, 5 } },
        { "numbers skip empty lines", InlineKind { Kind::numberedList }, AppMode::markdown, u"a\n\nb"_s,
            { 0, 4 }, u"1. a\n\n2. b"_s, { 0, 10 } },
        { "numbers removed", InlineKind { Kind::numberedList }, AppMode::markdown, u"1. a\n\n12. b"_s,
            { 0, 11 }, u"a\n\nb"_s, { 0, 4 } },
        { "list keeps the selection start", InlineKind { Kind::bulletList }, AppMode::markdown, u"abc"_s,
            { 2, 1 }, u"- abc"_s, { 2, 3 } },
        { "h2 before h3", InlineKind::heading(2), AppMode::markdown, u"### t"_s, { 0, 0 }, u"## ### t"_s,
            { 0, 3 } },
        // The kept start is brought back inside the shorter text.
        { "h2 removed", InlineKind::heading(2), AppMode::markdown, u"## t"_s, { 4, 0 }, u"t"_s, { 1, 0 } },
        { "level 0 is 1", InlineKind::heading(0), AppMode::markdown, u"t"_s, { 0, 0 }, u"# t"_s, { 0, 2 } },
        { "level 7 is 3", InlineKind::heading(7), AppMode::markdown, u"t"_s, { 0, 0 }, u"### t"_s, { 0, 4 } },
        { "html heading wraps the selection", InlineKind::heading(1), AppMode::html, u"a t"_s, { 2, 1 },
            u"a <h1>t</h1>"_s, { 2, 10 } },
        { "html heading, empty", InlineKind::heading(3), AppMode::html, u""_s, { 0, 0 }, u"<h3></h3>"_s,
            { 4, 0 } },
        // Every line break the editor shows splits the block, and each stays as it was.
        { "bullets over CR lines", InlineKind { Kind::bulletList }, AppMode::markdown, u"a\rb\r\nc"_s,
            { 0, 6 }, u"- a\r- b\r\n- c"_s, { 0, 12 } },
        { "numbers over U+2028", InlineKind { Kind::numberedList }, AppMode::markdown, u"a\u2028b\u2029c"_s,
            { 0, 5 }, u"1. a\u20282. b\u20293. c"_s, { 0, 14 } },
        { "heading over CR lines", InlineKind::heading(1), AppMode::markdown, u"a\rb"_s, { 0, 3 },
            u"# a\r# b"_s, { 0, 7 } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<Result> result = apply(test.kind, test.text, test.selection, test.mode);
        // Must hold before the result is dereferenced below.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->first, test.expected);
        EXPECT_EQ(result->second, test.expectedSelection);
    }
}

TEST(SnippetFormatting, BoldToggledTwiceRestoresTheWrappedForm)
{
    // The selection takes in the markers, so the first toggle removes them and leaves "w" with the
    // range { 0, 1 }.
    const auto once = apply(InlineKind { Kind::bold }, u"**w**"_s, { 0, 5 }, AppMode::markdown);
    ASSERT_TRUE(once);
    // Feeds the returned range back in, as a second keystroke would. Had it not followed the
    // shorter text, the markers would land in the wrong place.
    const auto twice = apply(InlineKind { Kind::bold }, once->first, once->second, AppMode::markdown);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->first, u"**w**"_s);
    EXPECT_EQ(twice->second, (IndexRange { 0, 5 }));
}

// A selected link loses its brackets exactly when the link pattern takes the whole selection, with
// the label it gives; a long line of "](" pieces, which the pattern tried one by one rereading the
// rest of the line after each, and the line toggles over many lines stay within a CPU limit.
TEST(SnippetFormatting, MarkdownLinkToggleReadsTheSelectionOnce)
{
    // The label is greedy and ends at the last "](" that still leaves a target: "[a](a](a)" gives
    // the label "a](a". Label and target must both be non-empty.
    const QRegularExpression link(uR"(^\[(.+)\]\((.+)\)$)"_s);
    const QStringView alphabet = u"[]()a\n\r";
    QRandomGenerator random(5114);
    for (int round = 0; round < 4000; ++round) {
        // The shortest selection is one unit, because an empty one gives "[]()" with no
        // placeholder address and would not fit the expectation below.
        const QString selected = TestSupport::randomText(random, alphabet, 1, 13);
        // The letters on both sides lie outside the selection and must come through unchanged,
        // whichever way the toggle goes.
        const QString text = u"x"_s + selected + u"y"_s;
        const QRegularExpressionMatch match = link.match(selected);
        const Result result = toggleLinkMarkdown(text, { 1, selected.size() });
        if (match.hasMatch())
            ASSERT_EQ(result.first, u"x"_s + match.captured(1) + u"y"_s) << selected.toStdString();
        else
            ASSERT_EQ(result.first, u"x["_s + selected + u"](url)y"_s) << selected.toStdString();
    }

    const TestSupport::ProcessRun run = TestSupport::runForkedWithinCPU(
        [] {
            // The work runs in a child process, so a scan that takes far too long ends there with
            // a failing status instead of holding up the whole test program.
            const qsizetype size = 1024 * 1024;
            const auto times
                = [](const QString& piece, qsizetype total) { return piece.repeated(total / piece.size()); };
            // The first text is full of "](" but ends in "x", so it is no link; the second does
            // end in ")". The third opens an anchor whose many "</a" pieces are never closed by
            // ">". Both toggles read all three.
            for (const QString& text : { u"["_s + times(u"]("_s, size) + u"x"_s,
                     u"["_s + times(u"]("_s, size) + u")"_s, u"<a href=\"\">"_s + times(u"</a"_s, size) }) {
                (void)toggleLinkMarkdown(text, { 0, text.size() });
                (void)toggleLinkHTML(text, { 0, text.size() });
            }
            // At five units a line this makes 209715 lines. All of them are numbered already, so
            // the list toggle takes the numbers off while the heading toggle adds its marker to
            // each line.
            const QString lines = times(u"1. a\n"_s, size);
            (void)toggleNumberedList(lines, { 0, lines.size() });
            (void)toggleHeading(lines, { 0, lines.size() }, 2, AppMode::markdown);
            std::cout << "done" << std::endl;
        },
        20);
    // The child's output is attached to the message, so a failure shows whatever it printed before
    // it stopped.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "done\n");
}
