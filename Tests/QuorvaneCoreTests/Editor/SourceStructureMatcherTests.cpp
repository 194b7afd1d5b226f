/*
 * Checks the matching of brackets, markup tags and document sections in two ways. Tables state
 * exact offsets for chosen texts, and tests on random texts require two independent routes to the
 * same answer to agree: a prebuilt index against a direct scan, or a scan against a regular
 * expression. Small helpers turn matches and ranges into values that compare and print easily.
 * Random texts come from fixed seeds, and the text is added to the failure message so that a
 * failing round can be read. One test runs in a child process, to bound the time taken on very
 * large texts.
 */
#include "Quorvane/Core/Editor/SourceStructureMatcher.h"

#include "Platform/Regex.h"
#include "Quorvane/Core/Editor/StructureMates.h"

#include "HostileStructure.h"
#include "ProcessRun.h"
#include "QtPrinting.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>
#include <random>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// The offsets of the two brackets. The default of -1 for both stands for no mate, so an empty
// initialiser in a table row means that none is expected.
struct Pair {
    qsizetype open = -1;
    qsizetype close = -1;

    bool operator==(const Pair&) const = default;
};

// GoogleTest finds this function by its name and argument type, and uses it to print a Pair when
// an expectation fails.
void PrintTo(const Pair& pair, std::ostream* out)
{
    *out << "(" << pair.open << ", " << pair.close << ")";
}

// The view points into the string's own buffer, so the string must stay alive and unchanged for as
// long as the view is used.
std::u16string_view unitsOf(const QString& text)
{
    return { QStringView(text).utf16(), static_cast<std::size_t>(text.size()) };
}

// Writes each range as a half-open interval, so location 2 with length 3 becomes "[2, 5)".
// Comparing these strings puts both complete lists into one failure message.
std::string printed(const std::vector<SourceRange>& ranges)
{
    std::string out;
    for (const SourceRange& range : ranges)
        out += "[" + std::to_string(range.location) + ", " + std::to_string(range.end()) + ") ";
    return out;
}

// Reduces a match to its two offsets and checks its shape on the way, so every result passed
// through here must have one-unit ends and a block that includes both brackets. For brackets at 1
// and 6 the block is location 1, length 6. The checks are not fatal, so the pair is still returned
// for comparison.
Pair pairOf(const std::optional<SourceMateMatch>& match)
{
    if (!match)
        return {};
    EXPECT_EQ(match->open.length, 1);
    EXPECT_EQ(match->close.length, 1);
    EXPECT_EQ(match->block,
        (SourceRange { match->open.location, match->close.location - match->open.location + 1 }));
    return { match->open.location, match->close.location };
}

} // namespace

TEST(SourceStructureMatcher, BracketMateSkipsTheModesStringsCommentsAndHereDocuments)
{
    struct Case {
        AppMode mode;
        QString text;
        qsizetype caret;
        Pair expected; // (-1, -1) for no mate
    };
    // The bracket before the caret is tried first: at 3 in "f(){}" the pair is (1, 2), not the
    // braces. If it has no mate, the one after is tried, as at 1 in "(()". A caret outside the
    // text acts like one at the nearer end. Kinds are paired separately, so "([)]" holds two
    // crossing pairs. In shell, a tab may precede the closing word only after "<<-"; a
    // here-document that is never closed hides nothing, so the bracket at 12 still counts.
    const Case cases[] = {
        { AppMode::plain, u"f(a[0])"_s, 7, { 1, 6 } },
        { AppMode::plain, u"f(){}"_s, 3, { 1, 2 } },
        { AppMode::plain, u"(a)"_s, 0, { 0, 2 } },
        { AppMode::plain, u"(a)"_s, 3, { 0, 2 } },
        { AppMode::plain, u"(a)"_s, -5, { 0, 2 } },
        { AppMode::plain, u"(a)"_s, 99, { 0, 2 } },
        { AppMode::plain, u"([)]"_s, 1, { 0, 2 } },
        { AppMode::plain, u"([)]"_s, 2, { 1, 3 } },
        { AppMode::plain, u"(()"_s, 1, { 1, 2 } },
        { AppMode::plain, u")("_s, 1, {} },
        { AppMode::plain, u""_s, 0, {} },
        { AppMode::plain, u"\"(\" )"_s, 5, { 1, 4 } },
        { AppMode::zephkeys, u"'(' )"_s, 5, { 1, 4 } },
        { AppMode::json, u"\"(\" )"_s, 5, {} },
        { AppMode::json, u"[\"\\\"]\"]"_s, 7, { 0, 6 } },
        { AppMode::javascript, u"f(\")\", x)"_s, 9, { 1, 8 } },
        { AppMode::javascript, u"\")\""_s, 2, {} },
        { AppMode::javascript, u"f(\n// )\n)"_s, 2, { 1, 8 } },
        { AppMode::javascript, u"f(/* ) */ `${)}`)"_s, 2, { 1, 16 } },
        { AppMode::typescript, u"(\"a)"_s, 1, {} },
        { AppMode::go, u"f(`)`, ')')"_s, 2, { 1, 8 } }, // a rune literal is not skipped
        { AppMode::swift, u"f(\"(\")"_s, 6, { 1, 5 } },
        { AppMode::shell, u"(\ncat <<-'EOF'\n(\n\tEOF\n)"_s, 0, { 0, 22 } },
        { AppMode::shell, u"(\ncat <<EOF\n)\n\tEOF\n"_s, 0, { 0, 12 } },
        { AppMode::shell, u"(\ncat <<X\n)\nX\n)"_s, 0, { 0, 14 } },
        { AppMode::shell, u"x \"#\" (\n)"_s, 9, {} },
        { AppMode::markdown, u"```\n(\n```\n(x)"_s, 13, { 10, 12 } },
        { AppMode::markdown, u"~~~js\n)\n~~~  \n(x)"_s, 0, {} },
        { AppMode::markdown, u"~~~js\n)\n~~~  \n(x)"_s, 17, { 14, 16 } },
        { AppMode::markdown, u"`(` (x)"_s, 7, { 4, 6 } },
        { AppMode::html, u"it's (x) isn't"_s, 8, {} },
        { AppMode::html, u"<a t=\"(\">(x)</a>"_s, 12, { 9, 11 } },
        { AppMode::xml, u"<!-- ( --><![CDATA[ ( ]]><? ( ?>(x)"_s, 35, { 32, 34 } },
        { AppMode::mermaid, u"  %% (\n%%{ ( }%%\nA(\"(\")"_s, 24, { 18, 22 } },
        { AppMode::yaml, u"a: (# )\n)"_s, 4, { 3, 8 } },
        { AppMode::toml, u"a = ['; ]', ]"_s, 5, {} }, // the semicolon inside the quotes starts a comment
        { AppMode::toml, u"a = ['# ]\n]"_s, 5, {} },
        { AppMode::toml, u"a = [\"]\" ]"_s, 5, { 4, 9 } },
        { AppMode::ini, u"a = (; )\n)"_s, 5, { 4, 9 } },
        { AppMode::python, u"f(\"\"\"x\"y)z\"w\"\"\")"_s, 16, { 1, 15 } },
        { AppMode::python, u"f('''\n)''', \"(\", # (\n)"_s, 2, { 1, 21 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            rawValue(c.mode).toStdString() + ": " + c.text.toStdString() + " at " + std::to_string(c.caret));
        EXPECT_EQ(pairOf(SourceStructureMatcher::bracketMate(c.text, c.caret, c.mode)), c.expected);
        // The index is built from the whole text and then asked, and it must meet the same
        // expectation as the one-off scan above.
        EXPECT_EQ(pairOf(SourceMateIndex(c.text, c.mode).mate(c.caret)), c.expected);
    }
}

TEST(SourceStructureMatcher, IgnoredRangesAreMergedAndSearchable)
{
    const SourceIgnoredRanges ignored
        = SourceStructureMatcher::ignoredRanges(u"a 'b' \"c\"'d' # e\n\"\" f"_s, AppMode::yaml);
    // Touching spans merge: the two quoted runs, and the comment (line break included) with "".
    EXPECT_EQ(ignored.ranges, (std::vector<SourceRange> { { 2, 3 }, { 6, 6 }, { 13, 6 } }));
    // The offsets probe both sides of the range edges. The first range covers 2 to 4, so 4 is
    // inside and 5 is not; the last covers 13 to 18, so 19 is outside.
    EXPECT_FALSE(ignored.contains(1));
    EXPECT_TRUE(ignored.contains(2));
    EXPECT_TRUE(ignored.contains(4));
    EXPECT_FALSE(ignored.contains(5));
    EXPECT_TRUE(ignored.contains(18));
    EXPECT_FALSE(ignored.contains(19));
    // Plain mode ignores nothing, so a quoted bracket still takes part in matching there.
    EXPECT_TRUE(SourceStructureMatcher::ignoredRanges(u"\"(\""_s, AppMode::plain).ranges.empty());
}

TEST(SourceStructureMatcher, IndexAgreesWithTheScanOnRandomTexts)
{
    // Openers and closers are drawn independently, so many texts hold strings, comments or
    // here-documents that never close, or that close without having opened.
    const QString pieces[] = { u"("_s, u")"_s, u"["_s, u"]"_s, u"{"_s, u"}"_s, u"\""_s, u"'"_s, u"`"_s,
        u"\\"_s, u"#"_s, u";"_s, u"//"_s, u"/*"_s, u"*/"_s, u"\n"_s, u"\r\n"_s, u"\t"_s, u" "_s, u"a"_s,
        u"<<-EOF"_s, u"<<'EOF'"_s, u"EOF"_s, u"```"_s, u"<!--"_s, u"-->"_s, u"%%"_s, u"\"\"\""_s };
    // The seed is fixed so that a failing round comes back on the next run. Changing the pieces,
    // or the order of the draws, changes the texts that follow.
    std::mt19937 random(113);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<std::size_t> modePick(0, allAppModes.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 600; ++round) {
        QString text;
        for (int piece = length(random); piece > 0; --piece)
            text += pieces[pick(random)];
        const AppMode mode = allAppModes[modePick(random)];
        const SourceMateIndex index(text, mode);
        const auto& ranges = index.ignored().ranges;
        for (std::size_t at = 0; at < ranges.size(); ++at) {
            EXPECT_GT(ranges[at].length, 0);
            if (at > 0) {
                // Strictly greater, because touching ranges must have been merged: after a range
                // that ends at 5, the next may start at 6 at the earliest.
                EXPECT_GT(ranges[at].location, ranges[at - 1].end());
            }
        }
        // Runs from one before the text to one past its end, so carets out of range are compared
        // too.
        for (qsizetype caret = -1; caret <= text.size() + 1; ++caret) {
            SCOPED_TRACE(
                rawValue(mode).toStdString() + ": " + text.toStdString() + " at " + std::to_string(caret));
            // Fatal, so that the first disagreement ends the test instead of repeating itself for
            // later carets and rounds.
            ASSERT_EQ(
                pairOf(index.mate(caret)), pairOf(SourceStructureMatcher::bracketMate(text, caret, mode)));
        }
    }
}

TEST(SourceStructureMatcher, NearbyMateLooksNoFurtherThanItsReach)
{
    // A string holding a bracket, a call, a pair 92 apart and a bracket with no mate.
    const QString text = u"x = \"(\"\n"_s + u"f(a[1]){"_s + QString(91, u' ') + u"}\n]\n"_s;
    // The offset of the call's opening parenthesis, 9 in this text, from which most rows count.
    // For the caret at call + 99, which is 108, the closing brace is just before it at 107 and the
    // opening one at 15. That is within a reach of 100 but not of 50.
    const qsizetype call = text.indexOf(u'f') + 1;
    const struct {
        qsizetype caret;
        qsizetype reach;
        Pair expected;
    } cases[] = {
        { call, 10, { call, call + 5 } }, // the call's parentheses
        { call + 6, 10, { call, call + 5 } }, // from the closing one
        { call + 3, 2, { call + 2, call + 4 } }, { call, 4, {} }, // its closer is past the reach
        { call + 6, 4, {} }, // its opener too
        { call + 99, 100, { call + 6, call + 98 } }, { call + 99, 50, {} },
        { call - 4, 100, {} }, // in the string
        { text.size() - 1, 1000, {} }, // the "]" pairs with nothing
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.caret) + " within " + std::to_string(entry.reach));
        EXPECT_EQ(pairOf(SourceStructureMatcher::nearbyBracketMate(
                      text, entry.caret, AppMode::javascript, entry.reach)),
            entry.expected);
    }
}

TEST(StructureMates, TagIndexAgreesWithTheScanOnRandomTexts)
{
    // The pieces mix letter case, attributes, self-closing tags, blanks inside the tag, the br
    // element and loose angle brackets, so tags come out nested, crossed or cut short.
    const QString pieces[] = { u"<a>"_s, u"</a>"_s, u"<A x='1'>"_s, u"<b/>"_s, u"</b >"_s, u"<b>"_s,
        u"<br>"_s, u"</br>"_s, u"< p>"_s, u"</ p>"_s, u"<p"_s, u">"_s, u"<"_s, u"x"_s, u"\n"_s };
    const AppMode modes[] = { AppMode::xml, AppMode::html, AppMode::svg, AppMode::markdown };
    std::mt19937 random(108);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 30);
    for (int round = 0; round < 400; ++round) {
        QString text;
        for (int piece = length(random); piece > 0; --piece)
            text += pieces[pick(random)];
        // The modes take turns, so each of the four gets 100 of the 400 rounds.
        const AppMode mode = modes[static_cast<std::size_t>(round) % std::size(modes)];
        const XMLTagIndex index(text, mode);
        for (qsizetype caret = -1; caret <= text.size() + 1; ++caret) {
            SCOPED_TRACE(
                rawValue(mode).toStdString() + ": " + text.toStdString() + " at " + std::to_string(caret));
            ASSERT_EQ(index.mate(caret), StructureMates::xmlTagMate(text, caret, mode));
        }
    }
}

// Each scan finds exactly the matches of the pattern it stands for, on texts made of the pieces
// the patterns look at: line ends of every kind, white space that ends no line, unpaired openers.
TEST(SourceStructureMatcher, ScansFindWhatThePatternsFind)
{
    using SourceStructureMatcher::detail::SkipPattern;
    const SkipPattern patterns[] = { SkipPattern::markupComment, SkipPattern::characterData,
        SkipPattern::processingInstruction, SkipPattern::markupQuotes, SkipPattern::markdownFence,
        SkipPattern::markdownInlineCode, SkipPattern::mermaidCommentLine, SkipPattern::mermaidDirective,
        SkipPattern::cLikeComment, SkipPattern::pythonTripleQuote, SkipPattern::shellHereDocOperator };
    // The line feed is listed twice so that it is drawn twice as often as any other piece, which
    // gives patterns bound to line starts and ends more chances to match.
    const QString pieces[] = { u"<!--"_s, u"-->"_s, u"<![CDATA["_s, u"]]>"_s, u"<?"_s, u"?>"_s, u"\""_s,
        u"'"_s, u"```"_s, u"~~~"_s, u"`"_s, u"%%"_s, u"%%{"_s, u"}%%"_s, u"//"_s, u"/*"_s, u"*/"_s,
        u"\"\"\""_s, u"'''"_s, u"<<"_s, u"<<-"_s, u"EOF"_s, u"a"_s, u"_1"_s, u"-"_s, u">"_s, u"<"_s, u"?"_s,
        u"{"_s, u"}"_s, u"*"_s, u"/"_s, u"%"_s, u"!"_s, u"["_s, u"]"_s, u" "_s, u"\t"_s, u"\n"_s, u"\n"_s,
        u"\r"_s, u"\r\n"_s, u"\v"_s, u"\f"_s, u"\u0085"_s, u"\u2028"_s, u"\u2029"_s, u"\u00A0"_s, u"\u3000"_s,
        u"\U0001F600"_s, u"\u00E9"_s };
    // One generator serves all the patterns in turn, so adding, removing or reordering patterns
    // changes the texts that later ones are tried on.
    std::mt19937 random(5113);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 30);
    for (const SkipPattern pattern : patterns) {
        const QString source = SourceStructureMatcher::detail::patternOf(pattern);
        SCOPED_TRACE(source.toStdString());
        // Patterns that work line by line need ^ and $ to match at every line. The others get no
        // flags, so their anchors keep the default meaning.
        const Platform::Regex regex(unitsOf(source),
            SourceStructureMatcher::detail::isMultiline(pattern) ? Platform::Regex::anchorsMatchLines : 0u);
        for (int round = 0; round < 3000; ++round) {
            QString text;
            for (int piece = length(random); piece > 0; --piece)
                text += pieces[pick(random)];
            std::vector<SourceRange> expected;
            regex.visitMatches(unitsOf(text), [&](const Platform::Regex::Range& range) {
                expected.push_back(
                    { static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length) });
            });
            // The lists must agree in full: a missing match, an extra one or one of another length
            // makes the printed forms differ.
            ASSERT_EQ(
                printed(SourceStructureMatcher::detail::scannedRanges(pattern, text)), printed(expected))
                << text.toStdString();
        }
    }
}

// Every shape at 1 MiB, in a child with a CPU limit: the mate index, the bracket scan and the
// other structure rules. A pass that rescans the rest of the text from every opener needs minutes
// for one shape and is killed; the linear passes take well under a second for all of them together
// in an optimised build, and about forty seconds unoptimised under the sanitizers.
TEST(SourceStructureMatcher, HostileShapesStayWithinACPULimit)
{
    const TestSupport::ProcessRun run = TestSupport::runForkedWithinCPU(
        [] {
            for (const TestSupport::StructureShape& shape : TestSupport::hostileStructureShapes()) {
                // Flushed before the work starts, so if the child is killed its output still ends
                // with the name of the shape it was working on.
                std::cout << shape.name << std::endl;
                const QString text = shape.make(1024 * 1024);
                const SourceMateIndex index(text, shape.mode);
                // The start, middle and end of the text, so that the search for a mate is tried
                // with the bulk of the text after the caret, on both sides of it and before it.
                for (const qsizetype caret : { qsizetype(0), text.size() / 2, text.size() }) {
                    if (index.mate(caret) != SourceStructureMatcher::bracketMate(text, caret, shape.mode))
                        std::cout << "the index and the scan disagree" << std::endl;
                    (void)StructureMates::structureMate(text, caret, shape.mode);
                }
            }
            // Printed only once all shapes have been handled. The parent looks for it as the last
            // line, besides a zero status.
            std::cout << "done" << std::endl;
        },
        120);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.output.ends_with("done\n")) << run.output;
}

// The tag, heading and settings rules find what their plain expressions find, tried at every
// position, on texts made of the units they look at.
TEST(StructureMates, RulesFindWhatThePlainExpressionsFind)
{
    const auto regexOf = [](std::u16string_view pattern) { return Platform::Regex(pattern); };
    // A double negative: a unit that is not a non-space and not a line break either. A space or a
    // tab matches, while a line feed or a carriage return does not, so a rule using it cannot run
    // on into the next line.
    const std::u16string blank = u"[^\\S\\x{0A}-\\x{0D}\\x{85}\\x{2028}\\x{2029}]";
    const Platform::Regex tag = regexOf(u"<\\s*(/)?\\s*([A-Za-z][\\w:.-]*)(?:\\s[^<>]*)?(/?)\\s*>");
    // A head starts with a non-blank unit and has nothing but blanks after its colon: "a:" is one,
    // "a: 1" is not.
    const Platform::Regex yamlHead = regexOf(u"(?m)^\\S[^:\\n]*:" + blank + u"*$");
    const Platform::Regex tomlHead = regexOf(u"(?m)^" + blank + u"*\\[[^\\]\\n]+\\]" + blank + u"*$");
    const Platform::Regex heading = regexOf(u"(?m)^(#{1,6})" + blank + u"+.*$");
    // The accented and circled letters, the emoji and the combining accent try out which units may
    // continue a tag name. The different breaks try out where a line begins and ends.
    const QString pieces[] = { u"<"_s, u">"_s, u"/"_s, u"/>"_s, u"a"_s, u"B"_s, u"é"_s, u"\u24B6"_s, u":"_s,
        u"."_s, u"-"_s, u"="_s, u"\""_s, u"["_s, u"]"_s, u" "_s, u"\t"_s, u"\n"_s, u"\r"_s, u"\r\n"_s,
        u"\u2028"_s, u"\u00A0"_s, u"#"_s, u"##"_s, u"####"_s, u"\U0001F600"_s, u"\u0301"_s };
    std::mt19937 random(8106);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        for (int piece = length(random); piece > 0; --piece)
            text += pieces[pick(random)];
        SCOPED_TRACE(text.toStdString());
        const std::u16string_view units = unitsOf(text);

        std::vector<XMLTagToken> expectedTags;
        // The groups count from zero: the leading slash, the name, the trailing slash. The first
        // is optional as a whole, so its absence shows as a negative location. The last always
        // takes part and may be empty, so its length is tested instead.
        for (const Platform::Regex::Match& match : tag.allMatches(units)) {
            const auto& name = match.groups[1];
            expectedTags.push_back({ text.sliced(name.location, name.length).toLower(),
                { match.range.location, match.range.length }, match.groups[0].location >= 0,
                match.groups[2].length > 0 });
        }
        // Names are expected in lower case even though the mode is xml.
        ASSERT_EQ(StructureMates::xmlTagTokens(text, AppMode::xml), expectedTags);

        std::vector<SourceRange> headings;
        heading.visitMatches(units, [&](const Platform::Regex::Range& range) {
            headings.push_back(
                { static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length) });
        });
        // The index of the first unit that is not "#" is the number of hashes, so "## a" has level
        // 2. A heading always has a blank after its hashes, so the search finds one.
        const auto level = [&](const SourceRange& range) {
            return text.sliced(range.location, range.length).indexOf(QRegularExpression(u"[^#]"_s));
        };
        for (qsizetype caret = 0; caret <= text.size(); ++caret) {
            std::optional<SourceMateMatch> expected;
            // Finds the first heading that starts after the caret; the one before it is the
            // caret's own. A caret exactly at a heading's start belongs to that heading, and one
            // before the first heading has no section.
            const auto after = std::find_if(headings.begin(), headings.end(),
                [caret](const SourceRange& range) { return range.location > caret; });
            if (after != headings.begin()) {
                const SourceRange anchor = *std::prev(after);
                // A section runs on through deeper headings and ends at the next one of the same
                // or a higher rank. In "# a\n## b\n# c" the first section runs from 0 to 9, past
                // the heading at 4.
                const auto next = std::find_if(after, headings.end(),
                    [&](const SourceRange& range) { return level(range) <= level(anchor); });
                const qsizetype end = next == headings.end() ? text.size() : next->location;
                // A heading that reaches the end of its section has nothing below it and yields no
                // match, as with "# a" as the whole text.
                if (anchor.end() < end)
                    expected
                        = SourceMateMatch { anchor, { end, 0 }, { anchor.location, end - anchor.location } };
            }
            ASSERT_EQ(StructureMates::markdownSectionMate(text, caret, AppMode::markdown), expected) << caret;
        }

        // The expressions are passed by pointer, so the loop uses the two built above without
        // copying them.
        for (const auto& [mode, head] :
            { std::pair { AppMode::yaml, &yamlHead }, { AppMode::toml, &tomlHead } }) {
            std::vector<SourceRange> heads;
            head->visitMatches(units, [&](const Platform::Regex::Range& range) {
                heads.push_back(
                    { static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length) });
            });
            for (qsizetype caret = 0; caret <= text.size(); ++caret) {
                std::optional<SourceMateMatch> expected;
                const auto after = std::find_if(heads.begin(), heads.end(),
                    [caret](const SourceRange& range) { return range.location > caret; });
                if (after != heads.begin()) {
                    const SourceRange anchor = *std::prev(after);
                    // These heads have no levels, so the next head always ends the section, and
                    // the last section runs to the end of the text.
                    const qsizetype end = after == heads.end() ? text.size() : after->location;
                    if (anchor.end() < end)
                        expected = SourceMateMatch { anchor, { end, 0 },
                            { anchor.location, end - anchor.location } };
                }
                ASSERT_EQ(StructureMates::settingsSectionMate(text, caret, mode), expected) << caret;
            }
        }
    }
}
