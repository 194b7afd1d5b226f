/*
 * Checks single tab verbs closely: the state a load, a trip through the hex view, a save or a
 * revert leaves, and the exact TabChanges a verb answers. Some tests bring a tab into position
 * with its own verbs; others fill a TabFields by hand and build the state from it, which reaches a
 * combination of fields directly. Where only the resulting state is of interest the answer is
 * dropped with std::ignore. Where the answer is the subject it is compared as a number, so a bit
 * too many fails just as a missing one does.
 */
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include "QtPrinting.h"
#include "Quorvane/Core/Document/TextDecoder.h"
#include "QuorvaneTestSupport.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using QuorvaneTesting::bytesOf;

namespace {

const QUrl file = QUrl::fromLocalFile(u"/tmp/notes.txt"_s);

// A tab that was edited, shown in the hex view and left with bytes standing for its text: every
// field a load must put back in step.
QuorvaneDocumentState usedTab()
{
    // Set field by field, not through verbs, so that the leftovers of several situations stand in
    // one tab and a single load has to clear them all.
    TabFields tab = TabFields::blank();
    tab.editor = u"old"_s;
    tab.isDirty = true;
    tab.hexEntry = TabFields::HexEntry { u"before"_s, DecodedTextEncoding::utf8, std::nullopt, true, 0 };
    tab.rawBytesAreContent = true;
    tab.unreadableByteCount = 3;
    tab.sourceTextEncoding = DecodedTextEncoding::utf16LE;
    return QuorvaneDocumentState(std::move(tab));
}

// The user typed `text`: the change cycle's dirty rule after it.
void type(QuorvaneDocumentState& tab, const QString& text)
{
    // The order matters: settling decides the dirty flag from the text that is in the tab by then.
    std::ignore = tab.setText(text);
    std::ignore = tab.settleChangedText(nullptr, false);
}

} // namespace

TEST(TabVerbs, ALoadLeavesACleanTabWhoseBytesAreOneBuffer)
{
    // Each load is handed this one buffer, and the checks below compare addresses: a copy with
    // equal contents would fail them.
    const SharedBytes bytes(bytesOf("\x89PNG"));
    struct Case {
        const char* name;
        std::function<void(QuorvaneDocumentState&)> load;
        // Whether the load ends in the hex view, which also decides if the binary checks are made.
        bool hex;
    };
    const Case cases[] = {
        { "text",
            [&](QuorvaneDocumentState& tab) {
                std::ignore = tab.loadText(file, { u"text"_s, DecodedTextEncoding::utf8 }, bytes, {});
            },
            false },
        { "bytes",
            [&](QuorvaneDocumentState& tab) {
                std::ignore = tab.loadBytes(file, bytes, {}, QuorvaneDocumentState::BytesAsRead::kept);
            },
            true },
        { "format",
            [&](QuorvaneDocumentState& tab) {
                std::ignore = tab.loadKorvidFile(file, bytes, {}, u"png"_s, std::nullopt);
            },
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A newly used tab for each load, so that none starts from what the one before had already
        // cleared.
        QuorvaneDocumentState state = usedTab();
        c.load(state);
        EXPECT_FALSE(state.isDirty());
        EXPECT_FALSE(state.differsFromOriginal());
        EXPECT_FALSE(state.hexEntry());
        EXPECT_FALSE(state.rawBytesAreContent());
        EXPECT_EQ(state.unreadableByteCount(), 0);
        EXPECT_EQ(state.hexViewEnabled(), c.hex);
        EXPECT_EQ(state.currentFileURL(), file);
        // ASSERT, because the next line dereferences the result.
        ASSERT_TRUE(state.sourceTextRawBytes());
        EXPECT_EQ(state.sourceTextRawBytes()->data(), bytes.data());
        // Only a load into the hex view is expected to leave a binary original, and binaryValue()
        // is dereferenced here. With both checks, the bytes as read, the bytes shown and the
        // original are one buffer.
        if (c.hex) {
            EXPECT_EQ(state.binary().data(), bytes.data());
            EXPECT_EQ(state.originalDocument().binaryValue()->data(), bytes.data());
        }
    }
}

TEST(TabVerbs, TheHexViewGivesBackTheTextExactlyUntilAByteIsEdited)
{
    // UTF-16 text with a change not saved yet.
    QuorvaneDocumentState state = QuorvaneDocumentState::blank();
    // A second name for the same object: what is done through `tab` shows in `state`.
    QuorvaneDocumentState& tab = state;
    // The length is given because the bytes hold zeros, at which a plain string literal would be
    // cut short: 2 bytes of mark and 2 for each of the two letters make 6.
    const SharedBytes asRead(bytesOf(std::string_view("\xFF\xFEh\0i\0", 6)));
    std::ignore = tab.loadText(file, { u"hi"_s, DecodedTextEncoding::utf16LE }, asRead, {});
    type(state, u"hi!"_s);

    // The view shows the unsaved text as UTF-8, so `hi!` is three bytes here and not the UTF-16 of
    // the file.
    std::ignore = tab.enterHexView();
    EXPECT_EQ(state.binary(), SharedBytes(bytesOf("hi!")));
    ASSERT_TRUE(tab.leaveHexViewUnedited());
    EXPECT_EQ(state.editor(), u"hi!"_s);
    // The encoding and the dirty flag come back along with the text, although the view itself
    // worked on UTF-8 bytes.
    EXPECT_EQ(state.sourceTextEncoding(), DecodedTextEncoding::utf16LE);
    EXPECT_TRUE(state.isDirty());
    EXPECT_FALSE(state.hexViewEnabled());

    // A failed byte edit is no edit; a made one lets the text shown before go.
    std::ignore = tab.enterHexView();
    EXPECT_FALSE(tab.editBytes([](SharedBytes&, IndexRange&) { return false; }));
    // The entry is the way back to the text, so it has to outlive an edit that was not made.
    EXPECT_TRUE(state.hexEntry());
    EXPECT_TRUE(tab.editBytes([](SharedBytes& bytes, IndexRange&) {
        bytes = SharedBytes(bytesOf("h\xFF"));
        return true;
    }));
    EXPECT_FALSE(state.hexEntry());
    EXPECT_TRUE(state.isDirty());
    // With the entry gone there is no earlier text to return to, so the verb answers no change.
    EXPECT_FALSE(tab.leaveHexViewUnedited());

    // Bytes that are not UTF-8 stay the content behind their lossy reading.
    std::ignore = tab.leaveHexViewAsText(u"h\uFFFD"_s, 1);
    EXPECT_FALSE(state.hexViewEnabled());
    EXPECT_TRUE(state.rawBytesAreContent());
    EXPECT_EQ(state.unreadableByteCount(), 1);
    EXPECT_EQ(state.sourceTextRawBytes(), SharedBytes(bytesOf("h\xFF")));
    EXPECT_EQ(state.sourceTextEncoding(), DecodedTextEncoding::utf8);
    EXPECT_TRUE(state.isDirty());
}

TEST(TabVerbs, ASavedOrRevertedTabMatchesItsOriginal)
{
    QuorvaneDocumentState state = QuorvaneDocumentState::blank();
    QuorvaneDocumentState& tab = state;
    std::ignore = tab.loadText(
        file, { u"one"_s, DecodedTextEncoding::utf16LE }, SharedBytes(bytesOf("o\0n\0e\0")), {});

    // Text: written as UTF-8, which becomes its encoding and its bytes as read.
    std::ignore = state.setText(u"two"_s);
    // The edit was not settled before this, so the save itself has to bring the original and the
    // dirty flag in line with the text.
    std::ignore = tab.saved(std::nullopt, SharedBytes(bytesOf("two")));
    EXPECT_FALSE(state.differsFromOriginal());
    EXPECT_FALSE(state.isDirty());
    EXPECT_EQ(state.sourceTextEncoding(), DecodedTextEncoding::utf8);
    EXPECT_EQ(state.sourceTextRawBytes(), SharedBytes(bytesOf("two")));

    // Bytes in the hex view: they are the original now.
    std::ignore = tab.enterHexView();
    std::ignore = tab.editBytes([](SharedBytes& bytes, IndexRange&) {
        bytes = SharedBytes(bytesOf("\xFF"));
        return true;
    });
    // No bytes are passed this time: what was written is what the view holds, and that becomes a
    // binary original in place of the text.
    std::ignore = tab.saved(std::nullopt, std::nullopt);
    EXPECT_FALSE(state.differsFromOriginal());
    EXPECT_EQ(*state.originalDocument().binaryValue(), SharedBytes(bytesOf("\xFF")));

    // A revert after a change gives the original back, clean; a conversion marks the tab changed.
    std::ignore = tab.editBytes([](SharedBytes& bytes, IndexRange&) {
        bytes = SharedBytes(bytesOf("x"));
        return true;
    });
    // The original moves with each save, so this goes back to the byte FF saved last, not to the
    // text `one` or `two` from before.
    std::ignore = tab.revert();
    EXPECT_FALSE(state.differsFromOriginal());
    EXPECT_FALSE(state.isDirty());
    EXPECT_EQ(state.binary(), SharedBytes(bytesOf("\xFF")));
    std::ignore = tab.leaveHexViewAsText(u"\uFFFD"_s, 1);
    // The conversion makes the shown text the content: the single byte FF gives way to EF BF BD,
    // the UTF-8 of U+FFFD. The bytes differ from the saved ones, so the tab is dirty.
    std::ignore = tab.convertToUTF8();
    EXPECT_TRUE(state.isDirty());
    EXPECT_EQ(state.sourceTextRawBytes(), SharedBytes(bytesOf("\xEF\xBF\xBD")));
}

TEST(TabVerbs, EachVerbAnswersWhatItChanged)
{
    const SharedBytes bytes(bytesOf("text"));
    const DiskVersion version { Platform::FileStamp { 7, 4, 1, 1 }, std::nullopt };
    // A clean tab showing the file's text, as a load leaves it.
    const auto loaded = [&] {
        // A function rather than one tab, so that each case starts from its own clean load.
        QuorvaneDocumentState state = QuorvaneDocumentState::blank();
        std::ignore = state.loadText(file, { u"text"_s, DecodedTextEncoding::utf8 }, bytes, version);
        return state;
    };
    // The new content differs from the loaded `text`, so this edit turns a clean tab dirty. On
    // usedTab, which is dirty already, the flag does not move and the answer is `other` alone.
    const auto oneByte = [](SharedBytes& changed, IndexRange&) {
        changed = SharedBytes(bytesOf("x"));
        return true;
    };
    struct Case {
        const char* name;
        std::function<QuorvaneDocumentState()> tab;
        std::function<TabChanges(QuorvaneDocumentState&)> verb;
        TabChanges expected;
    };
    // The expected answers name only what moved: a failed read, for one, tells of the file and not
    // of the text, which stays on show.
    const Case cases[] = {
        { "a load over an edited tab", usedTab,
            [&](QuorvaneDocumentState& state) {
                // The text goes from `old` to `new` and the dirty flag from true to false; the
                // file is told of because the tab had none.
                return state.loadText(file, { u"new"_s, DecodedTextEncoding::utf8 }, bytes, version);
            },
            TabChange::text | TabChange::other | TabChange::file | TabChange::dirty },
        // A reload that found the text as shown keeps the tab's own buffers: nothing to tell.
        { "the file read again as it was", loaded,
            [&](QuorvaneDocumentState& state) {
                return state.loadText(file, { state.editor(), DecodedTextEncoding::utf8 }, bytes, version);
            },
            {} },
        { "a format in place of the text", loaded,
            [&](QuorvaneDocumentState& state) {
                // The address and version are those already loaded and the tab was clean, so
                // neither `file` nor `dirty` is in the answer.
                return state.loadKorvidFile(file, bytes, version, u"png"_s, std::nullopt);
            },
            TabChange::text | TabChange::other | TabChange::korvid },
        { "into the hex view", loaded, [](QuorvaneDocumentState& state) { return state.enterHexView(); },
            TabChanges(TabChange::other) },
        { "out of it unedited",
            [&] {
                QuorvaneDocumentState state = loaded();
                // Entering is part of the setup, so its own answer is dropped and only the way out
                // is measured.
                std::ignore = state.enterHexView();
                return state;
            },
            [](QuorvaneDocumentState& state) { return state.leaveHexViewUnedited(); },
            TabChanges(TabChange::other) },
        { "a byte edit that made none", loaded,
            [](QuorvaneDocumentState& state) {
                return state.editBytes([](SharedBytes&, IndexRange&) { return false; });
            },
            {} },
        { "a first byte edit", loaded, [&](QuorvaneDocumentState& state) { return state.editBytes(oneByte); },
            TabChange::other | TabChange::dirty },
        { "a byte edit of a changed tab", usedTab,
            [&](QuorvaneDocumentState& state) { return state.editBytes(oneByte); },
            TabChanges(TabChange::other) },
        { "a failed read", loaded, [](QuorvaneDocumentState& state) { return state.dropFile(); },
            TabChanges(TabChange::file) },
        { "a revert of typed text",
            [&] {
                QuorvaneDocumentState state = loaded();
                // Typing through the helper settles the dirty flag too; without that the revert
                // would have no `dirty` to tell of.
                type(state, u"typed"_s);
                return state;
            },
            [](QuorvaneDocumentState& state) { return state.revert(); }, TabChange::text | TabChange::dirty },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuorvaneDocumentState state = c.tab();
        EXPECT_EQ(c.verb(state).toInt(), c.expected.toInt());
    }
}

TEST(TabVerbs, TheRulesThatFollowAChangeGoWithItsVerb)
{
    // The raw pane shown again shows the preview's chrome too.
    TabFields immersive = TabFields::blank();
    immersive.hideRaw = true;
    immersive.hidePreviewChrome = true;
    // Both parts start hidden. Hiding the raw pane again is no change and must leave the chrome
    // hidden; showing it clears both flags under a single `other`.
    QuorvaneDocumentState tab(immersive);
    EXPECT_EQ(tab.setHideRaw(true).toInt(), 0);
    EXPECT_TRUE(tab.hidePreviewChrome());
    EXPECT_EQ(tab.setHideRaw(false).toInt(), TabChanges(TabChange::other).toInt());
    EXPECT_FALSE(tab.hidePreviewChrome());

    // A tab that stops being a format-engine file leaves its compact rows for the tree, and drops
    // the work started for it.
    TabFields format = TabFields::blank();
    format.isKorvidFile = true;
    format.korvidRenderText = u"{}"_s;
    format.previewTab = PreviewTab::compact;
    QuorvaneDocumentState korvid(format);
    std::ignore = korvid.startKorvidWork();
    // Kept to compare with the number after the tab has left the format: work that still carries
    // the old one can be told apart as out of date.
    const int started = korvid.korvidWorkGeneration();
    EXPECT_EQ(korvid.leaveKorvidFile().toInt(),
        (TabChange::korvid | TabChange::korvidRender | TabChange::other).toInt());
    EXPECT_EQ(korvid.previewTab(), PreviewTab::tree);
    EXPECT_FALSE(korvid.korvidBusy());
    EXPECT_NE(korvid.korvidWorkGeneration(), started);
    // The second call finds a tab that is no format-engine file any more and answers nothing.
    EXPECT_EQ(korvid.leaveKorvidFile().toInt(), 0);

    // A read names the tab while it runs; a later one drops the earlier one's answer.
    QuorvaneDocumentState reading = QuorvaneDocumentState::blank();
    EXPECT_EQ(reading.startLoading(file).toInt(), (TabChange::other | TabChange::file).toInt());
    const int first = reading.sourceLoadGeneration();
    // Only the generation moves. The address stays, and the read still counts as running, which is
    // why stopLoading below has a change to answer.
    reading.supersedeLoading();
    EXPECT_NE(reading.sourceLoadGeneration(), first);
    EXPECT_EQ(reading.currentFileURL(), file);
    EXPECT_EQ(reading.stopLoading().toInt(), TabChanges(TabChange::other).toInt());
    EXPECT_FALSE(reading.sourceFileLoading());
}
