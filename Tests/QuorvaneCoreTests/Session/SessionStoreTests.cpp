/*
 * Follows tabs into the session file and back: a tab becomes an entry through
 * ContentView::sessionDocument, the entry becomes JSON, and decoding plus ContentView::document
 * make a tab again, reading the tab's own file where the entry leaves the content to it. The tests
 * work on the fixture's temporary home, either with entries directly, with a ContentView or with a
 * whole DocumentWindowController. A window reads the session when it is built, so a test must put
 * the file in place before that. Background work goes to a HeldRunner, which holds it until the
 * test calls finishAll.
 */
#include "Quorvane/Core/Session/QuorvaneSessionStore.h"
#include "TabBuilding.h"

#include "FolderConditions.h"
#include "QtPrinting.h"
#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Bytes/RawDeflate.h"
#include "Quorvane/Core/Session/SessionWriter.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Core/Shell/InvocationParser.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/WindowModel/ContentView.h"
#include "QuorvaneTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using QuorvaneTesting::bytesOf;

namespace {

// Given in lower case here, while the session file writes it in upper case; the expected layouts
// and the hand-written entries below use that form.
const QUuid fixedID = QUuid::fromString(u"6f1c0e2a-3b4d-4e5f-8a9b-0c1d2e3f4a5b"_s);

// Takes the tab through JSON text in memory, so the session file is not involved. The tab's own
// file is: ContentView::document reads it again, so what lies at its path at the moment of the
// call decides the result. The tab passed in is not changed, and tests call this again with the
// same tab after altering the file.
QuorvaneDocumentState roundTrip(const QuorvaneDocumentState& tab)
{
    const QuorvaneSessionFile file { std::nullopt, { *ContentView::sessionDocument(tab) } };
    const SessionFileReading reading = QuorvaneSessionFile::decodeJSON(file.encodeJSON());
    EXPECT_FALSE(reading.damaged);
    return *ContentView::document(reading.file->documents.at(0));
}

// Builds one entry by hand. The argument is spliced in as raw JSON members and must bring its own
// trailing comma; an empty argument leaves out hideRaw, which makes the entry unreadable. There is
// no editor payload, so the restored text comes from the stored original, and the unknown key must
// not disturb the reading.
std::string entryText(std::string_view hideRaw)
{
    return R"({"id":"6F1C0E2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B","persistence":"restorable","mode":"json",)"
           R"("sourceTextEncoding":"UTF-8","isDirty":false,)"
        + std::string(hideRaw)
        + R"("previewTab":"tree","svgPreviewBackground":"dark","svgPreviewFrame":true,)"
          R"("originalDocument":{"type":"text","text":{"encoding":"utf8Fallback","data":"e30="}},)"
          R"("hexViewEnabled":false,"isKorvidFile":false,"unknownKey":[1]})";
}

using QuorvaneTesting::HeldRunner;

QUrl fileURL(const std::filesystem::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty home and no
// session file. Both helpers look at the raw text on disk instead of asking the store, so they
// show what was really written.
class SessionStoreTest : public QuorvaneTesting::StoredWindowTest {
protected:
    std::string sessionText() const { return Platform::readFileText(sessions_.sessionURL()); }
    // The file with the writing window's id, new at every run, as OWNER.
    std::string sessionLayout() const
    {
        // The pattern repeats the spacing around the colon and the upper-case digits of the
        // layout. If either changed, nothing would be replaced and the comparison with OWNER would
        // fail, which is wanted here.
        static const std::regex owner(R"("ownerID" : "[0-9A-F-]{36}")");
        return std::regex_replace(sessionText(), owner, R"("ownerID" : "OWNER")");
    }
};

} // namespace

// Fixes the exact text of the file: members in alphabetical order, two blanks of indentation, a
// blank on each side of the colon and no line break at the end. Values the tab does not have, such
// as a file path, leave no member behind. A change of this layout shows here first.
TEST_F(SessionStoreTest, BlankTabIsWrittenInThePlatformLayout)
{
    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.id = fixedID; });
    // The first value is the selected tab's id and comes out as selectedDocumentID; the deflate
    // test below passes none, and the member is then missing from its expected text.
    sessions_.save({ fixedID, { *ContentView::sessionDocument(tab) } });
    EXPECT_EQ(sessionLayout(), R"({
  "documents" : [
    {
      "editorPayload" : {
        "crc32" : 0,
        "data" : "",
        "encoding" : "utf8Fallback"
      },
      "hexViewEnabled" : false,
      "hideRaw" : false,
      "id" : "6F1C0E2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B",
      "isDirty" : false,
      "isKorvidFile" : false,
      "mode" : "plain",
      "originalDocument" : {
        "text" : {
          "crc32" : 0,
          "data" : "",
          "encoding" : "utf8Fallback"
        },
        "type" : "text"
      },
      "ownerID" : "OWNER",
      "persistence" : "restorable",
      "previewTab" : "tree",
      "sourceTextEncoding" : "UTF-8",
      "svgPreviewBackground" : "system",
      "svgPreviewFrame" : false
    }
  ],
  "selectedDocumentID" : "6F1C0E2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B"
})");
}

TEST_F(SessionStoreTest, TextsAreDeflatedOnlyWhenThatIsShorter)
{
    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    // The tab has a path and is dirty, and both matter for the expected text. The path means the
    // original is left to the file, so just its type is written and the text set here does not
    // appear. The dirty flag means the editor text must be stored, because the file does not hold
    // it.
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.id = fixedID;
        f.mode = AppMode::markdown;
        f.currentFileURL = QUrl::fromLocalFile(u"/notes/a b.md"_s);
        f.isDirty = true;
        f.selectedTransformId = u"lines.sortUnique"_s;
        f.originalDocument = QuorvaneDocument::text(u"é\r\n"_s);
        // 24 bytes that deflate to 7, which Base64 writes as the 12 characters in the expected
        // data, so the compressed form is the one stored. The checksum beside it is stored with
        // either encoding.
        f.editor = u"abcabcabcabcabcabcabcabc"_s;
        f.korvidDetectedFormat = u"png"_s;
    });
    sessions_.save({ std::nullopt, { *ContentView::sessionDocument(tab) } });
    EXPECT_EQ(sessionLayout(), R"({
  "documents" : [
    {
      "currentFilePath" : "\/notes\/a b.md",
      "editorPayload" : {
        "crc32" : 18878263,
        "data" : "S0xKTsSGAA==",
        "encoding" : "compressionZlib"
      },
      "hexViewEnabled" : false,
      "hideRaw" : false,
      "id" : "6F1C0E2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B",
      "isDirty" : true,
      "isKorvidFile" : false,
      "korvidDetectedFormat" : "png",
      "mode" : "markdown",
      "originalDocument" : {
        "type" : "text"
      },
      "ownerID" : "OWNER",
      "persistence" : "restorable",
      "previewTab" : "tree",
      "selectedTransformId" : "lines.sortUnique",
      "sourceTextEncoding" : "UTF-8",
      "svgPreviewBackground" : "system",
      "svgPreviewFrame" : false
    }
  ]
})");
}

TEST_F(SessionStoreTest, EveryTextComesBackExactly)
{
    struct Case {
        QString text;
        CompressedStringPayload::Encoding encoding;
    };
    // The encoding column shows the choice: an empty text and a single letter gain nothing from
    // deflating and stay plain UTF-8, while long repetitive texts shrink. The third row mixes a
    // byte order mark, CRLF, a lone CR, U+2028 and U+00A0, which any clean-up of line ends or
    // blanks would alter. The last ends in a character of two UTF-16 units and four UTF-8 bytes.
    const Case cases[] = {
        { QString(), CompressedStringPayload::Encoding::utf8Fallback },
        { u"x"_s, CompressedStringPayload::Encoding::utf8Fallback },
        { u"\uFEFFa\r\nb\rc\u2028d\u00A0e"_s, CompressedStringPayload::Encoding::utf8Fallback },
        { QString(10'000, u'a'), CompressedStringPayload::Encoding::compressionZlib },
        // Deflates to a few hundred bytes: far beyond a fixed multiple of its stored size.
        { QString(200'000, u'a'), CompressedStringPayload::Encoding::compressionZlib },
        { u"line\n"_s.repeated(50'000) + u"\U0001F600"_s,
            CompressedStringPayload::Encoding::compressionZlib },
    };
    for (const Case& c : cases) {
        // Twenty characters are enough to tell the cases apart and keep a text of 200,000 out of
        // the trace.
        SCOPED_TRACE(c.text.left(20).toStdString());
        const CompressedStringPayload payload(c.text);
        EXPECT_EQ(payload.encoding, c.encoding);
        EXPECT_EQ(payload.text(), c.text);
    }
}

TEST_F(SessionStoreTest, BrokenStreamsDoNotDecompress)
{
    const std::vector<std::uint8_t> stream = *RawDeflate::compress(bytesOf(std::string(5000, 'z')));
    // Without its last two bytes the stream has no proper end. The result must be no value at all,
    // not the part that could still be inflated, or a shortened text would pass for the whole one.
    const std::vector<std::uint8_t> cut(stream.begin(), stream.end() - 2);
    EXPECT_EQ(RawDeflate::decompress(cut), std::nullopt);
    // The low three bits of the first byte announce a last block of type 3, which Deflate
    // reserves, so decoding stops at once. Empty input is no failure: it gives an empty result.
    EXPECT_EQ(RawDeflate::decompress(bytesOf("\xFF\xFF\xFF")), std::nullopt);
    EXPECT_EQ(RawDeflate::decompress({}), std::vector<std::uint8_t> {});

    // Stored text that does not inflate, or is not UTF-8, restores as empty text.
    CompressedStringPayload broken;
    broken.encoding = CompressedStringPayload::Encoding::compressionZlib;
    // The first byte opens a stored block, whose length fields need four more bytes, and only one
    // follows. text() then gives no value, which keeps a failed text apart from one that was
    // stored empty.
    broken.data = bytesOf("\x01\x02");
    EXPECT_EQ(broken.text(), std::nullopt);
    broken.encoding = CompressedStringPayload::Encoding::utf8Fallback;
    // 0xC3 begins a two-byte UTF-8 sequence, and 0x28 cannot continue one.
    broken.data = bytesOf("\xC3\x28");
    EXPECT_EQ(broken.text(), std::nullopt);
}

TEST_F(SessionStoreTest, CleanFileTabsAreReadAgainFromTheirFiles)
{
    const std::filesystem::path path = home_.path() / "notes.txt";
    // A UTF-16 file in little-endian order with its byte order mark: 2 + 4 = 6 bytes. The length
    // is given because the text contains zero bytes, at the first of which a plain C string would
    // end.
    QuorvaneTesting::writeFile(path,
        std::string_view("\xFF\xFE"
                         "h\0i\0",
            6));
    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    // The editor and the original both differ from the file on purpose. If either word came back,
    // the restore would have used a stored copy instead of reading the file.
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.currentFileURL = QUrl::fromLocalFile(QString::fromStdString(path.string()));
        f.editor = u"stale"_s;
        f.originalDocument = QuorvaneDocument::text(u"stored"_s);
    });
    EXPECT_EQ(ContentView::sessionDocument(tab)->editorPayload, std::nullopt);

    // Reading the file again also renews what was derived from it: the encoding, the raw bytes
    // with their mark, and the original, so the tab does not count as edited.
    const QuorvaneDocumentState restored = roundTrip(tab);
    EXPECT_EQ(restored.editor(), u"hi"_s);
    EXPECT_EQ(restored.sourceTextEncoding(), DecodedTextEncoding::utf16LE);
    EXPECT_EQ(restored.sourceTextRawBytes(),
        bytesOf(std::string_view("\xFF\xFE"
                                 "h\0i\0",
            6)));
    EXPECT_EQ(restored.originalDocument(), QuorvaneDocument::text(u"hi"_s));

    // The file holds the content: no copy of it is stored, so a vanished file says so instead.
    std::filesystem::remove(path);
    const QuorvaneDocumentState vanished = roundTrip(tab);
    EXPECT_EQ(vanished.editor(), QString());
    EXPECT_FALSE(vanished.isDirty());
    EXPECT_EQ(vanished.lastError(), u"Could not read notes.txt: No such file or directory"_s);

    // Unsaved changes win over the file, which stays dirty.
    QuorvaneTesting::writeFile(path, "on disk");
    // The dirty flag alone switches the entry from leaving the content to the file to storing the
    // editor text. The word that was ignored while the tab was clean is now the one that returns.
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.isDirty = true; });
    const QuorvaneDocumentState dirty = roundTrip(tab);
    EXPECT_EQ(dirty.editor(), u"stale"_s);
    EXPECT_TRUE(dirty.isDirty());
}

// /dev/stdin names the next launch's own standard input: reading it would wait on a terminal or
// take another program's output.
TEST_F(SessionStoreTest, ADescriptorsPathIsNeitherStoredNorReadAgain)
{
    // Four spellings that lead to an open descriptor of some process. The tab is clean and has a
    // path, which would normally leave its text to the file; here the path is dropped and the text
    // must be stored, or nothing would be left of the tab.
    for (const QString& path :
        { u"/dev/stdin"_s, u"/dev/fd/63"_s, u"/proc/self/fd/0"_s, u"/proc/1/fd/3"_s }) {
        SCOPED_TRACE(path.toStdString());
        QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
        QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
            f.currentFileURL = QUrl::fromLocalFile(path);
            f.editor = u"piped"_s;
            f.originalDocument = QuorvaneDocument::text(u"piped"_s);
        });
        const QuorvaneSessionDocument entry = *ContentView::sessionDocument(tab);
        EXPECT_EQ(entry.currentFilePath, std::nullopt);
        ASSERT_TRUE(entry.editorPayload);
        EXPECT_EQ(entry.editorPayload->text(), u"piped"_s);
        const QuorvaneDocumentState restored = roundTrip(tab);
        EXPECT_EQ(restored.editor(), u"piped"_s);
        EXPECT_EQ(restored.currentFileURL(), std::nullopt);

        // An older session that kept such a path restores the tab without its file.
        QuorvaneSessionDocument older = entry;
        // The path is put back by hand, because the writing side no longer lets it through. The
        // reading side has to refuse it as well.
        older.currentFilePath = path;
        EXPECT_EQ(ContentView::document(older)->currentFileURL(), std::nullopt);
    }
}

TEST_F(SessionStoreTest, HexTabsKeepTheirBytes)
{
    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    // The byte literal starts with a zero byte, so its length of 3 is given. The current bytes and
    // the original differ, which shows that each is stored and restored on its own.
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.hexViewEnabled = true;
        f.binary = bytesOf(std::string_view("\x00\x01\xFF", 3));
        f.originalDocument = QuorvaneDocument::binary(bytesOf("old"));
    });
    const QuorvaneSessionDocument entry = *ContentView::sessionDocument(tab);
    // A tab in the hex view stores its bytes in place of the editor text, not both.
    EXPECT_EQ(entry.binaryPayload, tab.binary());
    EXPECT_EQ(entry.editorPayload, std::nullopt);
    const QuorvaneDocumentState restored = roundTrip(tab);
    EXPECT_EQ(restored.binary(), tab.binary());
    EXPECT_EQ(restored.originalDocument(), tab.originalDocument());

    const std::filesystem::path path = home_.path() / "blob.bin";
    QuorvaneTesting::writeFile(path, "file bytes");
    // The same tab with a file, and still clean: now the file's bytes win over the three held in
    // memory, as they do for text tabs.
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.currentFileURL = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    });
    const QuorvaneDocumentState fromFile = roundTrip(tab);
    EXPECT_EQ(fromFile.binary(), bytesOf("file bytes"));
    EXPECT_EQ(fromFile.sourceTextRawBytes(), bytesOf("file bytes"));
}

TEST_F(SessionStoreTest, UnreadableEntriesCostOnlyThemselvesAndTheFileIsKept)
{
    // Three entries: the first lacks hideRaw, the second is complete, and the third names an
    // unknown mode and lacks most members. One good entry between two bad ones shows that reading
    // goes on after a failure. The first two share an id, so hideRaw tells below which of them
    // survived.
    const std::string damaged
        = R"({"selectedDocumentID":"6F1C0E2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B","documents":[)" + entryText("")
        + "," + entryText(R"("hideRaw":true,)")
        + R"(,{"id":"7F1C0E2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B","mode":"nomode"}]})";
    QuorvaneTesting::writeFile(sessions_.sessionURL(), damaged);

    ContentView view({}, {}, settings_, sessions_);
    // Stops the test when the count is wrong, because the lines below index the first tab.
    ASSERT_EQ(view.documents().size(), 1u);
    EXPECT_EQ(view.documents()[0].id(), fixedID);
    EXPECT_EQ(view.documents()[0].editor(), u"{}"_s);
    EXPECT_EQ(view.documents()[0].svgPreviewBackground(), PreviewBackground::dark);
    EXPECT_TRUE(view.documents()[0].hideRaw());

    // The first save keeps the file it could not read whole; later ones replace nothing more.
    view.saveSessionState(false);
    EXPECT_EQ(Platform::readFileText(sessions_.backupURL()), damaged);
    EXPECT_NE(sessionText(), damaged);
    QuorvaneTesting::rebuild(*view.documentWithID(view.documents()[0].id()),
        [&](Quorvane::TabFields& f) { f.editor = u"later"_s; });
    QuorvaneTesting::rebuild(
        *view.documentWithID(view.documents()[0].id()), [&](Quorvane::TabFields& f) { f.isDirty = true; });
    view.saveSessionState(false);
    // The backup still holds the damaged text. Had the second save made a backup too, the readable
    // file of the first save would have replaced the one thing worth keeping.
    EXPECT_EQ(Platform::readFileText(sessions_.backupURL()), damaged);
    // This window uses the same store object as the first, so it gets that window's tabs although
    // the first is still there. A window with a store of its own would not, as the test of two
    // windows shows.
    EXPECT_EQ(ContentView({}, {}, settings_, sessions_).documents()[0].editor(), u"later"_s);
}

TEST_F(SessionStoreTest, FileThatIsNotASessionIsKeptBeforeItIsReplaced)
{
    // One text is valid JSON whose documents member is no list, the other is not JSON at all. Both
    // give a window with one tab. In the second pass the backup of the first is replaced, since a
    // new unreadable file was found.
    for (const std::string_view text : { "{\"documents\": 3}", "\x89PNG" }) {
        QuorvaneTesting::writeFile(sessions_.sessionURL(), text);
        ContentView view({}, {}, settings_, sessions_);
        EXPECT_EQ(view.documents().size(), 1u);
        view.saveSessionState(true);
        EXPECT_EQ(Platform::readFileText(sessions_.backupURL()), text);
        EXPECT_FALSE(sessions_.load().damaged);
    }
    // By now the session on disk is readable, so with the old backup out of the way a load and a
    // save must not create another.
    std::filesystem::remove(sessions_.backupURL());
    ContentView({}, {}, settings_, sessions_).saveSessionState(false);
    EXPECT_FALSE(std::filesystem::exists(sessions_.backupURL()));
}

TEST_F(SessionStoreTest, LaunchesOutsideTheSessionNeverTouchTheFile)
{
    QuorvaneDocumentState kept = QuorvaneDocumentState::blank();
    QuorvaneTesting::rebuild(kept, [&](Quorvane::TabFields& f) { f.editor = u"kept"_s; });
    // The text taken after this save includes the writer's id, so even a rewrite with the same
    // tabs by another window would show as a difference.
    sessions_.save({ kept.id(), { *ContentView::sessionDocument(kept) } });
    const std::string before = sessionText();

    // Three kinds of launch that stay outside the session: text from standard input, a payload
    // from another program, and a plain launch marked ephemeral.
    InvocationPayload standardInput;
    standardInput.invocationSource = InvocationSource::inputStdin;
    standardInput.sourceText = u"piped"_s;
    InvocationPayload payload = standardInput;
    payload.invocationSource = InvocationSource::payload;
    InvocationPayload ephemeral;
    ephemeral.ephemeralSession = true;
    for (const InvocationPayload& launch : { standardInput, payload, ephemeral }) {
        ContentView view(launch, {}, settings_, sessions_);
        // Goes through the steps that would write or remove the file in a normal window: adding a
        // tab, saving, closing it, and clearing after a last tab. The file is compared at the end
        // of each launch, so the first launch to touch it is named by the failure.
        QuorvaneDocumentState second = QuorvaneDocumentState::blank();
        QuorvaneTesting::rebuild(second, [&](Quorvane::TabFields& f) { f.editor = u"typed"_s; });
        view.addDocument(second);
        view.saveSessionState(true);
        view.closeDocument(second.id());
        view.saveSessionState(false);
        view.clearSessionAfterClosingLastTab(second);
        view.saveSessionState(false);
        EXPECT_EQ(sessionText(), before);
    }
}

TEST_F(SessionStoreTest, SavesFollowTheWindowsTabs)
{
    ContentView view({}, {}, settings_, sessions_);
    // Leaves the window without a tab that may be stored. A save then removes the file rather than
    // writing an empty list, and the file put there by hand makes that removal visible.
    QuorvaneTesting::rebuild(*view.documentWithID(view.documents()[0].id()),
        [&](Quorvane::TabFields& f) { f.persistence = QuorvaneDocumentPersistence::ephemeral; });
    QuorvaneTesting::writeFile(sessions_.sessionURL(), "{\"documents\": []}");
    view.saveSessionState(false);
    EXPECT_FALSE(std::filesystem::exists(sessions_.sessionURL()));

    QuorvaneTesting::rebuild(*view.documentWithID(view.documents()[0].id()),
        [&](Quorvane::TabFields& f) { f.persistence = QuorvaneDocumentPersistence::restorable; });
    // The tab counts again, so the file returns. After the clearing below, a further save must not
    // bring it back, although the tab is still in the window's list.
    view.saveSessionState(false);
    EXPECT_TRUE(std::filesystem::exists(sessions_.sessionURL()));
    view.clearSessionAfterClosingLastTab(view.documents()[0]);
    EXPECT_FALSE(std::filesystem::exists(sessions_.sessionURL()));
    view.saveSessionState(false);
    EXPECT_FALSE(std::filesystem::exists(sessions_.sessionURL()));
}

TEST_F(SessionStoreTest, FileTabsStoreNoCopyOfTheirFile)
{
    // A large binary in the hex view, as the launch shows it.
    std::string content(8 << 20, '\0');
    for (std::size_t index = 0; index < content.size(); ++index)
        content[index] = static_cast<char>((index * 2654435761u) >> 13);
    const std::filesystem::path path = home_.path() / "large.bin";
    QuorvaneTesting::writeFile(path, content);
    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.currentFileURL = fileURL(path);
        f.hexViewEnabled = true;
        f.binary = bytesOf(content);
        f.originalDocument = QuorvaneDocument::binary(tab.binary());
        f.sourceTextRawBytes = tab.binary();
    });
    ContentView view({}, {}, settings_, sessions_);
    const QUuid blank = view.activeDocument().id();
    // The file's tab is added and selected before the blank one is closed, so the window is never
    // without a tab and the file's tab ends up first in the list.
    view.addDocument(tab);
    view.selectDocument(tab.id());
    view.closeDocument(blank);
    view.saveSessionState(false);
    // 4096 bytes leave room for one entry without content; a copy of the file, even a compressed
    // one, would go far beyond that.
    EXPECT_LT(std::filesystem::file_size(sessions_.sessionURL()), 4096u);
    EXPECT_THAT(sessionText(), testing::HasSubstr(R"("originalDocument" : {
        "type" : "binary"
      })"));

    const ContentView restored({}, {}, settings_, sessions_);
    ASSERT_EQ(restored.documents().size(), 1u);
    const QuorvaneDocumentState& back = restored.documents()[0];
    EXPECT_TRUE(back.hexViewEnabled());
    EXPECT_EQ(back.binary(), bytesOf(content));
    EXPECT_EQ(back.originalDocument(), QuorvaneDocument::binary(bytesOf(content)));
    EXPECT_FALSE(back.isDirty());
    EXPECT_FALSE(back.differsFromOriginal());

    // Unsaved bytes are kept whatever their size.
    QuorvaneTesting::rebuild(*view.documentWithID(view.documents()[0].id()),
        [&](Quorvane::TabFields& f) { f.binary.edit()[0] ^= 0xFF; });
    QuorvaneTesting::rebuild(
        *view.documentWithID(view.documents()[0].id()), [&](Quorvane::TabFields& f) { f.isDirty = true; });
    view.saveSessionState(false);
    // Copied out of the list, because the window is a temporary that ends with this statement.
    const QuorvaneDocumentState edited = ContentView({}, {}, settings_, sessions_).documents().at(0);
    EXPECT_EQ(edited.binary(), view.documents()[0].binary());
    EXPECT_TRUE(edited.isDirty());
    EXPECT_TRUE(edited.differsFromOriginal());
}

TEST_F(SessionStoreTest, AFileChangedBehindItsTabLosesNoUnsavedEdit)
{
    const std::filesystem::path path = home_.path() / "notes.txt";
    QuorvaneDocumentState clean = QuorvaneDocumentState::blank();
    QuorvaneTesting::rebuild(clean, [&](Quorvane::TabFields& f) {
        f.currentFileURL = fileURL(path);
        f.editor = u"as opened"_s;
        f.originalDocument = QuorvaneDocument::text(u"as opened"_s);
    });
    // Both dirty tabs start as copies of the clean one and so share its path and its original. The
    // hex copy also keeps its editor text, but a hex tab does not store that, which is why its
    // rows expect an empty editor.
    QuorvaneDocumentState dirty = clean;
    QuorvaneTesting::rebuild(dirty, [&](Quorvane::TabFields& f) {
        f.editor = u"as opened, then typed"_s;
        f.isDirty = true;
    });
    QuorvaneDocumentState dirtyHex = clean;
    QuorvaneTesting::rebuild(dirtyHex, [&](Quorvane::TabFields& f) {
        f.hexViewEnabled = true;
        f.binary = bytesOf("typed bytes");
        f.isDirty = true;
    });

    struct Case {
        const char* name;
        const QuorvaneDocumentState* tab;
        std::optional<std::string_view> onDisk; // none: the file is gone
        QString editor;
        bool differs;
        bool hex;
    };
    // Neither UTF-8 nor (of odd length) UTF-16.
    const std::string_view binary("\xFF\xD8\xFF\xE0\x00", 5);
    // Three tabs against a file that was changed, became binary or is gone. The differs column
    // compares with the file as it is now: the clean tab takes the file's content as its own
    // original and never differs, while the edits still do. In the second row a text tab must
    // switch to the hex view, since the new content cannot be shown as text.
    const Case cases[] = {
        // A clean tab shows the file as it is now: it held nothing the file did not.
        { "clean, changed", &clean, "changed on disk", u"changed on disk"_s, false, false },
        { "clean, now binary", &clean, binary, QString(), false, true },
        { "clean, gone", &clean, std::nullopt, QString(), false, false },
        // Unsaved edits win, and stay unsaved against whatever the file holds now.
        { "dirty, changed", &dirty, "changed on disk", u"as opened, then typed"_s, true, false },
        { "dirty, now binary", &dirty, binary, u"as opened, then typed"_s, true, false },
        { "dirty, gone", &dirty, std::nullopt, u"as opened, then typed"_s, true, false },
        { "dirty hex, changed", &dirtyHex, "changed on disk", QString(), true, true },
        { "dirty hex, gone", &dirtyHex, std::nullopt, QString(), true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away what the case before wrote, so that a row without content really finds no
        // file.
        std::filesystem::remove(path);
        if (c.onDisk)
            QuorvaneTesting::writeFile(path, *c.onDisk);
        const QuorvaneDocumentState restored = roundTrip(*c.tab);
        EXPECT_EQ(restored.editor(), c.editor);
        EXPECT_EQ(restored.hexViewEnabled(), c.hex);
        EXPECT_EQ(restored.isDirty(), c.tab->isDirty());
        EXPECT_EQ(restored.differsFromOriginal(), c.differs);
        // Typed bytes must come back unchanged. For a clean tab that turned into a hex tab, the
        // bytes are those of the file.
        if (c.tab->hexViewEnabled()) {
            EXPECT_EQ(restored.binary(), c.tab->binary());
        } else if (c.hex) {
            EXPECT_EQ(restored.binary(), bytesOf(*c.onDisk));
        }
        // A missing file is reported even when the edit survived it, and a changed file is not
        // reported here.
        EXPECT_EQ(restored.lastError().has_value(), !c.onDisk);
    }
}

TEST_F(SessionStoreTest, AnOriginalLeftInAFileNeedsThatFile)
{
    // Written by an earlier version: the original is stored even with a file, and still read.
    const std::filesystem::path path = home_.path() / "gone.json";
    // The path member is slipped in through the argument meant for hideRaw. No file is ever made
    // at that path, so the text that comes back can only be the copy in the entry.
    const std::string withCopy = entryText(R"("hideRaw":false,"currentFilePath":")" + path.string() + "\",");
    QuorvaneTesting::writeFile(sessions_.sessionURL(), R"({"documents":[)" + withCopy + "]}");
    EXPECT_EQ(ContentView({}, {}, settings_, sessions_).documents().at(0).editor(), u"{}"_s);

    // The type alone stands for a file's content; without a file the entry is unreadable.
    std::string typeOnly = entryText(R"("hideRaw":false,)");
    // Must match the text in entryText character for character; otherwise find gives no position
    // and replace throws.
    const std::string stored = R"({"type":"text","text":{"encoding":"utf8Fallback","data":"e30="}})";
    typeOnly.replace(typeOnly.find(stored), stored.size(), R"({"type":"text"})");
    const SessionFileReading reading = QuorvaneSessionFile::decodeJSON(R"({"documents":[)" + typeOnly + "]}");
    // The decoder still returns a file, with an empty list, and reports the loss through the
    // damaged flag. A caller has to look at both.
    EXPECT_TRUE(reading.damaged);
    EXPECT_TRUE(reading.file->documents.empty());
}

TEST_F(SessionStoreTest, ClosingTabsWritesInTheBackgroundOneWriteAtATime)
{
    QuorvaneTesting::CancellingPrompter prompter;
    QuorvaneTesting::NoLauncher launcher;
    // Declared before the windows, so it outlives them; the end of the test relies on that to run
    // a write whose window is gone.
    HeldRunner runner;
    // Loads through the store, so it needs a readable session file and is called only when one
    // must exist.
    const auto storedTabs = [this] { return sessions_.load().file->documents.size(); };
    {
        DocumentWindowController controller({}, bus_, store_, sessions_, prompter, launcher);
        controller.probe().setBackgroundRunner(runner);
        // Four more tabs beside the one the window starts with make five. The first close leaves
        // four, and the two after it three and then two.
        for (int count = 0; count < 4; ++count)
            controller.tabs().newDocument();
        controller.tabs().closeDocument();
        // Handed to the runner: the window's thread has written nothing.
        EXPECT_FALSE(std::filesystem::exists(sessions_.sessionURL()));
        ASSERT_EQ(runner.held.size(), 1u);
        // Two more closes while that write runs: only the newer of them waits, and it starts
        // when the first one ends.
        controller.tabs().closeDocument();
        // The write for three tabs is replaced by the one for two before it starts. That is why
        // the count on disk goes from four straight to two, and why the runner never holds more
        // than one write.
        controller.tabs().closeDocument();
        EXPECT_EQ(runner.held.size(), 1u);
        runner.finishAll();
        EXPECT_EQ(storedTabs(), 4u);
        ASSERT_EQ(runner.held.size(), 1u);
        runner.finishAll();
        EXPECT_EQ(storedTabs(), 2u);
        EXPECT_TRUE(runner.held.empty());

        // The save at the end writes at once; a write that was still on its way cannot
        // replace it afterwards.
        controller.tabs().newDocument();
        // Leaves a write for two tabs on the runner. The window then has three, which the direct
        // save stores; when the older write runs afterwards it must not take the file back to two.
        controller.tabs().closeDocument();
        controller.tabs().newDocument();
        controller.saveSessionState();
        EXPECT_EQ(storedTabs(), 3u);
        runner.finishAll();
        EXPECT_EQ(storedTabs(), 3u);

        // Closing the last tab removes the file in the same order; the end's save carries that
        // out at once, and the writes still on their way change nothing afterwards.
        while (controller.view().documents().size() > 1)
            controller.tabs().closeDocument();
        // This close asks for the removal of the file, but that too has to wait its turn, so the
        // file still exists on the next line.
        controller.tabs().closeDocument();
        EXPECT_TRUE(std::filesystem::exists(sessions_.sessionURL()));
        controller.saveSessionState();
        EXPECT_FALSE(std::filesystem::exists(sessions_.sessionURL()));
        // One finishAll can lead to another write being queued, as seen above, so the loop goes on
        // until nothing is left that could bring the file back.
        while (!runner.held.empty())
            runner.finishAll();
        EXPECT_FALSE(std::filesystem::exists(sessions_.sessionURL()));
    }
    {
        DocumentWindowController controller({}, bus_, store_, sessions_, prompter, launcher);
        controller.probe().setBackgroundRunner(runner);
        controller.tabs().newDocument();
        // One of two tabs remains and its write is still held when the block ends. The window's
        // destruction has to do the writing, which the count of one below confirms.
        controller.tabs().closeDocument();
        EXPECT_FALSE(std::filesystem::exists(sessions_.sessionURL()));
    }
    // A write still on its way when the window goes is written then; the runner's late run of
    // it changes nothing.
    EXPECT_EQ(storedTabs(), 1u);
    // With the file gone, a late write would show as a new file. The job is still on the runner
    // and is run now, after its window has ended.
    std::filesystem::remove(sessions_.sessionURL());
    runner.finishAll();
    EXPECT_FALSE(std::filesystem::exists(sessions_.sessionURL()));
}

TEST_F(SessionStoreTest, ALargeFileIsReadAgainAfterTheWindowShows)
{
    // One byte over the limit for reading during the start of the window. Bytes of 0xFF cannot be
    // taken for UTF-8, which fits the hex view the tab is stored with.
    const std::string content(static_cast<std::size_t>(ContentView::restoredInBackgroundSize) + 1, '\xFF');
    const std::filesystem::path path = home_.path() / "large.bin";
    QuorvaneTesting::writeFile(path, content);
    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.currentFileURL = fileURL(path);
        f.hexViewEnabled = true;
        f.originalDocument = QuorvaneDocument::binary(bytesOf(content));
    });
    sessions_.save({ tab.id(), { *ContentView::sessionDocument(tab) } });

    QuorvaneTesting::CancellingPrompter prompter;
    QuorvaneTesting::NoLauncher launcher;
    HeldRunner runner;
    DocumentWindowController controller({}, bus_, store_, sessions_, prompter, launcher);
    // The runner is set after the window was built, which is early enough because the reading
    // starts with the appearance and not in the constructor.
    controller.probe().setBackgroundRunner(runner);
    const QuorvaneDocumentState& restored = controller.view().activeDocument();
    // Left unread while the window is built: loading, empty and clean.
    EXPECT_TRUE(restored.sourceFileLoading());
    EXPECT_TRUE(restored.binary().empty());
    EXPECT_FALSE(restored.differsFromOriginal());
    controller.appear();
    // Finishing the appearance is the step that hands the reading to the runner. The tab keeps its
    // loading state until the runner has done the work, so a slow disk would leave it in this
    // state for a while.
    controller.probe().finishAppearance();
    ASSERT_FALSE(runner.held.empty());
    EXPECT_TRUE(controller.view().activeDocument().sourceFileLoading());
    runner.finishAll();
    const QuorvaneDocumentState& loaded = controller.view().activeDocument();
    EXPECT_FALSE(loaded.sourceFileLoading());
    EXPECT_EQ(loaded.binary(), bytesOf(content));
    EXPECT_EQ(loaded.originalDocument(), QuorvaneDocument::binary(bytesOf(content)));
    // The content arrives after the tab was shown empty. It must become the original as well, or
    // the newly loaded tab would look like an unsaved edit.
    EXPECT_FALSE(loaded.isDirty());
    EXPECT_FALSE(loaded.differsFromOriginal());
}

TEST_F(SessionStoreTest, AKeptEditRemembersTheFileItWasMadeFromAndALaunchOfThatFileKeepsIt)
{
    const std::filesystem::path path = home_.path() / "notes.txt";
    // Parsed anew for each launch, as a separate start of the program would be; standard input is
    // given as empty.
    const auto launch = [&] {
        return InvocationParser::parse(
            { u"quorvane"_s, QString::fromStdString(path.string()) }, [] { return bytesOf(""); });
    };
    QuorvaneTesting::CancellingPrompter prompter;
    QuorvaneTesting::NoLauncher launcher;
    const std::string question = "notes.txt changed on disk since it was opened.";
    QuorvaneTesting::writeFile(path, "notes\n");
    {
        DocumentWindowController controller(launch(), bus_, store_, sessions_, prompter, launcher);
        // The edit is saved to the session and not to the file, so the tab is dirty and the entry
        // also records which state of the file it was made from.
        controller.setEditorText(u"notes\nword"_s);
        controller.saveSessionState();
    }
    // Another program adds a line while no window is open.
    std::ofstream(path, std::ios::app) << "appended\n";
    const std::string changed = Platform::readFileText(path);
    {
        // The launch of the same file keeps the edit, selected and still unsaved, and its save asks.
        DocumentWindowController again(launch(), bus_, store_, sessions_, prompter, launcher);
        // One tab, not two: the file named by the launch is recognised as the one the kept tab
        // belongs to.
        ASSERT_EQ(again.view().documents().size(), 1u);
        EXPECT_EQ(again.view().activeDocument().editor(), u"notes\nword"_s);
        EXPECT_EQ(again.title(), u"notes.txt \u2014 Edited"_s);
        // The file no longer matches the recorded state, so the save has to ask. The prompter
        // answers with cancel unless told otherwise, so the file keeps the other program's line
        // and the tab stays dirty.
        again.files().save();
        ASSERT_EQ(prompter.prompts.size(), 1u);
        EXPECT_EQ(prompter.prompts[0].message.toStdString(), question);
        EXPECT_EQ(Platform::readFileText(path), changed);
        EXPECT_TRUE(again.view().activeDocument().isDirty());
        again.saveSessionState();
    }
    {
        // A launch that leaves the file for the window to read reads nothing into the kept edit.
        InvocationPayload deferred = launch();
        deferred.deferSourceFileLoad = true;
        HeldRunner runner;
        DocumentWindowController controller(deferred, bus_, store_, sessions_, prompter, launcher);
        controller.probe().setBackgroundRunner(runner);
        controller.appear();
        controller.probe().finishAppearance();
        // Nothing was handed to the runner. A deferred read would have replaced the edit as soon
        // as it finished, and the window could not be written or handed back while it was loading.
        EXPECT_TRUE(runner.held.empty());
        EXPECT_EQ(controller.view().activeDocument().editor(), u"notes\nword"_s);
        EXPECT_TRUE(controller.canWriteOrHandBack());
    }

    // An entry written before the session recorded the file, or with a record it cannot read,
    // still restores its edit; nothing tells that the file as it is now is what the edit was made
    // from, so its save asks first.
    const std::string stored = Platform::readFileText(sessions_.sessionURL());
    const std::size_t start = stored.find("\"diskVersion\"");
    ASSERT_NE(start, std::string::npos);
    // Measures from the record's name to the opening quote of the next member: the search finds
    // the brace that closes the record and then the first quote after it. The slice includes the
    // comma and the white space, so replacing it with nothing still leaves valid JSON. This needs
    // a record without nested objects and a member after it.
    const std::size_t length = stored.find('"', stored.find('}', start)) - start;
    // First a record of the wrong type, then none at all. Each pass starts from the same stored
    // text, so the windows of the earlier pass have no influence.
    for (const std::string_view record : { std::string_view(R"("diskVersion" : 7,)"), std::string_view() }) {
        SCOPED_TRACE(record);
        QuorvaneTesting::writeFile(
            sessions_.sessionURL(), std::string(stored).replace(start, length, record));
        DocumentWindowController older({}, bus_, store_, sessions_, prompter, launcher);
        EXPECT_EQ(older.view().activeDocument().editor(), u"notes\nword"_s);
        EXPECT_TRUE(older.view().activeDocument().isDirty());
        if (!record.empty())
            continue;
        older.files().save();
        // The second question of the test; the first came from the save above. The passes before
        // this one ask nothing, which the total of two confirms.
        ASSERT_EQ(prompter.prompts.size(), 2u);
        EXPECT_EQ(prompter.prompts[1].message.toStdString(), question);
        EXPECT_EQ(Platform::readFileText(path), changed);
    }
}

TEST_F(SessionStoreTest, ALaunchFileStillBeingReadIsKeptAsTheFileTabItBecomes)
{
    struct Case {
        const char* name;
        qint64 size;
        bool hex;
        std::optional<QString> format;
    };
    // The small files are left for later reading as well, as the assertion on the payload checks.
    // The hex column is what the session must say, which for the text file differs from what the
    // window shows while it is loading.
    const Case cases[] = {
        { "blob.bin", 100, true, std::nullopt },
        { "photo.png", 100, true, u"png"_s },
        // Text from 16 MiB opens in the hex view until it is read, then shows as text.
        { "big.txt", InvocationParser::deferredLoadSize, false, std::nullopt },
    };
    QuorvaneTesting::CancellingPrompter prompter;
    QuorvaneTesting::NoLauncher launcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = home_.path() / c.name;
        Platform::writeFileAtomically(path, std::string_view());
        // Grows the empty file to its size with zero bytes, so no large content has to be built in
        // memory.
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(c.size));
        const InvocationPayload payload
            = InvocationParser::parse({ u"quorvane"_s, u"--file"_s, QString::fromStdString(path.string()) },
                [] { return bytesOf(""); });
        ASSERT_TRUE(payload.deferSourceFileLoad);
        HeldRunner runner;
        DocumentWindowController controller(payload, bus_, store_, sessions_, prompter, launcher);
        controller.probe().setBackgroundRunner(runner);
        // Before the read starts and while it runs alike.
        for (const bool reading : { false, true }) {
            SCOPED_TRACE(reading);
            if (reading) {
                controller.appear();
                controller.probe().finishAppearance();
                ASSERT_TRUE(controller.view().activeDocument().sourceFileLoading());
            }
            controller.saveSessionState();
            const QuorvaneSessionDocument entry = sessions_.load().file->documents.at(0);
            EXPECT_EQ(entry.currentFilePath, QString::fromStdString(path.string()));
            EXPECT_EQ(entry.hexViewEnabled, c.hex);
            EXPECT_EQ(entry.mode, AppMode::plain);
            EXPECT_FALSE(entry.isDirty);
            // The original is marked as lying in the file and carries the type alone. There must
            // be no editor or binary payload either: the tab is still empty at this point, and a
            // stored empty content would come back in place of the file's.
            EXPECT_TRUE(entry.originalDocument.inFile);
            EXPECT_EQ(std::holds_alternative<CompressedStringPayload>(entry.originalDocument.value), !c.hex);
            EXPECT_FALSE(entry.editorPayload);
            EXPECT_FALSE(entry.binaryPayload);
            EXPECT_EQ(entry.isKorvidFile, c.format.has_value());
            EXPECT_EQ(entry.korvidDetectedFormat, c.format);
        }
    }

    // The last, the text tab, comes back as text, read again from its file, and hands that text back.
    HeldRunner runner;
    // The session still holds the last case, since each save replaced the entry before it. This
    // launch names no file, so the tab can only come from there.
    DocumentWindowController back({}, bus_, store_, sessions_, prompter, launcher);
    back.probe().setBackgroundRunner(runner);
    back.appear();
    back.probe().finishAppearance();
    runner.finishAll();
    const QuorvaneDocumentState& restored = back.view().documents().at(0);
    EXPECT_FALSE(restored.hexViewEnabled());
    EXPECT_FALSE(restored.sourceFileLoading());
    // Each zero byte decodes to one UTF-16 unit, so the length of the text equals the size of the
    // file.
    EXPECT_EQ(restored.editor().size(), InvocationParser::deferredLoadSize);
    back.tabs().selectDocument(restored.id());
    back.copy();
    // Copying ends in a result that the window hands back. It must carry the full text that was
    // read later, not the empty one the tab began with.
    ASSERT_TRUE(back.probe().result());
    EXPECT_EQ(std::get<QuorvaneResult::Copy>(back.probe().result()->value).text.size(),
        InvocationParser::deferredLoadSize);
}

namespace {

// A dirty tab of `path` and an untitled tab, with the stored texts as given (JSON objects).
std::string sessionWithStoredTexts(
    const std::filesystem::path& path, const std::string& fileTabText, const std::string& untitledText)
{
    // Both entries are dirty, so their editor texts are what counts. The file argument is a
    // complete member with its comma, or empty for the untitled tab, which then needs an original
    // of its own to be readable.
    const auto entry = [](const char* id, const std::string& file, const std::string& original,
                           const std::string& editor) {
        return R"({"id":")" + std::string(id) + R"(","persistence":"restorable","mode":"plain",)" + file
            + R"("sourceTextEncoding":"UTF-8","isDirty":true,"hideRaw":false,"previewTab":"tree",)"
              R"("svgPreviewBackground":"system","svgPreviewFrame":false,"originalDocument":)"
            + original + R"(,"editorPayload":)" + editor + R"(,"hexViewEnabled":false,"isKorvidFile":false})";
    };
    return R"({"selectedDocumentID":"6F1C0E2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B","documents":[)"
        + entry("6F1C0E2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B", R"("currentFilePath":")" + path.string() + R"(",)",
            R"({"type":"text"})", fileTabText)
        + ","
        + entry("7F1C0E2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B", "",
            R"({"type":"text","text":{"encoding":"utf8Fallback","data":""}})", untitledText)
        + "]}";
}

// Without a checksum the member is left out altogether, as in an entry from before checksums were
// stored. Neither argument is checked, so that broken data can be written on purpose.
std::string storedText(const char* encoding, const char* base64, std::optional<std::uint32_t> crc)
{
    return R"({"encoding":")" + std::string(encoding) + R"(","data":")" + base64 + '"'
        + (crc ? ",\"crc32\":" + std::to_string(*crc) : std::string()) + "}";
}

} // namespace

// Also: the file of a tab whose text failed is never written by the restore, and the session as it
// was is kept beside it.
TEST_F(SessionStoreTest, StoredTextsThatFailTheirCheckComeBackAsTheFileWithAMessage)
{
    const std::filesystem::path notes = home_.path() / "notes.txt";
    QuorvaneTesting::writeFile(notes, "on disk\n");
    // "unsaved edit" and "untitled text", as stored.
    const std::uint32_t editCRC = RawDeflate::crc32(bytesOf("unsaved edit"));
    const std::uint32_t untitledCRC = RawDeflate::crc32(bytesOf("untitled text"));
    const std::string edit = storedText("utf8Fallback", "dW5zYXZlZCBlZGl0", editCRC);
    const std::string untitled = storedText("utf8Fallback", "dW50aXRsZWQgdGV4dA==", untitledCRC);
    struct Case {
        const char* name;
        std::string fileTabText;
        std::string untitledText;
        bool fileTabLost;
        bool untitledLost;
    };
    // The two flags say whose text is lost. A wrong checksum alone is enough, as in the flipped
    // byte, and a missing one is accepted, so those rows rely on the decoding to fail. The last
    // row inserts its checksum right after the opening brace, as a string where a number belongs.
    const Case cases[] = {
        { "checked texts", edit, untitled, false, false },
        { "a file without checksums", storedText("utf8Fallback", "dW5zYXZlZCBlZGl0", std::nullopt),
            storedText("utf8Fallback", "dW50aXRsZWQgdGV4dA==", std::nullopt), false, false },
        // "unsaved edjt": one flipped byte that is still valid Base64 and UTF-8.
        { "a flipped byte", storedText("utf8Fallback", "dW5zYXZlZCBlZGp0", editCRC), untitled, true, false },
        { "bad Base64", storedText("utf8Fallback", "dW5z!!!!", editCRC), untitled, true, false },
        { "invalid UTF-8", storedText("utf8Fallback", "wyg=", std::nullopt), untitled, true, false },
        { "a broken stream", storedText("compressionZlib", "AQI=", std::nullopt),
            storedText("compressionZlib", "AQI=", std::nullopt), true, true },
        { "a checksum that is not one", edit,
            storedText("utf8Fallback", "dW50aXRsZWQgdGV4dA==", std::nullopt).insert(1, R"("crc32":"x",)"),
            false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed so that a backup found below was made by this case.
        std::filesystem::remove(sessions_.backupURL());
        const std::string stored = sessionWithStoredTexts(notes, c.fileTabText, c.untitledText);
        QuorvaneTesting::writeFile(sessions_.sessionURL(), stored);
        ContentView view({}, {}, settings_, sessions_);
        // The untitled tab has nothing to fall back on and disappears when its text is lost. The
        // file's tab stays and shows the file, so the number of tabs depends on the untitled text
        // alone.
        ASSERT_EQ(view.documents().size(), c.untitledLost ? 1u : 2u);
        const QuorvaneDocumentState& fileTab = view.documents()[0];
        EXPECT_EQ(fileTab.editor(), c.fileTabLost ? u"on disk\n"_s : u"unsaved edit"_s);
        // A tab that fell back to its file is clean again. If it stayed dirty, a later save could
        // treat the file's own content as an edit.
        EXPECT_EQ(fileTab.isDirty(), !c.fileTabLost);
        if (!c.untitledLost) {
            EXPECT_EQ(view.documents()[1].editor(), u"untitled text"_s);
        }
        // The message for both kinds of loss is shown on the first tab, even if the lost text
        // belonged to the other.
        const QString message = fileTab.lastError().value_or(QString());
        if (!c.fileTabLost && !c.untitledLost) {
            EXPECT_EQ(fileTab.lastError(), std::nullopt);
            EXPECT_FALSE(std::filesystem::exists(sessions_.backupURL()));
            continue;
        }
        EXPECT_EQ(message.contains(u"unsaved changes to notes.txt"_s), c.fileTabLost)
            << message.toStdString();
        EXPECT_EQ(message.contains(u"untitled tab could not be read back"_s), c.untitledLost)
            << message.toStdString();
        EXPECT_TRUE(message.endsWith(u"The session was kept as Session.json.bak."_s))
            << message.toStdString();
        EXPECT_EQ(Platform::readFileText(sessions_.backupURL()), stored);
        // Loading alone makes the backup and leaves the session file as it was; that file is not
        // replaced until a save.
        EXPECT_EQ(sessionText(), stored);
        EXPECT_EQ(Platform::readFileText(notes), "on disk\n");
    }
}

TEST_F(SessionStoreTest, StoredTextsAndBytesCarryChecksums)
{
    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    // The two contents differ in one byte, so their checksums differ and each search below can
    // match just its own. The bytes of the tab have a member named binaryPayloadCRC32, while the
    // original and the texts use crc32 inside their own object.
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.hexViewEnabled = true;
        f.originalDocument = QuorvaneDocument::binary(SharedBytes(bytesOf("\x01\x02")));
        f.binary = SharedBytes(bytesOf("\x01\x03"));
    });
    QuorvaneDocumentState text = QuorvaneDocumentState::blank();
    QuorvaneTesting::rebuild(text, [&](Quorvane::TabFields& f) { f.editor = u"word"_s; });
    sessions_.save(
        { std::nullopt, { *ContentView::sessionDocument(tab), *ContentView::sessionDocument(text) } });
    const std::string written = sessionText();
    EXPECT_NE(
        written.find("\"binaryPayloadCRC32\" : " + std::to_string(RawDeflate::crc32(bytesOf("\x01\x03")))),
        std::string::npos);
    EXPECT_NE(written.find("\"crc32\" : " + std::to_string(RawDeflate::crc32(bytesOf("\x01\x02")))),
        std::string::npos);
    EXPECT_NE(
        written.find("\"crc32\" : " + std::to_string(RawDeflate::crc32(bytesOf("word")))), std::string::npos);
    EXPECT_FALSE(sessions_.load().damaged);

    // One wrong checksum costs its tab (it has no file to fall back on), and the other tab stays.
    std::string damaged = written;
    const std::string key = "\"binaryPayloadCRC32\" : ";
    // Overwrites the first digit of the number, which must not already be a 9 for this to change
    // anything. The bytes themselves stay intact, so the checksum is the sole reason for the loss.
    damaged.replace(damaged.find(key) + key.size(), 1, "9");
    QuorvaneTesting::writeFile(sessions_.sessionURL(), damaged);
    const SessionFileReading reading = sessions_.load();
    EXPECT_TRUE(reading.damaged);
    // Losses of untitled tabs are counted apart, because no file can bring them back and the user
    // has to be told.
    EXPECT_EQ(reading.lostUntitledTabs, 1);
    ASSERT_EQ(reading.file->documents.size(), 1u);
    EXPECT_EQ(reading.file->documents[0].editorPayload->text(), u"word"_s);
}

// Two windows of the same user, each with its own store on the one session file.
TEST_F(SessionStoreTest, WindowsSharingTheSessionKeepEachOthersTabs)
{
    const auto editors = [](const std::vector<QuorvaneDocumentState>& tabs) {
        std::vector<QString> texts;
        for (const QuorvaneDocumentState& tab : tabs)
            texts.push_back(tab.editor());
        return texts;
    };
    // Decodes the text of the file directly instead of loading it through a store, so looking at
    // the file does not act as a further window that takes tabs over.
    const auto storedEditors = [this] {
        std::vector<QString> texts;
        const SessionFileReading reading = QuorvaneSessionFile::decodeJSON(sessionText());
        for (const QuorvaneSessionDocument& document : reading.file->documents)
            texts.push_back(document.editorPayload->text().value_or(u"?"_s));
        return texts;
    };
    using Texts = std::vector<QString>;
    // A session from before windows shared it: its tabs go to the first window that reads it.
    QuorvaneDocumentState old = QuorvaneDocumentState::blank();
    QuorvaneTesting::rebuild(old, [&](Quorvane::TabFields& f) { f.editor = u"old"_s; });
    // Encoded and written without the store's save, so the entry carries no owner.
    Platform::writeFileAtomically(sessions_.sessionURL(),
        QuorvaneSessionFile { std::nullopt, { *ContentView::sessionDocument(old) } }.encodeJSON());

    // Held by pointers so that the test can end a window and its store at a chosen moment.
    auto first = std::make_unique<QuorvaneSessionStore>(home_.path());
    auto second = std::make_unique<QuorvaneSessionStore>(home_.path());
    auto window
        = std::make_unique<ContentView>(InvocationPayload {}, ContentView::Finish {}, settings_, *first);
    ContentView& a = *window;
    EXPECT_EQ(editors(a.documents()), Texts { u"old"_s });
    // The other window starts on its own while the first runs.
    ContentView b({}, {}, settings_, *second);
    // The old tab already belongs to the first window, so this one starts with a blank tab instead
    // of showing the same tab twice.
    EXPECT_EQ(editors(b.documents()), Texts { QString() });
    QuorvaneTesting::rebuild(
        *b.documentWithID(b.documents()[0].id()), [&](Quorvane::TabFields& f) { f.editor = u"b"_s; });
    b.saveSessionState(false);
    EXPECT_EQ(storedEditors(), (Texts { u"old"_s, u"b"_s }));

    // A's closed tab stays closed, and B's saves keep A's newest tabs.
    QuorvaneTesting::rebuild(
        *a.documentWithID(a.documents()[0].id()), [&](Quorvane::TabFields& f) { f.editor = u"a1"_s; });
    QuorvaneTesting::rebuild(
        a.addDocument(QuorvaneDocumentState::blank()), [&](Quorvane::TabFields& f) { f.editor = u"a2"_s; });
    a.saveSessionState(false);
    // The saving window's tabs move behind those of the others: old and b become b, a1 and a2.
    // After a1 is closed and both windows have saved, the same rule gives a2 and then b. The text
    // old is gone because its tab was changed to a1.
    EXPECT_EQ(storedEditors(), (Texts { u"b"_s, u"a1"_s, u"a2"_s }));
    a.closeDocument(a.documents()[0].id());
    a.saveSessionState(true);
    b.saveSessionState(false);
    EXPECT_EQ(storedEditors(), (Texts { u"a2"_s, u"b"_s }));

    // A window that starts while B still runs gets only what ended with A.
    window.reset();
    first.reset();
    {
        QuorvaneSessionStore third(home_.path());
        EXPECT_EQ(editors(ContentView({}, {}, settings_, third).documents()), Texts { u"a2"_s });
        // B's last tab closed: B's entries go, the tab the third window took over stays.
        b.clearSessionAfterClosingLastTab(b.documents()[0]);
        EXPECT_EQ(storedEditors(), Texts { u"a2"_s });
    }
    second.reset();
    // The third window ended with its block, so its tab is free again and passes to this one.
    QuorvaneSessionStore fourth(home_.path());
    EXPECT_EQ(editors(ContentView({}, {}, settings_, fourth).documents()), Texts { u"a2"_s });
}

TEST_F(SessionStoreTest, ASaveRemovesTheTemporaryFilesOfInterruptedWrites)
{
    std::filesystem::create_directories(home_.path());
    // A leading dot, the name of the session or of its backup, and a last part of six letters and
    // digits.
    const std::vector<std::string> leftovers = { ".Session.json.Ab12Cd", ".Session.json.bak.x9Y8z7" };
    // Near misses that must survive: a last part of five letters, a temporary name that belongs to
    // another file, and one without the leading dot.
    const std::vector<std::string> others
        = { ".Session.json.notes", ".notes.txt.Ab12Cd", "Session.json.Ab12Cd" };
    for (const std::string& name : leftovers)
        QuorvaneTesting::writeFile(home_.path() / name, "part");
    for (const std::string& name : others)
        QuorvaneTesting::writeFile(home_.path() / name, "kept");
    ContentView view({}, {}, settings_, sessions_);
    view.saveSessionState(false);
    for (const std::string& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(home_.path() / name)) << name;
    for (const std::string& name : others)
        EXPECT_TRUE(std::filesystem::exists(home_.path() / name)) << name;
}

// The session is the program's own file: replaced whole by a new file or not written at all, never
// written in place (where a crash could tear it).
TEST_F(SessionStoreTest, TheSessionIsReplacedWholeOrNotWrittenAtAll)
{
    const TestSupport::TemporaryFolder elsewhere("quorvane-tmp");
    // Directs temporary files to a folder of the test's own, so that the check at the end can tell
    // whether anything was left there.
    const QuorvaneTesting::TemporaryFolderAt temporary(elsewhere.path());
    ContentView view({}, {}, settings_, sessions_);
    QuorvaneTesting::rebuild(*view.documentWithID(view.documents()[0].id()),
        [&](Quorvane::TabFields& f) { f.editor = u"first"_s; });
    view.saveSessionState(false);
    const std::string first = sessionText();

    // A second name of the file keeps the old content; the session's own name gets the new.
    const std::filesystem::path link = home_.path() / "linked.json";
    std::filesystem::create_hard_link(sessions_.sessionURL(), link);
    // Taken before the save, while both names still lead to the same file. A write in place would
    // change the content under both names and keep the inode; a replacement gives the session's
    // name a new inode and leaves the link with the old text.
    const std::uint64_t linkedInode = Platform::fileStamp(link)->inode;
    QuorvaneTesting::rebuild(*view.documentWithID(view.documents()[0].id()),
        [&](Quorvane::TabFields& f) { f.editor = u"second"_s; });
    view.saveSessionState(false);
    EXPECT_EQ(view.sessionSaveFailure, std::nullopt);
    EXPECT_NE(Platform::fileStamp(sessions_.sessionURL())->inode, linkedInode);
    EXPECT_EQ(Platform::readFileText(link), first);
    const std::string second = sessionText();
    EXPECT_EQ(
        QuorvaneSessionFile::decodeJSON(second).file->documents.at(0).editorPayload->text(), u"second"_s);

    // A folder that takes no new file: the last whole file stays, and the save says why.
    const std::uint64_t inode = Platform::fileStamp(sessions_.sessionURL())->inode;
    {
        const QuorvaneTesting::ClosedFolder closed(home_.path());
        // Checked first, because in a folder that still took files the save would succeed and the
        // failure checks would test nothing.
        ASSERT_TRUE(closed.closed());
        QuorvaneTesting::rebuild(*view.documentWithID(view.documents()[0].id()),
            [&](Quorvane::TabFields& f) { f.editor = u"third"_s; });
        view.saveSessionState(false);
    }
    ASSERT_TRUE(view.sessionSaveFailure);
    EXPECT_TRUE(view.sessionSaveFailure->startsWith(
        u"could not write "_s + QString::fromStdString(sessions_.sessionURL().string()) + u": "_s))
        << view.sessionSaveFailure->toStdString();
    EXPECT_EQ(sessionText(), second);
    // The same inode as before the attempt: the file was not rewritten with equal content but left
    // alone. The empty folder below shows that the save did not turn to the temporary folder
    // either.
    EXPECT_EQ(Platform::fileStamp(sessions_.sessionURL())->inode, inode);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// A session file torn part way (as one written in place could be) next to the whole copy that write
// left: the copy is the session. It is never removed before it has taken the file's place.
TEST_F(SessionStoreTest, ATornSessionGivesWayToTheCompleteCopyAWriteLeftBesideIt)
{
    const TestSupport::TemporaryFolder elsewhere("quorvane-tmp");
    const QuorvaneTesting::TemporaryFolderAt temporary(elsewhere.path());
    const QUuid otherID = QUuid::fromString(u"7f1c0e2a-3b4d-4e5f-8a9b-0c1d2e3f4a5b"_s);
    // Texts of one length, so that old and new line up much as an in-place write leaves them.
    const auto session = [&](const QString& a, const QString& b) {
        QuorvaneDocumentState one = QuorvaneDocumentState::blank();
        QuorvaneTesting::rebuild(one, [&](Quorvane::TabFields& f) {
            f.id = fixedID;
            f.editor = a;
        });
        QuorvaneDocumentState two = QuorvaneDocumentState::blank();
        QuorvaneTesting::rebuild(two, [&](Quorvane::TabFields& f) {
            f.id = otherID;
            f.editor = b;
        });
        return QuorvaneSessionFile {
            fixedID, { *ContentView::sessionDocument(one), *ContentView::sessionDocument(two) }
        }.encodeJSON();
    };
    const std::string old = session(u"old text, first tab"_s, u"old text, other tab"_s);
    const std::string written = session(u"new text, first tab"_s, u"new text, other tab"_s);
    // Inside the first stored text: its first bytes are new, the rest old, and its checksum new.
    const std::size_t cut = written.find("\"data\" : \"") + 12;
    const std::string torn = written.substr(0, cut) + old.substr(cut);
    // If the joined text happened to be readable, no copy would be needed and the cases below
    // would prove nothing.
    ASSERT_TRUE(QuorvaneSessionFile::decodeJSON(torn).damaged);

    struct Case {
        const char* name;
        std::filesystem::path copy;
        std::string copied;
        bool closedFolder;
        bool restored;
    };
    // The copy is accepted beside the session and in the temporary folder, but only when it can be
    // read as a whole. The last case takes away the possibility to put it in place, so the tabs
    // must come from the copy while both files stay as they are.
    const Case cases[] = {
        { "a whole copy beside", home_.path() / ".Session.json.Ab12Cd", written, false, true },
        { "a whole copy in the temporary folder", elsewhere.path() / ".Session.json.Ab12Cd", written, false,
            true },
        { "only a part of a copy beside", home_.path() / ".Session.json.Ab12Cd", written.substr(0, cut),
            false, false },
        { "a whole copy beside, in a folder that takes no new file", home_.path() / ".Session.json.Ab12Cd",
            written, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(sessions_.backupURL());
        QuorvaneTesting::writeFile(c.copy, c.copied);
        QuorvaneTesting::writeFile(sessions_.sessionURL(), torn);
        // Written before the file, as an in-place write does.
        std::filesystem::last_write_time(
            c.copy, std::filesystem::last_write_time(sessions_.sessionURL()) - std::chrono::seconds(1));
        std::vector<QString> editors;
        std::optional<QString> message;
        {
            // For the cases with an open folder the guard gets a path that does not exist and
            // closes nothing; the assertion below confirms both outcomes. The folder opens again
            // at the end of the block, before the files are inspected and removed.
            const QuorvaneTesting::ClosedFolder closed(
                c.closedFolder ? home_.path() : elsewhere.path() / "none");
            ASSERT_EQ(closed.closed(), c.closedFolder);
            QuorvaneSessionStore store(home_.path());
            const ContentView view({}, {}, settings_, store);
            // Texts and message are copied out, because the window and its store end with the
            // block.
            for (const QuorvaneDocumentState& tab : view.documents())
                editors.push_back(tab.editor());
            message = view.documents().at(0).lastError();
        }
        if (!c.restored) {
            // A partial copy is of no use and is removed, and the torn file stays in place for the
            // user or for a backup.
            EXPECT_FALSE(std::filesystem::exists(c.copy));
            EXPECT_EQ(sessionText(), torn);
            continue;
        }
        EXPECT_EQ(editors, (std::vector { u"new text, first tab"_s, u"new text, other tab"_s }));
        if (c.closedFolder) {
            EXPECT_EQ(message,
                u"The saved session was damaged; it was restored from the complete copy written beside it."_s);
            // The copy is the one complete session left, so it must still be there when it could
            // not take the file's place. The message then says nothing of a kept damaged file,
            // since no backup could be made.
            EXPECT_EQ(Platform::readFileText(c.copy), written);
            EXPECT_EQ(sessionText(), torn);
            std::filesystem::remove(c.copy);
            continue;
        }
        EXPECT_EQ(message,
            u"The saved session was damaged; it was restored from the complete copy written beside it. The damaged file was kept as Session.json.bak."_s);
        EXPECT_FALSE(std::filesystem::exists(c.copy));
        // The copy has become the session file, which is why its own name is gone, and the torn
        // text has moved to the backup.
        EXPECT_EQ(sessionText(), written);
        EXPECT_EQ(Platform::readFileText(sessions_.backupURL()), torn);
    }
}

TEST_F(SessionStoreTest, AFailedSaveSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* reason;
    };
    // The first case lets the folder exist but blocks the name of the file; the second blocks the
    // folder itself. The order does not matter, since each case ends by removing the home path,
    // whether it is a folder or a file by then.
    const Case cases[] = {
        { "Session.json is a folder", [&] { std::filesystem::create_directories(sessions_.sessionURL()); },
            "Is a directory" },
        { "the data folder is a file",
            [&] {
                std::filesystem::remove_all(home_.path());
                QuorvaneTesting::writeFile(home_.path(), "not a folder");
            },
            "could not create" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Built after the obstacle is in place, so the store meets it from the start as it would
        // in a real launch.
        QuorvaneSessionStore store(home_.path());
        ContentView view({}, {}, settings_, store);
        QuorvaneTesting::rebuild(*view.documentWithID(view.documents()[0].id()),
            [&](Quorvane::TabFields& f) { f.editor = u"typed"_s; });
        view.saveSessionState(false);
        ASSERT_TRUE(view.sessionSaveFailure);
        EXPECT_TRUE(view.sessionSaveFailure->contains(QString::fromLatin1(c.reason)))
            << view.sessionSaveFailure->toStdString();
        std::filesystem::remove_all(home_.path());
    }
}

TEST_F(SessionStoreTest, TheWindowSavesAShortWhileAfterAChangeAndSaysWhenThatFails)
{
    QuorvaneTesting::FakeSessionStore failing;
    // The fake reports this text for its saves until it is reset, so the failure needs no full
    // disk.
    failing.failure = u"No space left on device"_s;
    QuorvaneTesting::CancellingPrompter prompter;
    QuorvaneTesting::NoLauncher launcher;
    HeldRunner runner;
    DocumentWindowController controller({}, bus_, store_, failing, prompter, launcher);
    controller.probe().setBackgroundRunner(runner);
    // Nothing changed: nothing to save, nothing to ask at the end.
    EXPECT_FALSE(controller.probe().autosavePending());
    EXPECT_TRUE(controller.confirmClose());

    controller.setEditorText(u"typed"_s);
    EXPECT_TRUE(controller.probe().autosavePending());
    // Called directly so that the test does not have to wait for the delay after a change to run
    // out.
    controller.probe().saveSessionInBackground();
    // Written off the window's thread; the window hears how it went when it ends.
    EXPECT_EQ(controller.view().activeDocument().lastError(), std::nullopt);
    runner.finishAll();
    const std::optional<QString> shown = controller.view().activeDocument().lastError();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->startsWith(u"The session could not be saved: No space left on device."_s))
        << shown->toStdString();

    // At the end the window asks; Cancel keeps it, and Quit Anyway lets it go.
    EXPECT_FALSE(controller.confirmClose());
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(prompter.prompts[0].message, u"The session could not be saved."_s);
    EXPECT_EQ(prompter.prompts[0].confirmTitle, u"Quit Anyway"_s);
    prompter.answer = true;
    EXPECT_TRUE(controller.confirmClose());

    // Once a save succeeds again the line clears, the file holds the text and the end asks nothing.
    failing.failure.reset();
    controller.setEditorText(u"typed more"_s);
    controller.probe().saveSessionInBackground();
    // The write the last question left on the runner ends first; this one follows it.
    while (!runner.held.empty())
        runner.finishAll();
    EXPECT_EQ(controller.view().activeDocument().lastError(), std::nullopt);
    EXPECT_EQ(failing.reading.file->documents.at(0).editorPayload->text(), u"typed more"_s);
    EXPECT_TRUE(controller.confirmClose());
    // Still the two questions from the failed saves, so the last closing asked nothing.
    EXPECT_EQ(prompter.prompts.size(), 2u);
}
