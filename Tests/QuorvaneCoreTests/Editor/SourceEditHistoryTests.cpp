/*
 * Tests the edit history: how edits are classified, summarised, merged into typing runs and
 * dropped at the limits, and whether the full text before and after each entry can be rebuilt from
 * the compact form it is held in. Most tests push changes through the edit() helper, which applies
 * a replacement to a string, records it and returns the new text for the next call. Passing that
 * result on matters, because a text that differs from the newest recorded one breaks a typing run.
 * Time comes from a clock the tests move by hand, so pauses are exact.
 */
#include "Quorvane/Core/Editor/SourceEditHistory.h"

#include "Platform/Unicode.h"
#include "QtPrinting.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

using Kind = SourceEditHistory::EditKind;

// The function returned by clock() holds a pointer to this object and reads `now` at each call.
// The TestClock must therefore outlive the history and stay where it is, which is why tests
// declare it first.
struct TestClock {
    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    SourceEditHistory::Clock clock()
    {
        return [this] { return now; };
    }
};

// Records `replacement` over `range` of `text` and returns the new text.
QString edit(SourceEditHistory& history, const QString& text, IndexRange range, const QString& replacement)
{
    QString after = text;
    after.replace(range.location, range.length, replacement);
    // Both ranges passed are the replaced one, and the selection afterwards is an empty caret just
    // behind the replacement.
    history.record({ text, range, range, replacement }, after, { range.location + replacement.size(), 0 });
    return after;
}

} // namespace

TEST(SourceEditHistory, TypingRunsMergeWithinFourSecondsOfUnchangedText)
{
    TestClock time;
    SourceEditHistory history(time.clock());
    QString text = u"x"_s;
    // The letters are recorded at 0, 2 and 4 seconds, each 2 seconds after the one before, so they
    // form one run. The clock ends at 6 seconds.
    for (const QString& letter : { u"a"_s, u"b"_s, u"c"_s }) {
        text = edit(history, text, { text.size(), 0 }, letter);
        time.now = time.now.addSecs(2);
    }
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].kind, Kind::typing);
    EXPECT_EQ(history.entries()[0].summary, u"Typed \"abc\""_s);
    EXPECT_EQ(history.entries()[0].beforeText, u"x"_s);
    EXPECT_EQ(history.entries()[0].afterText, u"xabc"_s);
    // The merged entry keeps the range of its first letter.
    EXPECT_EQ(history.entries()[0].affectedRange, (IndexRange { 1, 0 }));

    // A pause longer than four seconds starts a new run; so does text changed in between.
    time.now = time.now.addMSecs(2001);
    // "c" was recorded at 4 seconds and the clock now stands at 8.001, a pause of 4.001 seconds.
    text = edit(history, text, { 0, 0 }, u"d"_s);
    EXPECT_EQ(history.entries().size(), 2u);
    // The clock has not moved here, so it is the unexpected text "other" that starts the new
    // entry.
    text = edit(history, u"other"_s, { 0, 0 }, u"e"_s);
    EXPECT_EQ(history.entries().size(), 3u);
    // An emoji of several UTF-16 units is one typed character and continues the run.
    edit(history, u"eother"_s, { 1, 0 }, u"\U0001F44D\U0001F3FD"_s);
    ASSERT_EQ(history.entries().size(), 3u);
    EXPECT_EQ(history.entries().back().summary, u"Typed \"e\U0001F44D\U0001F3FD\""_s);
}

TEST(SourceEditHistory, ClassifiesEditsAndSummarisesThem)
{
    struct Case {
        QString text;
        IndexRange range;
        QString replacement;
        Kind kind;
        QString summary;
    };
    // A single typed line break of any kind counts as a paste, not as typing. Summaries spell out
    // line feeds and tabs as escapes but leave CR and U+2028 as they are. Excerpts hold 42
    // characters: 50 letters are cut and get "...", exactly 42 are shown whole.
    const Case cases[] = {
        { u"ab"_s, { 2, 0 }, u"\n"_s, Kind::paste, u"Inserted \"\\n\""_s },
        { u"ab"_s, { 2, 0 }, u"\r"_s, Kind::paste, u"Inserted \"\r\""_s },
        { u"ab"_s, { 2, 0 }, u"\u2028"_s, Kind::paste, u"Inserted \"\u2028\""_s },
        { u"ab"_s, { 0, 1 }, u"z"_s, Kind::replace, u"Replaced with \"z\""_s },
        { u"word"_s, { 2, 2 }, QString(), Kind::deletion, u"Deleted \"rd\""_s },
        { u"boot"_s, { 1, 1 }, QString(), Kind::deletion, u"Deleted \"o\""_s },
        { u"ab"_s, { 1, 0 }, u"x\ty"_s, Kind::paste, u"Inserted \"x\\ty\""_s },
        { u""_s, { 0, 0 }, QString(50, u'a'), Kind::paste,
            u"Inserted \""_s + QString(42, u'a') + u"...\""_s },
        { u""_s, { 0, 0 }, QString(42, u'a'), Kind::paste, u"Inserted \""_s + QString(42, u'a') + u"\""_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary.toStdString());
        SourceEditHistory history;
        edit(history, c.text, c.range, c.replacement);
        ASSERT_EQ(history.entries().size(), 1u);
        EXPECT_EQ(history.entries()[0].kind, c.kind);
        EXPECT_EQ(history.entries()[0].summary, c.summary);
    }
}

TEST(SourceEditHistory, ExcerptOfALongTextReadsItsHeadOnly)
{
    // Characters many units long, escapes and breaks around where the head the excerpt reads
    // ends, against the excerpt of the whole escaped text.
    const QString accented = u"e"_s + QString(20, QChar(0x0301)); // one character of 21 units
    // One visible character made of 8 UTF-16 units: three surrogate pairs and two joiners.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    const auto repeated = [](const QString& piece, int times) {
        QString text;
        for (int index = 0; index < times; ++index)
            text += piece;
        return text;
    };
    // Pairs of 42 and 43 repeats sit on either side of the limit. With 41 characters and a line
    // feed, the escape counts as two, giving 43, so the excerpt is cut between the backslash and
    // the "n". The 167 letters put a surrogate pair at units 167 and 168.
    const QString texts[] = {
        repeated(accented, 42),
        repeated(accented, 43),
        repeated(accented, 41) + u"\n"_s,
        u"a"_s + QString(5000, QChar(0x0301)) + u"b"_s,
        repeated(u"\r\n\t"_s, 30),
        repeated(family, 42),
        repeated(family, 43),
        QString(167, u'x') + QString(QChar(0xD83D)) + QString(QChar(0xDE00)) + QString(1000, u'y'),
        repeated(u"line\n"_s, 100'000),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(60).toStdString());
        // Escaping comes before counting, as an escaped break takes up two of the 42 characters.
        QString escaped = text;
        escaped.replace(u'\n', u"\\n"_s);
        escaped.replace(u'\t', u"\\t"_s);
        const std::string utf8 = escaped.toStdString();
        QString expected = QString::fromStdString(std::string(Platform::graphemePrefix(utf8, 42)));
        if (Platform::graphemeCount(utf8) > 42)
            expected += u"..."_s;
        EXPECT_EQ(SourceEditHistory::quotedExcerpt(text), u'"' + expected + u'"');
    }
}

TEST(SourceEditHistory, NewlineEndsTheRunAndUnchangedTextIsNotRecorded)
{
    TestClock time;
    SourceEditHistory history(time.clock());
    QString text = edit(history, u""_s, { 0, 0 }, u"a"_s);
    text = edit(history, text, { 1, 0 }, u"\n"_s);
    text = edit(history, text, { 2, 0 }, u"b"_s);
    // The clock stands still throughout, so the break alone keeps "b" out of the run that "a"
    // began.
    ASSERT_EQ(history.entries().size(), 3u);
    EXPECT_EQ(history.entries()[2].summary, u"Typed \"b\""_s);

    // Replacing "a" with "a" leaves the text equal, so no entry is added.
    edit(history, text, { 0, 1 }, u"a"_s);
    EXPECT_EQ(history.entries().size(), 3u);
}

TEST(SourceEditHistory, KeepsTheNewestTwoHundredEntries)
{
    SourceEditHistory history;
    QString text;
    // The line feed in each replacement makes it a paste, so no two edits merge. Of the 201 edits,
    // number 0 is dropped and number 1 becomes the oldest.
    for (int index = 0; index < 201; ++index)
        text = edit(history, text, { 0, 0 }, QString::number(index) + u"\n"_s);
    ASSERT_EQ(history.entries().size(), 200u);
    EXPECT_EQ(history.entries().front().replacement, u"1\n"_s);
    EXPECT_EQ(history.entries().back().replacement, u"200\n"_s);

    // Stretches held past the limit drop the oldest entries too, but never the newest.
    SourceEditHistory bounded(&QDateTime::currentDateTime, 170);
    QString large(40, u'x');
    for (int index = 0; index < 4; ++index)
        large = edit(bounded, large, { 0, 0 }, QString(10, QChar(u'a' + index)));
    EXPECT_EQ(bounded.entries().size(), 2u);
    // The new text alone is 80 + 200 = 280 units, over the limit of 170, yet its entry stays and
    // still gives back both texts.
    const QString huge = edit(bounded, large, { 0, 0 }, QString(200, u'y'));
    ASSERT_EQ(bounded.entries().size(), 1u);
    EXPECT_EQ(bounded.entries().back().afterText, huge);
    EXPECT_EQ(bounded.entries().back().beforeText, large);
}

TEST(SourceEditHistory, CompactEntriesGiveBackTheWholeTextsOfRandomEditRuns)
{
    TestClock time;
    SourceEditHistory history(time.clock());
    // The seed is fixed, but the standard leaves the distributions' results to the library, so the
    // edits can differ between platforms. The checks compare against `expected`, built alongside,
    // and don't depend on particular draws.
    std::mt19937 random(21);
    const QString pieces[]
        = { u"a"_s, u"\r"_s, u"\n"_s, u"\u00A0"_s, u"xyz"_s, u"\U0001F44D"_s, u"\r\n"_s, QString() };
    QString text = u"start\ntext"_s;
    struct Texts {
        QString before;
        QString after;
    };
    std::deque<Texts> expected;
    // Below the 200 entries, so that each step tells a new entry from a longer typing run.
    for (int step = 0; expected.size() < 199 && step < 2000; ++step) {
        // Pauses of 0 to 5 seconds fall on both sides of the four-second limit for merging.
        time.now = time.now.addMSecs(std::uniform_int_distribution(0, 5000)(random));
        // Offsets are plain UTF-16 units, so an edit may split an emoji's surrogate pair or a CR
        // LF, and the texts must still come back exactly.
        const qsizetype location = std::uniform_int_distribution<qsizetype>(0, text.size())(random);
        const qsizetype length = std::uniform_int_distribution<qsizetype>(
            0, std::min<qsizetype>(3, text.size() - location))(random);
        const QString& piece
            = pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        if (step % 37 == 5) {
            // A roll-back or a text replaced from outside: no entry, but the next edit starts from it.
            text.replace(location, length, piece + piece);
            continue;
        }
        const std::size_t count = history.size();
        const QString before = text;
        text = edit(history, text, { location, length }, piece);
        // A replacement that leaves the text equal adds no entry, so it must not reach `expected`
        // either.
        if (before == text)
            continue;
        // An unchanged size means the edit joined the last entry: its text before stays and only
        // its text after moves on. At 200 entries this test would fail, since a new entry would
        // push out the oldest and leave the size the same.
        if (history.size() == count)
            expected.back().after = text; // a typing run grew
        else
            expected.push_back({ before, text });
        ASSERT_EQ(history.size(), expected.size()) << step;
    }
    const std::vector<SourceEditHistory::EditHistoryEntry> entries = history.entries();
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(entries[index].beforeText, expected[index].before);
        EXPECT_EQ(entries[index].afterText, expected[index].after);
    }
    // Reading a single entry must give the same result as reading the whole list.
    EXPECT_EQ(history.entry(7), entries[7]);
    EXPECT_EQ(history.entry(entries.size() - 1), entries.back());
}

TEST(SourceEditHistory, TwoHundredSmallEditsOfALargeTextHoldLittleMoreThanTheText)
{
    TestClock time;
    SourceEditHistory history(time.clock());
    QString text(1'000'000, u'x');
    // A typing run at places far apart, then single edits spread over the text.
    text = edit(history, text, { 0, 0 }, u"y"_s);
    // The three letters go to the start, the far end and the start again without the clock moving.
    // A run may jump about in the text, so its changed stretch can span all of it.
    text = edit(history, text, { text.size(), 0 }, u"y"_s);
    text = edit(history, text, { 1, 0 }, u"y"_s);
    ASSERT_EQ(history.size(), 1u);
    for (int index = 0; index < 200; ++index) {
        // Five seconds is over the merging limit, so each of these edits becomes an entry of its
        // own.
        time.now = time.now.addSecs(5);
        text = edit(history, text, { index * 4'999, 0 }, u"y"_s);
    }
    EXPECT_EQ(history.size(), 200u);
    // Whole copies for 200 entries would take some 200 million units; the bound here is about 2
    // million.
    EXPECT_LE(history.heldUnits(), 2 * text.size());
    // The typing run has been pushed out, so entry 0 is the first single edit. The 199 later ones
    // each added one letter, hence its text is 199 units shorter than the newest.
    EXPECT_EQ(history.entry(0).afterText.size(), text.size() - 199);
}

TEST(SourceEditHistory, ChangedTextIsTheDifferingStretch)
{
    struct Case {
        QString before;
        QString after;
        bool preferRemoved;
        QString expected;
    };
    // The result is what remains between the common start and the common end, from the old text or
    // the new one depending on the flag. For "aa" becoming "a", the one letter left can't count
    // for both ends, so one "a" is reported as removed. Two separate changes, as in "a-b-c", come
    // out as one stretch including the "b" between them.
    const Case cases[] = {
        { u"abcdef"_s, u"abXef"_s, true, u"cd"_s },
        { u"abcdef"_s, u"abXef"_s, false, u"X"_s },
        { u"aa"_s, u"a"_s, true, u"a"_s },
        { u"same"_s, u"same"_s, true, QString() },
        { u"a-b-c"_s, u"ac"_s, true, u"-b-"_s },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SourceEditHistory::changedText(c.before, c.after, c.preferRemoved), c.expected);
}

TEST(SourceEditHistory, ItemTitleIsTimeThenTwoSpacesThenSummary)
{
    SourceEditHistory::EditHistoryEntry entry;
    entry.date = QDateTime(QDate(2024, 5, 1), QTime(9, 8, 7));
    entry.summary = u"Typed \"a\""_s;
    const QString title = SourceEditHistory::itemTitle(entry);
    EXPECT_TRUE(title.endsWith(u"  Typed \"a\""_s)) << title.toStdString();
    // The time is 9:08:07, so "07" can only come from the seconds. The rest of the time's format
    // is left open.
    EXPECT_TRUE(title.contains(u"07"_s)) << title.toStdString();
}

TEST(SourceEditHistory, EditsRecordedInPlaceMatchEditsRecordedFromWholeTexts)
{
    // Each edit: the text before, the range replaced and the replacement. The deletions include
    // ones whose changed stretch between the whole texts lies beside the deleted one.
    struct Case {
        QString text;
        IndexRange range;
        QString replacement;
    };
    const Case cases[] = {
        { u"hello"_s, { 3, 1 }, {} }, // one of two equal letters
        { u"xabay"_s, { 1, 2 }, {} }, // the whole texts differ by "ba"
        { u"abababab"_s, { 0, 2 }, {} },
        { u"word\r\nnext"_s, { 4, 2 }, {} },
        { u"a\u2028b\u00A0c"_s, { 1, 3 }, {} },
        { u"abc"_s, { 3, 0 }, u"d"_s }, // typing
        { u"abc"_s, { 1, 0 }, u"b"_s },
        { u"abc"_s, { 0, 0 }, u"\n"_s }, // a break: inserted
        { u"abc"_s, { 1, 1 }, u"B"_s }, // replaced
        { u"abc"_s, { 1, 1 }, u"b"_s }, // no change: no entry
        { u"tab\there"_s, { 0, 0 }, u"pasted\ttext"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TestClock time;
        // Both histories read the same stopped clock, so their entries can be compared with dates
        // included.
        SourceEditHistory whole(time.clock());
        SourceEditHistory inPlace(time.clock());
        // A first entry in both, after which the newest text is the case's text.
        const QString seed = c.text + u"#"_s;
        for (SourceEditHistory* history : { &whole, &inPlace })
            edit(*history, seed, { c.text.size(), 1 }, {});
        QString after = c.text;
        after.replace(c.range.location, c.range.length, c.replacement);
        const IndexRange selection { c.range.location + c.replacement.size(), 0 };
        whole.record({ c.text, c.range, c.range, c.replacement }, after, selection);
        // The newest text is released before the in-place recording, which is then given the
        // position, the removed and inserted stretches and the text after, but not the whole text
        // before.
        ASSERT_TRUE(inPlace.releaseNewest(inPlace.entries().back().afterText));
        inPlace.recordInPlace(c.range.location, c.text.mid(c.range.location, c.range.length), c.replacement,
            c.range, c.range, c.replacement, after, selection);
        const std::vector<SourceEditHistory::EditHistoryEntry> expected = whole.entries();
        const std::vector<SourceEditHistory::EditHistoryEntry> got = inPlace.entries();
        EXPECT_EQ(got, expected);
    }
}

TEST(SourceEditHistory, ALongEditKeepsOnlyWhatGoingBackNeeds)
{
    // Most of a long text changed: the text before is shared, not copied. A long insertion keeps
    // only its length. Either way each older text comes back exactly.
    QString text;
    for (int line = 0; line < 20'000; ++line)
        text += u"line "_s + QString::number(line) + u"\n"_s;
    TestClock clock;
    SourceEditHistory history(clock.clock());
    const QString original = text;
    QString indented = text;
    // Each line feed gains a tab and one more goes in front, so the text grows by 20,001 units and
    // changes from its first character on.
    indented.replace(u"\n"_s, u"\n\t"_s);
    indented.prepend(u'\t');
    history.record({ text, { 0, 0 }, { 0, text.size() }, indented }, indented, { 0, 0 });
    text = indented;
    // The newest text, the one before, and the replacement the entry names.
    EXPECT_LE(history.heldUnits(), original.size() + 2 * indented.size() + history.entry(0).summary.size());
    const QString inserted(SourceEditHistory::keptInsertedUnits + 1, u'x');
    text = edit(history, text, { 7, 0 }, inserted);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history.entry(0).beforeText, original);
    EXPECT_EQ(history.entry(0).afterText, indented);
    // Going back needs just the insertion's place and length: cutting that many units out at
    // offset 7 gives the indented text, from which entry 0 is rebuilt in turn.
    EXPECT_EQ(history.entry(1).beforeText, indented);
    EXPECT_EQ(history.entry(1).afterText, text);
    // The bound has room for each of the three texts once and for the insertion twice more.
    EXPECT_LT(history.heldUnits(), original.size() + indented.size() + text.size() + 2 * inserted.size());
}
