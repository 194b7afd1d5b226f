#include "Quorvane/Core/Editor/SourceEditingSession.h"

#include "QtPrinting.h"
#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Editor/RectangularText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// The editor's side of a session, as a plain-text editor widget plays it: the shown text with an
// undo stack of its own, each change reported after the stack has moved, and the session's
// planned replacements applied as one unreported step.
class ShownEditor {
public:
    explicit ShownEditor(const QString& text)
    {
        session.setText(text);
        shown = session.mirror().displayText();
        session.restartUndo(0);
    }

    // The user's change of the shown text: one new undo step.
    void type(qsizetype position, qsizetype removed, QString inserted)
    {
        // The widget reports its paragraph separators as line feeds.
        inserted.replace(QChar(0x2029), u'\n');
        position = std::clamp<qsizetype>(position, 0, shown.size());
        removed = std::clamp<qsizetype>(removed, 0, shown.size() - position);
        undoStack_.push_back({ position, shown.mid(position, removed), inserted });
        redoStack_.clear();
        session.setCommandAdded(true);
        report(position, removed, inserted);
    }
    // Types at an exact-text offset, as a caret put there by the window would.
    void typeAt(qsizetype textOffset, qsizetype removed, const QString& inserted)
    {
        type(session.mirror().displayOffset(textOffset), removed, inserted);
    }
    bool undo()
    {
        if (undoStack_.empty())
            return false;
        const Step step = undoStack_.back();
        undoStack_.pop_back();
        redoStack_.push_back(step);
        report(step.position, step.inserted.size(), step.removed);
        return true;
    }
    bool redo()
    {
        if (redoStack_.empty())
            return false;
        const Step step = redoStack_.back();
        redoStack_.pop_back();
        undoStack_.push_back(step);
        report(step.position, step.removed.size(), step.inserted);
        return true;
    }
    // The window's replacement of an exact-text range, recorded as the editor's edits are.
    void replace(IndexRange range, const QString& inserted)
    {
        range = EditorSelection::clamped(range, session.text().size());
        const QString before = session.text();
        QString changed = before;
        changed.replace(range.location, range.length, inserted);
        if (!apply(changed))
            return;
        session.recordReplacement(before, {}, range, inserted);
    }
    // Applies `changed` as one undo step of the shown text; false when it is the text already.
    bool apply(const QString& changed)
    {
        std::optional<SourceEditingSession::PlannedEdit> edit = session.planReplacement(changed);
        if (!edit)
            return false;
        undoStack_.push_back({ edit->position, shown.mid(edit->position, edit->removed), edit->inserted });
        redoStack_.clear();
        shown.replace(edit->position, edit->removed, edit->inserted);
        session.commit(std::move(*edit), undoSteps());
        return true;
    }
    int undoSteps() const { return static_cast<int>(undoStack_.size()); }

    SourceEditingSession session;
    QString shown;

private:
    struct Step {
        qsizetype position = 0;
        QString removed;
        QString inserted;
    };

    void report(qsizetype position, qsizetype removed, const QString& inserted)
    {
        shown.replace(position, removed, inserted);
        session.shownTextChanged(
            static_cast<int>(position), static_cast<int>(removed), inserted, undoSteps(),
            static_cast<int>(redoStack_.size()), {}, [this] { return shown; }, [] { return IndexRange {}; });
    }

    std::vector<Step> undoStack_;
    std::vector<Step> redoStack_;
};

QString folded(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    text.replace(QChar(0x2029), u'\n');
    return text;
}

} // namespace

TEST(SourceEditingSession, ReplacementsUndoAndRedoRestoreExactly)
{
    const QString original = u"c\r\nb\ra\r\nz\u2029"_s;
    ShownEditor editor(original);
    editor.replace({ 0, 6 }, u"a\nb\nc"_s);
    const QString transformed = u"a\nb\nc\r\nz\u2029"_s;
    EXPECT_EQ(editor.session.text(), transformed);
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.session.text(), original);
    ASSERT_TRUE(editor.redo());
    EXPECT_EQ(editor.session.text(), transformed);
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.session.text(), original);

    // A change of break kinds alone is still one undoable step.
    editor.replace({ 4, 1 }, u"\n"_s);
    EXPECT_EQ(editor.session.text(), u"c\r\nb\na\r\nz\u2029"_s);
    EXPECT_EQ(editor.shown, folded(editor.session.text()));
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.session.text(), original);

    // A lone CR at the end becoming CR LF shows no change at all.
    editor.replace({ original.size(), 0 }, u"\r"_s);
    editor.replace({ original.size() + 1, 0 }, u"\n"_s);
    EXPECT_EQ(editor.session.text(), original + u"\r\n"_s);
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.session.text(), original + u"\r"_s);
    EXPECT_FALSE(editor.apply(editor.session.text()));
}

TEST(SourceEditingSession, TypingAndUndoKeepEveryBreakAndSpaceExactly)
{
    const QString original = u"a\r\nb\rc\u2028d\u00A0e\u2029f\n"_s;
    ShownEditor editor(original);
    editor.typeAt(3, 0, u"XY"_s);
    editor.typeAt(5, 0, u"\u2029"_s); // Return inserts a paragraph separator
    editor.typeAt(6, 0, u"Z"_s);
    const QString typed = u"a\r\nXY\nZb\rc\u2028d\u00A0e\u2029f\n"_s;
    EXPECT_EQ(editor.session.text(), typed);
    while (editor.undo()) { }
    EXPECT_EQ(editor.session.text(), original);
    while (editor.redo()) { }
    EXPECT_EQ(editor.session.text(), typed);

    // Deleting a whole stretch with breaks and undoing brings each break back.
    editor.type(0, editor.shown.size(), {});
    EXPECT_EQ(editor.session.text(), QString());
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.session.text(), typed);
}

TEST(SourceEditingSession, RandomEditsUndoAndRedoThroughExactTexts)
{
    const QString pieces[] = { u"a"_s, u"\r\n"_s, u"\r"_s, u"\n"_s, u"\u2029"_s, u"\u2028"_s, u"\u00A0"_s,
        u"xy"_s, u"    "_s, u"\t"_s };
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto below = [&](qsizetype bound) {
            return static_cast<qsizetype>(
                random() % static_cast<std::uint32_t>(std::max<qsizetype>(1, bound)));
        };
        const auto randomText = [&] {
            QString text;
            for (qsizetype count = below(4); count >= 0; --count)
                text += pieces[below(std::ssize(pieces))];
            return text;
        };
        const QString original = u"one\r\ntwo\rthree\u2029four\n"_s;
        ShownEditor editor(original);
        std::set<QString> seen { original };
        qsizetype lastTyped = 0;
        for (int step = 0; step < 80; ++step) {
            const qsizetype length = editor.session.text().size();
            switch (below(9)) {
            case 0:
                editor.replace({ below(length + 1), below(4) }, randomText());
                break;
            case 1: {
                // Typed text reaches the editor with its breaks as paragraph separators.
                QString typed = folded(randomText());
                typed.replace(u'\n', QChar(0x2029));
                editor.type(below(editor.shown.size() + 1), below(3), typed);
                break;
            }
            case 2:
                editor.type(below(editor.shown.size() + 1), 1 + below(3), {});
                break;
            case 3: {
                // A column block cut: one edit of the window over a few rows.
                std::vector<std::pair<int, int>> rows;
                for (qsizetype row = below(3); row >= 0; --row)
                    rows.emplace_back(
                        static_cast<int>(below(editor.shown.size() + 1)), static_cast<int>(below(3)));
                std::sort(rows.begin(), rows.end());
                editor.session.setShownColumnBlock(rows);
                const std::vector<IndexRange> block
                    = RectangularText::block(editor.session.text(), editor.session.columnBlock());
                if (!block.empty())
                    editor.apply(RectangularText::cut(editor.session.text(), block).text);
                editor.session.clearColumnBlock();
                break;
            }
            case 4:
                editor.redo();
                break;
            case 5: {
                // At either end, far from the last edit: the shown text's gap moves across it all.
                const qsizetype at = below(2) == 0 ? 0 : editor.shown.size();
                editor.type(at, at == 0 ? below(2) : 0, below(2) == 0 ? u"\u2029z"_s : u"q"_s);
                lastTyped = at;
                break;
            }
            case 6: {
                // A deletion from before the last edit to after it, over the gap.
                const qsizetype from = std::max<qsizetype>(0, lastTyped - 1 - below(3));
                editor.type(from, 2 + below(4), {});
                lastTyped = from;
                break;
            }
            default:
                editor.undo();
                break;
            }
            ASSERT_EQ(editor.shown, folded(editor.session.text())) << "step " << step;
            // Read without closing the gap, as the keystrokes' readers do.
            const SourceTextMirror& mirror = editor.session.mirror();
            ASSERT_EQ(mirror.displayMid(0, mirror.displaySize()), editor.shown) << "step " << step;
            // Now and then read whole, as a load or a whole-text command does: that closes the
            // gap from its shorter side, and the next edits open it again from the room left.
            if (step % 7 == 3) {
                ASSERT_EQ(mirror.displayText(), editor.shown) << "step " << step;
            }
            seen.insert(editor.session.text());
            // Changes made in place keep the offset maps as a fresh reading of the text has them.
            const SourceTextMirror fresh(editor.session.text());
            for (qsizetype offset = 0; offset <= editor.shown.size(); ++offset)
                ASSERT_EQ(editor.session.mirror().textOffset(offset), fresh.textOffset(offset))
                    << "step " << step;
            for (qsizetype offset = 0; offset <= editor.session.text().size(); ++offset)
                ASSERT_EQ(editor.session.mirror().displayOffset(offset), fresh.displayOffset(offset))
                    << "step " << step;
        }
        // The history, kept as the changes alone, gives back texts the editor had.
        for (const SourceEditHistory::EditHistoryEntry& entry : editor.session.history().entries()) {
            EXPECT_TRUE(seen.contains(entry.beforeText)) << entry.beforeText.toStdString();
            EXPECT_TRUE(seen.contains(entry.afterText)) << entry.afterText.toStdString();
        }
        while (editor.undo())
            EXPECT_TRUE(seen.contains(editor.session.text())) << editor.session.text().toStdString();
        EXPECT_EQ(editor.session.text(), original);
        while (editor.redo()) { }
        EXPECT_TRUE(seen.contains(editor.session.text()));
    }
}

TEST(SourceEditingSession, InPlaceEditsUndoAndHistoryKeepEveryBreakExactly)
{
    // Each text is typed into after its breaks, gets a Return and loses a break, then is undone.
    const QString texts[] = { u"one\r\ntwo\r\nthree"_s, u"one\rtwo\r\rthree\r"_s, u"a\u2028b\u2029c\u2029"_s,
        u"a\u00A0b\u202Fc\u00A0\n"_s, u"\r\n\r\n\n\r"_s, u"x\r\ny\rz\u2029w\u2028\u00A0"_s };
    for (const QString& original : texts) {
        SCOPED_TRACE(original.toStdString());
        ShownEditor editor(original);
        QString expected = original;
        // Typing at the start of every line, from the last line up so the offsets stay put.
        const std::vector<qsizetype> starts = SourceTextMirror::lineStarts(original);
        for (auto line = starts.rbegin(); line != starts.rend(); ++line) {
            QString before = editor.session.text();
            editor.typeAt(*line, 0, u"k"_s);
            expected.insert(*line, u'k');
            ASSERT_EQ(editor.session.text(), expected);
            const SourceTextMirror::TextChange* change = editor.session.lastInPlaceChange();
            ASSERT_NE(change, nullptr);
            EXPECT_EQ(before.replace(change->start, change->removed.size(), change->inserted), expected);
        }
        // A typed Return between two breaks, and the first break deleted.
        editor.type(editor.shown.indexOf(u'\n') + 1, 0, u"\u2029"_s);
        const QString withReturn = editor.session.text();
        ASSERT_EQ(editor.shown, folded(withReturn));
        editor.type(editor.shown.indexOf(u'\n'), 1, {});
        ASSERT_EQ(editor.shown, folded(editor.session.text()));

        // The history's entries chain from the original through every edit to the text now.
        const std::vector<SourceEditHistory::EditHistoryEntry> entries = editor.session.history().entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front().beforeText, original);
        EXPECT_EQ(entries.back().afterText, editor.session.text());
        for (std::size_t index = 1; index < entries.size(); ++index)
            EXPECT_EQ(entries[index].beforeText, entries[index - 1].afterText);

        ASSERT_TRUE(editor.undo());
        EXPECT_EQ(editor.session.text(), withReturn);
        while (editor.undo()) { }
        EXPECT_EQ(editor.session.text(), original);
        while (editor.redo()) { }
        EXPECT_EQ(editor.shown, folded(editor.session.text()));
        // Undo and redo are edits too: the history still ends at the text now.
        EXPECT_EQ(editor.session.history().entries().back().afterText, editor.session.text());
    }
}

TEST(SourceEditingSession, RollBackIsOneUndoStepThatKeepsTheHistory)
{
    const QString original = u"one\r\ntwo\r"_s;
    ShownEditor editor(original);
    editor.typeAt(3, 0, u"!"_s);
    editor.replace({ 0, 3 }, u"ONE"_s);
    const QString edited = u"ONE!\r\ntwo\r"_s;
    ASSERT_EQ(editor.session.history().size(), 2u);

    const std::optional<SourceEditHistory::EditHistoryEntry> oldest = editor.session.rollbackTarget(0, {});
    ASSERT_TRUE(oldest);
    editor.session.setRollingBack(true);
    editor.replace({ 0, editor.session.text().size() }, oldest->beforeText);
    editor.session.setRollingBack(false);
    EXPECT_EQ(editor.session.text(), original);
    EXPECT_EQ(editor.session.history().size(), 2u);

    // Undoing and redoing the roll-back moves the text and leaves the history.
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.session.text(), edited);
    ASSERT_TRUE(editor.redo());
    EXPECT_EQ(editor.session.text(), original);
    EXPECT_EQ(editor.session.history().size(), 2u);
    // An undo of an ordinary edit is an entry again.
    ASSERT_TRUE(editor.undo());
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.session.text(), u"one!\r\ntwo\r"_s);
    EXPECT_EQ(editor.session.history().size(), 3u);

    // Going back to the state already shown, or to no entry, is nothing to do.
    const IndexRange selection = editor.session.history().entry(2).beforeSelection;
    EXPECT_TRUE(editor.session.rollbackTarget(2, selection));
    EXPECT_FALSE(editor.session.rollbackTarget(3, {}));
    EXPECT_FALSE(editor.session.rollbackTarget(-1, {}));
    const SourceEditHistory::EditHistoryEntry newest = editor.session.history().entry(2);
    editor.apply(newest.beforeText);
    EXPECT_FALSE(editor.session.rollbackTarget(2, newest.beforeSelection));
}

TEST(SourceEditingSession, FormatChangesAreNoEdits)
{
    ShownEditor editor(u"ab\r\ncd"_s);
    struct Case {
        int position;
        int removed;
        QString inserted;
        bool commandAdded;
        int undoSteps;
        bool expected;
    };
    const Case cases[] = {
        { 0, 2, u"ab"_s, false, 0, true },
        { 1, 4, u"b\ncd"_s, false, 0, true },
        { 0, 2, u"aB"_s, false, 0, false },
        { 0, 2, u"ab"_s, true, 0, false },
        { 0, 2, u"ab"_s, false, 1, false },
        { 4, 2, u"d?"_s, false, 0, false },
        { 0, 1, u"ab"_s, false, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inserted.toStdString());
        editor.session.setCommandAdded(c.commandAdded);
        EXPECT_EQ(
            editor.session.isFormatChangeOnly(c.position, c.removed, c.inserted, c.undoSteps), c.expected);
    }
}

TEST(SourceEditingSession, ColumnBlockMapsBetweenShownAndExactRanges)
{
    ShownEditor editor(u"ab\r\ncd\r\nef"_s);
    const std::vector<IndexRange> exact = { { 1, 1 }, { 5, 1 }, { 9, 1 } };
    const std::vector<std::pair<int, int>> shown = editor.session.shownRanges(exact);
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>> { { 1, 1 }, { 4, 1 }, { 7, 1 } }));
    editor.session.setShownColumnBlock(shown);
    EXPECT_EQ(editor.session.columnBlock(), exact);
    // Ranges past the end are clamped; one range is no block.
    EXPECT_EQ(editor.session.shownRanges({ { 8, 20 } }), (std::vector<std::pair<int, int>> { { 6, 2 } }));
    editor.session.setShownColumnBlock({ { 1, 1 } });
    EXPECT_TRUE(editor.session.columnBlock().empty());
}
