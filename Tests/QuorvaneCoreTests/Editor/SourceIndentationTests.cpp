/*
 * Checks that SourceIndentation::adjust shifts the lines a selection touches and carries the
 * selection along with them. adjust returns an edit (a block, its replacement and a new
 * selection), so a helper applies that edit to a copy of the text before anything is compared. One
 * table of texts, selections and directions drives the single test, which checks both the whole
 * text and the selection.
 */
#include "Quorvane/Core/Editor/SourceIndentation.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

struct Applied {
    QString text;
    IndexRange selection;
};

Applied apply(const QString& text, IndexRange selection, bool outdent)
{
    const SourceIndentation::Edit edit = SourceIndentation::adjust(text, selection, outdent);
    QString changed = text;
    // The block is given in offsets of the text before the edit, while the returned selection is
    // already in offsets of the text after it. Units outside the block stay as they were.
    changed.replace(edit.block.location, edit.block.length, edit.replacement);
    return { changed, edit.selection };
}

} // namespace

TEST(SourceIndentation, ShiftsTouchedLinesAndKeepsTheSelectionOnTheSameText)
{
    struct Case {
        const char16_t* name;
        QString text;
        IndexRange selection;
        bool outdent;
        QString expectedText;
        IndexRange expectedSelection;
    };
    // In the row from mid to mid, the selection 1 to 7 touches three lines. Its start moves past
    // one indent, to 5, and its end past three, to 19, so the length grows from 6 to 14.
    const Case cases[] = {
        { u"caret mid-line moves with its text", u"x\nabc\ny"_s, { 3, 0 }, false, u"x\n    abc\ny"_s,
            { 7, 0 } },
        { u"outdent brings it back", u"x\n    abc\ny"_s, { 7, 0 }, true, u"x\nabc\ny"_s, { 3, 0 } },
        { u"caret at a line start stays", u"abc"_s, { 0, 0 }, false, u"    abc"_s, { 0, 0 } },
        { u"three lines from mid to mid", u"ab\ncd\nef\n"_s, { 1, 6 }, false, u"    ab\n    cd\n    ef\n"_s,
            { 5, 14 } },
        { u"ends after LF: next line untouched", u"ab\ncd"_s, { 0, 3 }, false, u"    ab\ncd"_s, { 0, 7 } },
        { u"ends after CR LF: next line untouched", u"ab\r\ncd"_s, { 0, 4 }, false, u"    ab\r\ncd"_s,
            { 0, 8 } },
        { u"empty lines are indented", u"a\n\nb"_s, { 0, 4 }, false, u"    a\n    \n    b"_s, { 0, 16 } },
        { u"empty last line", u"a\n"_s, { 2, 0 }, false, u"a\n    "_s, { 2, 0 } },
        { u"empty text", QString(), { 0, 0 }, false, u"    "_s, { 0, 0 } },
        { u"tab then spaces loses the tab", u"\t  a"_s, { 0, 0 }, true, u"  a"_s, { 0, 0 } },
        { u"six spaces lose four", u"      a"_s, { 0, 0 }, true, u"  a"_s, { 0, 0 } },
        { u"two spaces and a tab lose the spaces", u"  \ta"_s, { 0, 0 }, true, u"\ta"_s, { 0, 0 } },
        { u"start inside the leading spaces", u"    ab\n    cd"_s, { 2, 8 }, true, u"ab\ncd"_s, { 0, 2 } },
        { u"outdent of nothing leaves it", u"ab"_s, { 1, 0 }, true, u"ab"_s, { 1, 0 } },
        { u"lines ending in lone CR and U+2029 shift too", u"a\rb\u2029c"_s, { 0, 5 }, false,
            u"    a\r    b\u2029    c"_s, { 0, 17 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        const Applied result = apply(c.text, c.selection, c.outdent);
        EXPECT_EQ(result.text, c.expectedText);
        EXPECT_EQ(result.selection, c.expectedSelection);
    }
}
