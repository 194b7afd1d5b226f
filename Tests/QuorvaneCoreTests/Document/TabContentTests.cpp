#include "Quorvane/Core/Document/TabContent.h"

#include "QtPrinting.h"
#include "Quorvane/Core/Document/TextDecoder.h"
#include "QuorvaneTestSupport.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using QuorvaneTesting::bytesOf;

namespace {

const QUrl file = QUrl::fromLocalFile(u"/tmp/notes.txt"_s);

// A tab that was edited, shown in the hex view and left with bytes standing for its text: every
// field a load must put back in step.
QuorvaneDocumentState usedTab()
{
    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    tab.editor = u"old"_s;
    tab.isDirty = true;
    tab.hexEntry
        = QuorvaneDocumentState::HexEntry { u"before"_s, DecodedTextEncoding::utf8, std::nullopt, true, 0 };
    tab.rawBytesAreContent = true;
    tab.unreadableByteCount = 3;
    tab.sourceTextEncoding = DecodedTextEncoding::utf16LE;
    return tab;
}

} // namespace

TEST(TabContent, ALoadLeavesACleanTabWhoseBytesAreOneBuffer)
{
    const SharedBytes bytes(bytesOf("\x89PNG"));
    struct Case {
        const char* name;
        std::function<void(TabContent&)> load;
        bool hex;
    };
    const Case cases[] = {
        { "text",
            [&](TabContent& tab) {
                tab.loadText(file, { u"text"_s, DecodedTextEncoding::utf8 }, bytes, {});
            },
            false },
        { "bytes", [&](TabContent& tab) { tab.loadBytes(file, bytes, {}, TabContent::BytesAsRead::kept); },
            true },
        { "format", [&](TabContent& tab) { tab.loadFormat(file, bytes, {}, u"png"_s, std::nullopt); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuorvaneDocumentState state = usedTab();
        TabContent tab(state);
        c.load(tab);
        EXPECT_FALSE(state.isDirty);
        EXPECT_FALSE(TabContent::differsFromOriginal(state));
        EXPECT_FALSE(state.hexEntry);
        EXPECT_FALSE(state.rawBytesAreContent);
        EXPECT_EQ(state.unreadableByteCount, 0);
        EXPECT_EQ(state.hexViewEnabled, c.hex);
        EXPECT_EQ(state.currentFileURL, file);
        ASSERT_TRUE(state.sourceTextRawBytes);
        EXPECT_EQ(state.sourceTextRawBytes->data(), bytes.data());
        if (c.hex) {
            EXPECT_EQ(state.binary.data(), bytes.data());
            EXPECT_EQ(state.originalDocument.binaryValue()->data(), bytes.data());
        }
    }
}

TEST(TabContent, TheHexViewGivesBackTheTextExactlyUntilAByteIsEdited)
{
    // UTF-16 text with a change not saved yet.
    QuorvaneDocumentState state = QuorvaneDocumentState::blank();
    TabContent tab(state);
    const SharedBytes asRead(bytesOf(std::string_view("\xFF\xFEh\0i\0", 6)));
    tab.loadText(file, { u"hi"_s, DecodedTextEncoding::utf16LE }, asRead, {});
    state.editor = u"hi!"_s;
    state.isDirty = true;
    state.sourceTextRawBytes.reset();

    tab.enterHexView();
    EXPECT_EQ(state.binary, SharedBytes(bytesOf("hi!")));
    ASSERT_TRUE(tab.leaveHexViewUnedited());
    EXPECT_EQ(state.editor, u"hi!"_s);
    EXPECT_EQ(state.sourceTextEncoding, DecodedTextEncoding::utf16LE);
    EXPECT_TRUE(state.isDirty);
    EXPECT_FALSE(state.hexViewEnabled);

    // A failed byte edit is no edit; a made one lets the text shown before go.
    tab.enterHexView();
    EXPECT_FALSE(tab.editBytes([](SharedBytes&, IndexRange&) { return false; }));
    EXPECT_TRUE(state.hexEntry);
    EXPECT_TRUE(tab.editBytes([](SharedBytes& bytes, IndexRange&) {
        bytes = SharedBytes(bytesOf("h\xFF"));
        return true;
    }));
    EXPECT_FALSE(state.hexEntry);
    EXPECT_TRUE(state.isDirty);
    EXPECT_FALSE(tab.leaveHexViewUnedited());

    // Bytes that are not UTF-8 stay the content behind their lossy reading.
    tab.leaveHexViewAsText(u"h\uFFFD"_s, 1);
    EXPECT_FALSE(state.hexViewEnabled);
    EXPECT_TRUE(state.rawBytesAreContent);
    EXPECT_EQ(state.unreadableByteCount, 1);
    EXPECT_EQ(state.sourceTextRawBytes, SharedBytes(bytesOf("h\xFF")));
    EXPECT_EQ(state.sourceTextEncoding, DecodedTextEncoding::utf8);
    EXPECT_TRUE(state.isDirty);
}
