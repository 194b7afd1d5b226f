/*
 * Checks source find and replace at two levels. The SourceFind tests call the search functions
 * directly and compare UTF-16 ranges, replaced text, row contents and error strings. The
 * SourceFindPanel tests drive a window's controller and read the outcome from its view state, its
 * tab and a fake editor that records selections, replaced ranges and undo steps. Much of the
 * panel's follow-up work arrives on a later turn, so a test calls settle() before it reads that
 * part. Where a search must be caught while still running, the window gets a held runner and the
 * test decides when finishAll() lets the work complete.
 */
#include "Quorvane/Core/Commands/FindController.h"

#include "Editor/BridgedWindowFixture.h"
#include "QtPrinting.h"
#include "Quorvane/Core/Commands/EditorCommands.h"
#include "Quorvane/Core/Commands/HexCommands.h"
#include "Quorvane/Core/Commands/SourceFind.h"
#include "Quorvane/Core/Commands/SourceSearch.h"
#include "Quorvane/Fakes/HeldRunner.h"

#include <QSignalSpy>

#include <memory>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace BridgedWindowTesting;

namespace {

// Turns ranges into "location-length" strings, the same form as the row ids, so a whole result can
// be compared as one line: { 1, 2 } and { 4, 1 } joined with a space read "1-2 4-1". An empty list
// joins to an empty string.
QStringList idsOf(const std::vector<IndexRange>& ranges)
{
    QStringList ids;
    for (const IndexRange& range : ranges)
        ids << QString::number(range.location) + u'-' + QString::number(range.length);
    return ids;
}

// Fills the options by position: query, replacement, regex, case-sensitive, whole word. The regex
// flag stays false and the replacement empty; the regex tests build the same aggregate by hand
// with the third value true.
SourceFindOptions literal(QString query, bool caseSensitive = false, bool wholeWord = false)
{
    return { std::move(query), {}, false, caseSensitive, wholeWord };
}

} // namespace

TEST(SourceFind, LiteralMatchesByCanonicalEquivalenceAndFolding)
{
    struct Case {
        QString text;
        SourceFindOptions options;
        QString expected;
    };
    // Expected offsets and lengths count UTF-16 units of the searched text, not of the query.
    // Matches do not overlap: "aaaa" holds "aa" at 0 and 2, not at 1. The length can differ from
    // the query's, as when "strasse" with seven letters matches the six units of "Straße", or the
    // four-unit "café" matches its five-unit decomposed form.
    const Case cases[] = {
        { u"aaaa"_s, literal(u"aa"_s), u"0-2 2-2"_s },
        { u"a cat."_s, literal(u"cat"_s, false, true), u"2-3"_s },
        { u"my_cat cats"_s, literal(u"cat"_s, false, true), u""_s },
        { u"my_cat cats"_s, literal(u"cat"_s), u"3-3 7-3"_s },
        { u"abc ABC"_s, literal(u"ABC"_s), u"0-3 4-3"_s },
        { u"abc ABC"_s, literal(u"ABC"_s, true), u"4-3"_s },
        // Composed and decomposed forms are equal; a letter does not match inside a cluster.
        { u"caf\u00E9 cafe\u0301"_s, literal(u"caf\u00E9"_s), u"0-4 5-5"_s },
        { u"caf\u00E9 cafe\u0301"_s, literal(u"cafe\u0301"_s), u"0-4 5-5"_s },
        { u"caf\u00E9 cafe\u0301 cafe"_s, literal(u"cafe"_s), u"11-4"_s },
        { u"\u00C9T\u00C9"_s, literal(u"\u00E9t\u00E9"_s), u"0-3"_s },
        // Full case folding: sharp s is ss.
        { u"Stra\u00DFe STRASSE"_s, literal(u"strasse"_s), u"0-6 7-7"_s },
        { u"Stra\u00DFe STRASSE"_s, literal(u"STRASSE"_s, true), u"7-7"_s },
        { u"\u00DF"_s, literal(u"s"_s), u""_s },
        // Characters beyond the basic plane keep their UTF-16 offsets.
        { u"a\U0001F600b\U0001F600"_s, literal(u"\U0001F600"_s), u"1-2 4-2"_s },
        { u"zero\u200Bwidth"_s, literal(u"zerowidth"_s), u""_s },
        { u""_s, literal(u"a"_s), u""_s },
    };
    for (const Case& entry : cases) {
        // The text and query are streamed on failure because the loop runs every case through this
        // one line, and the line number alone would not tell which case failed.
        EXPECT_EQ(
            idsOf(SourceFind::literalSourceMatches(entry.text, entry.options)).join(u' '), entry.expected)
            << entry.text.toStdString() << " / " << entry.options.query.toStdString();
    }
}

TEST(SourceFind, RegexMatchesDropEmptyOnesAndReportBadPatterns)
{
    // The pattern x* on "axxbx" matches "xx" at 1 and "x" at 4, and matches empty at 0, 3 and 5.
    // The list keeps the two matches with length; replacing also puts a dash at the three empty
    // places, giving five dashes in "-a--b--".
    SourceFindOptions options { u"x*"_s, u"-"_s, true, false, false };
    SourceFind::Search search = SourceFind::regexSourceMatches(u"axxbx"_s, options);
    EXPECT_EQ(idsOf(search.ranges).join(u' '), u"1-2 4-1"_s);
    EXPECT_TRUE(search.clearsError);
    // Replace All also replaces the empty matches the list leaves out.
    EXPECT_EQ(SourceFind::replacingAll(u"axxbx"_s, search.ranges, options).text, u"-a--b--"_s);

    // With the case switch off the regex folds case, so "ABC" finds "abc"; turning it on must
    // empty the result for the same text.
    options = { u"ABC"_s, {}, true, false, false };
    EXPECT_EQ(idsOf(SourceFind::regexSourceMatches(u"abc"_s, options).ranges).join(u' '), u"0-3"_s);
    options.caseSensitive = true;
    EXPECT_TRUE(SourceFind::regexSourceMatches(u"abc"_s, options).ranges.empty());

    options = { u"(unclosed"_s, {}, true, false, false };
    search = SourceFind::regexSourceMatches(u"unclosed"_s, options);
    EXPECT_TRUE(search.ranges.empty());
    EXPECT_EQ(search.error, u"Find: invalid regular expression."_s);
}

namespace {

// The search and Replace All both stop with the error and change nothing.
void expectBothTakeTooLong(const QString& text, const SourceFindOptions& options)
{
    const SourceFind::Search search = SourceFind::regexSourceMatches(text, options);
    EXPECT_TRUE(search.ranges.empty());
    EXPECT_EQ(search.error, u"Find: the regular expression took too long."_s);
    // The single range { 0, 1 } is a filler that makes the match list non-empty. In regex mode the
    // replacement runs the pattern over the text again, so it can hit the time limit by itself,
    // whatever ranges it is handed.
    const SourceFind::Replaced replaced = SourceFind::replacingAll(text, { { 0, 1 } }, options);
    // The text is an optional, so a failed replacement is told apart from one whose result is an
    // empty string. A caller has to test it before writing anything to the editor.
    EXPECT_FALSE(replaced.text.has_value());
    EXPECT_EQ(replaced.error, u"Find: the regular expression took too long."_s);
}

} // namespace

TEST(SourceFind, RunawayPatternStopsWithAnErrorInsteadOfFreezing)
{
    // Nested repeats can split a run of letters in exponentially many ways, and the final "b"
    // makes the $ fail for each of them, so the pattern keeps backtracking until a limit stops it.
    SourceFindOptions options { u"(a+)+$"_s, u"x"_s, true, false, false };
    expectBothTakeTooLong(QString(30'000, u'a') + u"b"_s, options);
    // A pattern that backtracks over a long line stops the same way.
    options.query = u"(?:a|b)*c"_s;
    // There is no "c" in the text, so the group takes all two million letters and then has to give
    // them back one at a time. The depth of that backtracking is what this case strains, not a
    // large number of ways to split the text.
    const QString deep = QString(2'000'000, u'a');
    const SourceFind::Search stack = SourceFind::regexSourceMatches(deep, options);
    EXPECT_TRUE(stack.ranges.empty());
    EXPECT_EQ(stack.error, u"Find: the regular expression took too long."_s);
}

// Each match looks ahead to the end of the text and stays within an attempt's limit; the run
// over all of them is bounded as a whole, for the search and for Replace All alike.
TEST(SourceFind, ManyMatchesThatEachReadToTheEndStopWithTheSameError)
{
    // Each of the 200,000 letters is a match whose lookahead reads on to the "b". One match is
    // cheap, but together they read about 200,000 × 200,000 / 2, or 20 billion, letters. A limit
    // per attempt would not catch this; a limit on the whole run does.
    const SourceFindOptions options { u"a(?=a*b)"_s, u"x"_s, true, false, false };
    expectBothTakeTooLong(QString(200'000, u'a') + u"b"_s, options);
    // The same pattern over a short text finds every match.
    EXPECT_EQ(SourceFind::regexSourceMatches(u"aaab"_s, options).ranges.size(), 3u);
}

TEST(SourceFind, ReplacementsExpandTemplatesOnlyForRegex)
{
    const QString text = u"a=b c=d"_s;
    SourceFindOptions options { u"(\\w+)=(\\w+)"_s, u"$2=$1"_s, true, false, false };
    SourceFind::Search search = SourceFind::regexSourceMatches(text, options);
    EXPECT_EQ(SourceFind::replacingAll(text, search.ranges, options).text, u"b=a d=c"_s);
    // A single replacement expands the groups of the match at the given range: the second match is
    // "c=d", so $2=$1 gives "d=c".
    EXPECT_EQ(SourceFind::replacementText(search.ranges[1], text, options), u"d=c"_s);
    // The template is \$1<$0>. The backslash keeps the dollar literal, so "$1" comes out as text,
    // while $0 stands for the whole match "a=b".
    options.replacement = u"\\$1<$0>"_s;
    EXPECT_EQ(SourceFind::replacementText(search.ranges[0], text, options), u"$1<a=b>"_s);

    // Regex off: the same replacement goes in as written.
    options = { u"a=b"_s, u"$2=$1"_s, false, false, false };
    EXPECT_EQ(SourceFind::replacingAll(text, SourceFind::literalSourceMatches(text, options), options).text,
        u"$2=$1 c=d"_s);
    EXPECT_EQ(SourceFind::replacementText({ 0, 3 }, text, options), u"$2=$1"_s);

    // Words on: each match is tested against the text after it as already rewritten.
    options = { u"a"_s, u"b"_s, true, false, true };
    // The list names the first "a" only, yet the last one is replaced too, which shows that a
    // regex replacement finds its own matches. The two letters in "a_a" stay, because an
    // underscore counts as part of a word.
    EXPECT_EQ(SourceFind::replacingAll(u"a a_a a"_s, { { 0, 1 } }, options).text, u"b a_a b"_s);
    options = { u"a"_s, u""_s, true, false, true };
    // Neither letter of "aa" is a whole word, since the other one touches it. Nothing may be
    // removed, as taking one out first would make the other look like a word of its own.
    EXPECT_EQ(SourceFind::replacingAll(u"aa"_s, { { 0, 1 } }, options).text, u"aa"_s);
    options = { u"x"_s, u""_s, true, false, true };
    EXPECT_EQ(SourceFind::replacingAll(u"x x"_s, { { 0, 1 } }, options).text, u" "_s);
    // "a-" is no whole word before "b", but is one before the "#" that replaces it.
    options = { u"a-|b"_s, u"#"_s, true, false, true };
    // Working back from the end, "b" stands after "-" and becomes "#". The "a-" at 0 is then
    // followed by "#" instead of "b", so it passes as well and the result is "##". The list holds
    // just { 2, 1 }, the one match that is a whole word in the text as it was.
    EXPECT_EQ(SourceFind::replacingAll(u"a-b"_s, { { 2, 1 } }, options).text, u"##"_s);
}

TEST(SourceFind, RowsShowLinesAndContextsAsTheUserReadsThem)
{
    const QString crlf = u"one\r\ntwo\r\nthe target\tis here\r\n"_s;
    std::vector<SourceFindMatch> rows = SourceFind::sourceFindMatches(crlf, { { 14, 6 } });
    EXPECT_EQ(rows[0].id, u"14-6"_s);
    EXPECT_EQ(rows[0].line, 3);
    EXPECT_EQ(rows[0].matchText, u"target"_s);
    EXPECT_EQ(rows[0].context, u"the target is here"_s);

    // A lone CR ends a line in the editor, so it does here too, for the number and the context.
    const QString cr = u"one\rtwo\rthree"_s;
    rows = SourceFind::sourceFindMatches(cr, { { 4, 3 }, { 8, 5 } });
    EXPECT_EQ(rows[0].line, 2);
    EXPECT_EQ(rows[0].context, u"two"_s);
    EXPECT_EQ(rows[1].line, 3);
    EXPECT_EQ(rows[1].context, u"three"_s);

    const QString multi = u"x\ta\nb"_s;
    rows = SourceFind::sourceFindMatches(multi, { { 1, 4 }, { 4, 1 } });
    EXPECT_EQ(rows[0].matchText, u" a\\nb"_s);
    EXPECT_EQ(rows[1].line, 2);

    // Up to 140 characters are shown unchanged. From 141 the text is cut to 137 and three dots are
    // added, so the result is again 140 long.
    EXPECT_EQ(SourceFind::displayText(QString(140, u'a')), QString(140, u'a'));
    EXPECT_EQ(SourceFind::displayText(QString(141, u'a')), QString(137, u'a') + u"..."_s);
    // Characters, not units: 140 accented letters of two units each stay whole.
    QString accented;
    for (int index = 0; index < 140; ++index)
        accented += u"e\u0301"_s;
    EXPECT_EQ(SourceFind::displayText(accented), accented);
    // The added "x" makes 141 characters. The cut keeps 137 of them, and at two units each that is
    // 274 units; cutting at 137 units would split a letter from its accent.
    EXPECT_EQ(SourceFind::displayText(accented + u"x"_s), accented.first(274) + u"..."_s);
}

TEST(SourceFind, WholeWordTestTreatsUnderscoreAsWordAndSurrogatesAsEnds)
{
    // The test looks at the neighbours of the range: "_" before or "s" after makes it part of a
    // longer word, while a space, a full stop or either end of the text does not. Half of an emoji
    // next to the range is no word character, so "cat" between two emoji still passes.
    EXPECT_TRUE(SourceFind::isWholeWordRange({ 2, 3 }, u"a cat."));
    EXPECT_FALSE(SourceFind::isWholeWordRange({ 3, 3 }, u"my_cat"));
    EXPECT_FALSE(SourceFind::isWholeWordRange({ 0, 3 }, u"cats"));
    EXPECT_TRUE(SourceFind::isWholeWordRange({ 0, 3 }, u"cat"));
    EXPECT_TRUE(SourceFind::isWholeWordRange({ 2, 3 }, u"\U0001F600cat\U0001F600"));
    EXPECT_FALSE(SourceFind::isWholeWordRange({ 0, 3 }, u"cate\u0301"));
}

TEST(SourceFindPanel, TypingListsMatchesWithoutSelectingAndReturnSelectsTheFirst)
{
    Window window(u"foo bar foo baz foo"_s);
    window.controller.find().openSourceFindPanel();
    EXPECT_TRUE(window.view().sourceFindPanelVisible);
    EXPECT_TRUE(window.view().sourceFindMatches.empty());
    // Setting the query fills the list but moves nothing: no match is current and the editor's
    // selection is left alone, so typing does not make the text jump.
    window.controller.find().setSourceFindQuery(u"foo"_s);
    EXPECT_EQ(window.ids().join(u' '), u"0-3 8-3 16-3"_s);
    EXPECT_FALSE(window.view().currentSourceFindIndex.has_value());
    EXPECT_TRUE(window.editor.selections.empty());

    // This call makes the first match current and selects it in the editor, which setting the
    // query did not do. Later steps move on from that index.
    window.controller.find().runSourceFind(true, std::nullopt, true);
    EXPECT_EQ(window.view().currentSourceFindIndex, 0);
    EXPECT_EQ(window.editor.selections.back(), (IndexRange { 0, 3 }));
    window.controller.find().findNextSourceMatch();
    window.controller.find().findNextSourceMatch();
    EXPECT_EQ(window.editor.selections.back(), (IndexRange { 16, 3 }));
    window.controller.find().findNextSourceMatch(); // wraps
    EXPECT_EQ(window.editor.selections.back(), (IndexRange { 0, 3 }));

    // A switch keeps the current match while its index is still in the list.
    window.controller.find().findNextSourceMatch();
    // All three "foo" are whole words, so the new search returns the same three matches and index
    // 1 remains valid. The next query finds nothing, and then there is no current range at all.
    window.controller.find().setSourceFindWholeWord(true);
    EXPECT_EQ(window.view().currentSourceFindIndex, 1);
    window.controller.find().setSourceFindQuery(u"zzz"_s);
    EXPECT_TRUE(window.view().sourceFindMatches.empty());
    EXPECT_FALSE(window.controller.find().currentSourceFindRange().has_value());

    window.controller.find().closeSourceFindPanel();
    EXPECT_FALSE(window.view().sourceFindPanelVisible);
    EXPECT_EQ(window.view().sourceFindOptions.query, u"zzz"_s); // the query outlives closing
}

TEST(SourceFindPanel, NextWithNoCurrentMatchGoesToTheFirstAndWithNoListOpensThePanel)
{
    Window window(u"ab ab"_s);
    // With no list to step through, the command opens the panel. Once a query has filled the list
    // but nothing is current, the same command lands on index 0 and does not skip to the second
    // match.
    window.controller.find().findNextSourceMatch();
    EXPECT_TRUE(window.view().sourceFindPanelVisible);
    window.controller.find().setSourceFindQuery(u"ab"_s);
    window.controller.find().findNextSourceMatch();
    EXPECT_EQ(window.view().currentSourceFindIndex, 0);
}

TEST(SourceFindPanel, OpeningSeedsTheQueryFromTheSelectionOnlyWhenEmpty)
{
    Window window(u"say foo to foo"_s);
    // Publishes "foo" at 4 as the selection in a text of 14 units. Opening the panel with an empty
    // query copies that word into the query and searches for it at once.
    window.controller.editorSelection().publish({ 4, 3 }, { { 4, 3 } }, 14);
    window.controller.find().openSourceFindPanel();
    EXPECT_EQ(window.view().sourceFindOptions.query, u"foo"_s);
    EXPECT_EQ(window.ids().join(u' '), u"4-3 11-3"_s);
    // The spy is attached after the panel was opened and still sees one signal, so the request for
    // focus is sent on a later turn of the event loop. Code that opens the panel cannot count on
    // the field having focus straight away.
    QSignalSpy focus(&window.controller, &DocumentWindowController::sourceFindFocusRequested);
    Window::settle();
    EXPECT_EQ(focus.size(), 1);
    EXPECT_TRUE(window.view().sourceFindFieldFocused);

    window.controller.find().closeSourceFindPanel();
    // "say" is selected now, but the query still holds "foo" from before closing, and a query that
    // is already there wins over the selection.
    window.controller.editorSelection().publish({ 0, 3 }, { { 0, 3 } }, 14);
    window.controller.find().openSourceFindPanel();
    EXPECT_EQ(window.view().sourceFindOptions.query, u"foo"_s);
}

TEST(SourceFindPanel, NoPanelInTheHexView)
{
    Window window(u"abc"_s);
    window.controller.hex().enterHexView();
    window.controller.find().handleFindShortcut();
    EXPECT_FALSE(window.view().sourceFindPanelVisible);
}

TEST(SourceFindPanel, ReplaceMovesToTheNextMatchAndAtTheLastLeavesNoneCurrent)
{
    Window window(u"cat cat cat"_s);
    window.controller.find().openSourceFindPanel();
    window.controller.find().setSourceFindQuery(u"cat"_s);
    window.controller.find().setSourceFindReplacement(u"dog"_s);
    window.controller.find().runSourceFind(true, std::nullopt, true);
    window.controller.find().replaceCurrentSourceMatch();
    Window::settle();
    EXPECT_EQ(window.tab().editor(), u"dog cat cat"_s);
    EXPECT_TRUE(window.tab().isDirty());
    // The replaced word no longer matches, so the list shrinks to the two remaining ones. Index 0
    // is kept and now points at what was the second match; that is how replacing moves on without
    // raising the index.
    EXPECT_EQ(window.ids().join(u' '), u"4-3 8-3"_s);
    EXPECT_EQ(window.view().currentSourceFindIndex, 0);
    EXPECT_EQ(window.editor.selections.back(), (IndexRange { 4, 3 }));

    // Index 1 is the last match, at 8. After it is replaced the list has one entry, index 1 is
    // past its end, and no match is current; it does not wrap to the one at 4.
    window.controller.find().selectSourceFindMatch(1);
    window.controller.find().replaceCurrentSourceMatch();
    Window::settle();
    EXPECT_EQ(window.tab().editor(), u"dog cat dog"_s);
    EXPECT_EQ(window.ids().join(u' '), u"4-3"_s);
    EXPECT_FALSE(window.controller.find().currentSourceFindRange().has_value());
}

TEST(SourceFindPanel, ReplaceAllWritesTheTextOnceAndSelectsTheFirstNewMatch)
{
    Window window(u"a=b\nc=d"_s);
    window.controller.find().openSourceFindPanel();
    window.controller.find().setSourceFindRegex(true);
    window.controller.find().setSourceFindQuery(u"(\\w+)=(\\w+)"_s);
    window.controller.find().setSourceFindReplacement(u"$2=$1"_s);
    window.controller.find().replaceAllSourceMatches();
    // One edit of the editor, not a reload of its text.
    EXPECT_EQ(window.editor.replaced, (std::vector<IndexRange> { { 0, 7 } }));
    EXPECT_EQ(window.tab().editor(), u"b=a\nd=c"_s);
    EXPECT_TRUE(window.tab().isDirty());
    Window::settle();
    EXPECT_EQ(window.view().currentSourceFindIndex, 0);
    EXPECT_EQ(window.editor.selections.back(), (IndexRange { 0, 3 }));

    // A pattern that does not compile says so; one that compiles clears the line.
    window.controller.find().setSourceFindQuery(u"("_s);
    // The error line belongs to the tab, not to the panel. A bad pattern sets it and empties the
    // list, and the next pattern that compiles has to clear it, or the old message would stay on
    // screen.
    EXPECT_EQ(window.tab().lastError(), u"Find: invalid regular expression."_s);
    EXPECT_TRUE(window.view().sourceFindMatches.empty());
    window.controller.find().setSourceFindQuery(u"b"_s);
    EXPECT_FALSE(window.tab().lastError().has_value());
}

TEST(SourceFindPanel, ReplaceAllIsOneUndoableEditAfterTheTypingBeforeIt)
{
    const QString original = u"line 1\r\nline 2\rkeep\u2028line 3\n"_s;
    Window window(original);
    // Typing through the fake editor makes its own undo step, which the replacement must not
    // swallow or merge with.
    window.editor.edit({ original.size(), 0 }, u"line 4"_s);
    const QString typed = original + u"line 4"_s;
    window.controller.find().openSourceFindPanel();
    window.controller.find().setSourceFindRegex(true);
    window.controller.find().setSourceFindQuery(u"line (\\d+)"_s);
    window.controller.find().setSourceFindReplacement(u"L$1"_s);
    window.controller.find().replaceAllSourceMatches();
    EXPECT_EQ(window.tab().editor(), u"L1\r\nL2\rkeep\u2028L3\nL4"_s);
    // From the first change to the last, in one step of the editor's undo.
    EXPECT_EQ(window.editor.replaced, (std::vector<IndexRange> { { 0, typed.size() - 1 } }));
    ASSERT_EQ(window.editor.undoStack.size(), 2u);
    window.controller.editing().callEditor(&SourceEditorPort::requestUndo);
    EXPECT_EQ(window.tab().editor(), typed);
    window.controller.editing().callEditor(&SourceEditorPort::requestUndo);
    EXPECT_EQ(window.tab().editor(), original);

    // Only the stretch between the first and the last match is rewritten.
    window.controller.find().setSourceFindQuery(u"\\d"_s);
    window.controller.find().setSourceFindReplacement(u"#"_s);
    window.controller.find().replaceAllSourceMatches();
    EXPECT_EQ(window.tab().editor(), u"line #\r\nline #\rkeep\u2028line #\n"_s);
    // The digits stand at 5, 13 and 25, so the edit runs from 5 through 25, which is 21 units. The
    // line feed after the last digit is not touched.
    EXPECT_EQ(window.editor.replaced.back(), (IndexRange { 5, 21 }));
}

TEST(SourceFindPanel, NoReplacingInTheHexView)
{
    Window window(u"cat cat"_s);
    window.controller.find().openSourceFindPanel();
    window.controller.find().setSourceFindQuery(u"cat"_s);
    window.controller.find().setSourceFindReplacement(u"dog"_s);
    // Makes a match current before the switch. Without one, replacing the current match would have
    // nothing to work on and the check below would pass for the wrong reason.
    window.controller.find().selectSourceFindMatch(0);
    // The panel stays open across the switch; the text it searched is not what the view shows.
    window.controller.hex().enterHexView();
    window.controller.find().replaceCurrentSourceMatch();
    window.controller.find().replaceAllSourceMatches();
    Window::settle();
    EXPECT_TRUE(window.editor.replaced.empty());
    EXPECT_EQ(window.tab().editor(), u"cat cat"_s);
    window.controller.hex().exitHexView();
    EXPECT_EQ(window.tab().editor(), u"cat cat"_s);
    EXPECT_FALSE(window.tab().isDirty());
}

TEST(SourceFindPanel, EditsRefreshTheListKeepingTheCurrentMatchsPlace)
{
    Window window(u"x1 x2 x3"_s);
    window.controller.find().openSourceFindPanel();
    window.controller.find().setSourceFindQuery(u"x"_s);
    window.controller.find().selectSourceFindMatch(1);
    // The inserted "yy " moves the second "x" from 3 to 6. The current match is kept by its index,
    // not by its offset, so it is still number 1 in the new list.
    window.controller.setEditorText(u"x1 yy x2 x3"_s);
    EXPECT_EQ(window.ids().join(u' '), u"0-1 6-1 9-1"_s);
    EXPECT_EQ(window.view().currentSourceFindIndex, 1);
    // With the panel closed an edit empties the list.
    window.controller.find().closeSourceFindPanel();
    // The new text still contains the query "x", so the empty list shows that no search is listed
    // while the panel is closed, not that nothing matched.
    window.controller.setEditorText(u"x"_s);
    EXPECT_TRUE(window.view().sourceFindMatches.empty());
}

TEST(SourceFindPanel, FindGoesToTheRenderedPageWhenTheSourceIsHidden)
{
    Window window(u"# Title"_s, u"markdown"_s);
    // Constructing the fake page attaches it to the window's rendered find state. It is held by
    // pointer so that the test can detach it with reset() and attach a new one, whose counters
    // start from zero.
    auto page = std::make_unique<FakeRenderedPreview>(window.view().renderedFindState);
    window.controller.editing().toggleHideRaw();
    window.controller.find().handleFindShortcut();
    EXPECT_EQ(page->openFinds, 1);
    EXPECT_TRUE(window.view().lastFindWasRendered);
    EXPECT_FALSE(window.view().sourceFindPanelVisible);
    window.controller.find().handleFindNextShortcut();
    EXPECT_EQ(page->findNexts, 1);

    // Source shown and the editor focused: the panel.
    window.controller.editing().showRaw();
    window.editor.focused = true;
    window.controller.find().handleFindShortcut();
    EXPECT_TRUE(window.view().sourceFindPanelVisible);
    EXPECT_FALSE(window.view().lastFindWasRendered);

    // A page attached before the next turn gets the request once; with none attached it is dropped.
    page.reset();
    window.controller.find().openRenderedFindWhenReady();
    page = std::make_unique<FakeRenderedPreview>(window.view().renderedFindState);
    Window::settle();
    EXPECT_EQ(page->openFinds, 1);
    page.reset();
    window.controller.find().findNextRenderedWhenReady();
    Window::settle();
    // The request had its turn while no page was attached. The page that appears afterwards gets a
    // turn of its own, which proves that the request was dropped and not kept waiting for it.
    page = std::make_unique<FakeRenderedPreview>(window.view().renderedFindState);
    Window::settle();
    EXPECT_EQ(page->findNexts, 0);
}

TEST(SourceFindPanel, FindNextCommandFollowsTheFocusedEditor)
{
    Window window(u"ab ab"_s, u"markdown"_s);
    FakeRenderedPreview page(window.view().renderedFindState);
    page.focused = true;
    window.controller.find().handleFindShortcut(); // the page has the focus
    EXPECT_TRUE(window.view().lastFindWasRendered);
    // The page still claims the focus here, so both do. Find Next must then go to the editor, even
    // though the last find was in the page, and it must clear that flag.
    window.editor.focused = true;
    window.controller.find().setSourceFindQuery(u"ab"_s);
    window.controller.find().handleFindNextShortcut();
    EXPECT_EQ(page.findNexts, 0);
    EXPECT_EQ(window.view().currentSourceFindIndex, 0);
    EXPECT_FALSE(window.view().lastFindWasRendered);
}

namespace {

// A window whose searches run on a runner the test holds, the first slice on the window's
// thread given no time.
struct HeldWindow : Window {
    explicit HeldWindow(QString text, std::size_t listed = 10'000)
        : Window(std::move(text))
    {
        // The runner is a member, so it is built before this body runs and can be handed over.
        // Both settings have to be in place before a test sets a query; until then no search has
        // started.
        controller.probe().setBackgroundRunner(runner);
        SourceFind::Limits limits;
        limits.listed = listed;
        controller.find().setSearchLimits(limits, std::chrono::milliseconds(0));
    }
    QuorvaneFakes::HeldRunner runner { QuorvaneFakes::HeldRunner::Rounds::untilIdle };
};

} // namespace

TEST(SourceFindPanel, ListStopsAtItsCapWhileTheCountGoesOn)
{
    struct Case {
        std::size_t listed;
        QString ids;
    };
    // The five hits start at 0, 3, 6, 9 and 12. A cap of 2 cuts the list and leaves the count at
    // 5; a cap equal to the number of hits must still list them all.
    for (const Case& entry : { Case { 2, u"0-2 3-2"_s }, Case { 5, u"0-2 3-2 6-2 9-2 12-2"_s } }) {
        HeldWindow window(u"ab ab ab ab ab"_s, entry.listed);
        window.controller.find().openSourceFindPanel();
        window.controller.find().setSourceFindQuery(u"ab"_s);
        // Nothing on the window's thread: the search says it is still running.
        EXPECT_TRUE(window.view().sourceFindSearching);
        EXPECT_TRUE(window.view().sourceFindMatches.empty());
        window.runner.finishAll();
        EXPECT_FALSE(window.view().sourceFindSearching);
        EXPECT_EQ(window.ids().join(u' '), entry.ids);
        EXPECT_EQ(window.view().sourceFindCount, 5);
    }
}

TEST(SourceFindPanel, ANewerSearchOrClosingAbandonsTheOlderOne)
{
    HeldWindow window(u"a b a b a"_s);
    window.controller.find().openSourceFindPanel();
    window.controller.find().setSourceFindQuery(u"a"_s);
    window.controller.find().setSourceFindQuery(u"b"_s);
    // The search for "b" is still held, so there is no match to select yet. The wish to select the
    // first one has to be carried along until the results arrive, when it picks the "b" at 2.
    window.controller.find().runSourceFind(true, std::nullopt, true);
    window.runner.finishAll();
    // Only the last search's hits, and the first of them chosen once they came in.
    EXPECT_EQ(window.ids().join(u' '), u"2-1 6-1"_s);
    EXPECT_EQ(window.view().currentSourceFindIndex, 0);
    EXPECT_EQ(window.editor.selections.back(), (IndexRange { 2, 1 }));

    window.controller.find().setSourceFindQuery(u"a"_s);
    window.controller.find().closeSourceFindPanel();
    window.runner.finishAll();
    EXPECT_TRUE(window.view().sourceFindMatches.empty());
    EXPECT_FALSE(window.view().sourceFindSearching);
}

TEST(SourceFindPanel, ReplaceAllInTheBackgroundIsOneUndoStepOfTheTextItWasMadeFrom)
{
    const QString original = u"aa-aa"_s;
    HeldWindow window(original);
    window.controller.find().openSourceFindPanel();
    window.controller.find().setSourceFindRegex(true);
    window.controller.find().setSourceFindQuery(u"a"_s);
    window.controller.find().setSourceFindReplacement(u"$0$0"_s);
    // Lets the search finish before replacing, so that the replacement starts from a complete list
    // of matches.
    window.runner.finishAll();
    window.controller.find().replaceAllSourceMatches();
    // The replacement is under way and the text is still the old one. The editor changes in one go
    // when the held work is done, and that leaves a single undo step.
    EXPECT_TRUE(window.view().sourceFindReplacing);
    EXPECT_EQ(window.tab().editor(), original);
    window.runner.finishAll();
    EXPECT_FALSE(window.view().sourceFindReplacing);
    EXPECT_EQ(window.tab().editor(), u"aaaa-aaaa"_s);
    ASSERT_EQ(window.editor.undoStack.size(), 1u);
    window.controller.editing().callEditor(&SourceEditorPort::requestUndo);
    EXPECT_EQ(window.tab().editor(), original);

    // A text edited while it ran keeps its edit, and the line says why nothing was replaced.
    window.runner.finishAll();
    window.controller.find().replaceAllSourceMatches();
    // Edits the text between the start of the replacement and its result. The result was computed
    // from the old text, so writing it would lose the "b"; it is thrown away and an error is set
    // instead.
    window.editor.edit({ 0, 0 }, u"b"_s);
    window.runner.finishAll();
    EXPECT_EQ(window.tab().editor(), u"b"_s + original);
    EXPECT_EQ(window.tab().lastError(), SourceFind::textChangedMeanwhile.toString());
}

// One start position that takes too long is left out, and the search goes on past it.
TEST(SourceFind, APositionPastTheAttemptsLimitIsSkippedNotTheWholeSearch)
{
    struct Case {
        QString pattern;
        QString text;
        QString ids;
        std::optional<QString> error;
    };
    const QString run = QString(40, u'a');
    // To look for the missing "c", the lookahead tries the ways to split the run into "a" and
    // "aa", over 100 million for 40 letters. Starts early in the run exceed the limit and are
    // skipped, and "b" at 40 is still found, with an error saying that places were left out. With
    // "aab" there are few ways to try, so the search finishes and reports no error.
    const Case cases[] = {
        { u"(?=(a|aa)*c)a|b"_s, run + u"b"_s, u"40-1"_s,
            SourceFind::expressionTookTooLongInPlaces.toString() },
        { u"(?=(a|aa)*c)a|b"_s, u"aab"_s, u"2-1"_s, std::nullopt },
        // Past the run's own budget, the search stops and lists nothing.
        { u"(a|aa)*c"_s, QString(300, u'a') + u"b"_s, u""_s, SourceFind::expressionTookTooLong.toString() },
    };
    SourceFind::Limits limits;
    // The first limit applies to one start position and the second to the whole run. Passing the
    // first skips that position; passing the second ends the search with an empty list.
    limits.attemptUnits = 1;
    limits.runUnits = 200;
    for (const Case& entry : cases) {
        SourceFind::SourceSearch search(entry.text, { entry.pattern, {}, true, false, false }, limits);
        ASSERT_TRUE(search.run([] { return false; }));
        QStringList ids;
        for (const SourceFindMatch& row : search.takeRows())
            ids << row.id;
        EXPECT_EQ(ids.join(u' '), entry.ids) << entry.pattern.toStdString();
        EXPECT_EQ(search.error(), entry.error) << entry.pattern.toStdString();
    }
    // The run's budget grows with the text: a plain pattern goes through a long one.
    limits.attemptUnits = 1000;
    // With the fixed part set to 0, the budget is what the text's length earns. The one match
    // covers all 20,001 units, so a budget that ignored the length would stop this harmless
    // pattern.
    limits.runUnits = 0;
    limits.textUnitsPerRunUnit = 20;
    SourceFind::SourceSearch plain(
        QString(20'000, u'a') + u" "_s, { u"\\w+\\s"_s, {}, true, false, false }, limits);
    ASSERT_TRUE(plain.run([] { return false; }));
    EXPECT_EQ(plain.error(), std::nullopt);
    EXPECT_EQ(plain.takeRows().size(), 1u);
}
