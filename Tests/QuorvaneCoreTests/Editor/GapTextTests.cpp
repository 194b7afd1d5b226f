#include "Quorvane/Core/Editor/GapText.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

#include <random>

using namespace Quorvane;
using namespace Qt::StringLiterals;

TEST(GapText, RandomEditsReadAsTheSameEditsOfAFlatText)
{
    // Edits at both ends, far apart and beside each other, deletions over the gap and inserts
    // longer than its room: every read agrees with a flat copy edited alike.
    std::mt19937 random(43);
    const auto below = [&](qsizetype bound) {
        return static_cast<qsizetype>(random() % static_cast<std::uint32_t>(std::max<qsizetype>(1, bound)));
    };
    const auto letter = [&] { return QChar(static_cast<char16_t>(u'a' + below(26))); };
    QString flat = u"first line\nsecond\u2029third"_s;
    GapText text(flat);
    qsizetype last = 0;
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        const qsizetype size = flat.size();
        qsizetype position = 0;
        switch (below(5)) {
        case 0:
            position = 0;
            break;
        case 1:
            position = size;
            break;
        case 2:
            position = std::clamp<qsizetype>(last + below(7) - 3, 0, size);
            break; // beside the gap
        default:
            position = below(size + 1);
            break; // anywhere
        }
        // Sometimes reaching back over the last edit, so the deletion spans the gap.
        if (below(4) == 0)
            position = std::max<qsizetype>(0, std::min(position, last) - below(5));
        const qsizetype removed
            = below(4) == 0 ? below(size - position + 1) : below(std::min<qsizetype>(4, size - position + 1));
        QString inserted;
        if (below(60) == 0) {
            inserted = QString(GapText::gapRoom + below(100), letter());
        } else {
            for (qsizetype count = below(5); count > 0; --count)
                inserted += below(3) == 0 ? QChar(u'\n') : letter();
        }
        ASSERT_TRUE(text.replace(position, removed, inserted));
        flat.replace(position, removed, inserted);
        last = position + inserted.size();

        ASSERT_EQ(text.size(), flat.size());
        const qsizetype from = below(flat.size() + 1);
        const qsizetype length = below(flat.size() - from + 1);
        ASSERT_EQ(text.mid(from, length), flat.mid(from, length));
        ASSERT_TRUE(text.matches(from, QStringView(flat).sliced(from, length)));
        if (from < flat.size()) {
            ASSERT_EQ(text.at(from), flat[from]);
        }
        ASSERT_EQ(text.indexOf(u'\n', from), flat.indexOf(u'\n', from));
        if (below(20) == 0) {
            ASSERT_EQ(text.whole(), flat); // closes the gap; later edits open it again
        }
    }
    EXPECT_EQ(text.whole(), flat);
}

TEST(GapText, RefusesRangesOutsideTheTextAndCopiesStayApart)
{
    GapText text(u"abc"_s);
    EXPECT_FALSE(text.replace(4, 0, u"x"_s));
    EXPECT_FALSE(text.replace(2, 2, {}));
    EXPECT_FALSE(text.replace(-1, 0, u"x"_s));
    EXPECT_FALSE(text.matches(2, u"cd"_s));
    EXPECT_EQ(text.whole(), u"abc"_s);
    EXPECT_EQ(text.indexOf(u'x'), -1);

    ASSERT_TRUE(text.replace(1, 0, u"X"_s));
    const GapText copy = text;
    ASSERT_TRUE(text.replace(0, 1, u"YY"_s));
    EXPECT_EQ(copy.whole(), u"aXbc"_s);
    EXPECT_EQ(text.whole(), u"YYXbc"_s);
    EXPECT_TRUE(GapText().isEmpty());
    EXPECT_EQ(GapText().whole(), QString());
}

TEST(GapText, AnEditNearAnEndAfterReadingWholeLeavesTheRestWhereItIs)
{
    // A shown text is read whole at load and by whole-text commands; the next keystroke near
    // either end must not move the text, which for a long one takes longer than a keystroke may.
    QString flat(3 * GapText::gapRoom, u'a');
    for (qsizetype index = 0; index < flat.size(); index += 97)
        flat[index] = u'\n';
    GapText text(flat);
    // Offsets from the start, or from the end when negative; each edit follows a whole read.
    for (const int fromStart : { 0, 3, -3, -1, 10, -10, 0 }) {
        const qsizetype position = fromStart >= 0 ? fromStart : flat.size() + 1 + fromStart;
        SCOPED_TRACE(position);
        const QString& whole = text.whole();
        ASSERT_EQ(whole, flat);
        const QChar* before = whole.constData();
        ASSERT_TRUE(text.replace(position, 0, u"xy"_s));
        flat.insert(position, u"xy"_s);
        // The units on the far side of the edit stay at the addresses they had.
        if (position < flat.size() / 2)
            EXPECT_EQ(text.pieces(position + 2, flat.size() - position - 2).first.data(), before + position);
        else
            EXPECT_EQ(text.pieces(0, position).first.data(), before);
    }
    EXPECT_EQ(text.whole(), flat);
}

TEST(GapText, ASharedTextIsCopiedAtTheFirstEditAndItsOwnerKeepsItsUnits)
{
    const QString owner = u"line one\nline two\nthree"_s;
    GapText text;
    text.share(owner);
    EXPECT_TRUE(text.isShared());
    EXPECT_EQ(text.whole().constData(), owner.constData());
    EXPECT_EQ(text.mid(5, 3), u"one"_s);
    EXPECT_EQ(text.indexOf(u'\n', 9), 17);

    // Edits at the end, the front and the middle: each reads as the flat edit would, and the
    // shared units never change.
    QString flat = owner;
    const struct {
        qsizetype position;
        qsizetype removed;
        QString inserted;
    } edits[] = { { flat.size(), 0, u"!"_s }, { 0, 4, u"LINE"_s }, { 9, 8, {} }, { 9, 0, u"2\n"_s } };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.position);
        ASSERT_TRUE(text.replace(edit.position, edit.removed, edit.inserted));
        flat.replace(edit.position, edit.removed, edit.inserted);
        EXPECT_FALSE(text.isShared());
        EXPECT_EQ(text.mid(0, text.size()), flat);
    }
    EXPECT_EQ(text.whole(), flat);
    EXPECT_EQ(owner, u"line one\nline two\nthree"_s);

    // Shared again, then given a buffer of its own before any edit.
    text.share(owner);
    text.detach();
    EXPECT_FALSE(text.isShared());
    EXPECT_NE(text.whole().constData(), owner.constData());
    EXPECT_EQ(text.whole(), owner);
}
