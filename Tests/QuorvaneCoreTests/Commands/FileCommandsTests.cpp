/*
 * Drives the file commands of a document window through fakes: opening, reloading, saving, Save
 * As, reverting, converting to UTF-8, and the queue that holds opens until a window is ready. A
 * test writes real files into a temporary folder, posts a command on the bus or calls the
 * controller, and then reads the tab, the recorded questions, the settings and the disk. Reads of
 * large files go to a background runner, and tests that swap in a held one decide when the read
 * runs and when its result reaches the tab. That split lets them change the file, switch tabs or
 * close a tab in between. Order matters throughout: the runner has to be set before the open or
 * launch it should catch, and scripted answers before the question they answer.
 */
#include "Quorvane/Core/Commands/FileCommands.h"

#include "QtPrinting.h"
#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/LongTextPreparation.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Document/DiskVersion.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Shell/InvocationParser.h"
#include "Quorvane/Core/Shell/OpenRequestQueue.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"
#include "QuorvaneTestSupport.h"
#include "Window/WindowTestFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace WindowTesting;

namespace {

// Records a confirmation with its buttons, and a panel by its title.
QString transcript(const QuorvaneFakes::Prompt& prompt)
{
    using Kind = QuorvaneFakes::Prompt::Kind;
    // The parts are joined in a fixed order, so an expected string reads "message | detail |
    // confirm/cancel". An empty detail still keeps its separators, which is why the overwrite
    // question is expected as "... opened. |  | Overwrite/Cancel". The two panels give their title
    // alone, so the name proposed in a save panel does not show in these transcripts.
    switch (prompt.kind) {
    case Kind::confirm:
        return prompt.message + u" | "_s + prompt.informativeText + u" | "_s + prompt.confirmTitle + u"/"_s
            + prompt.cancelTitle;
    case Kind::saveLocation:
    case Kind::filesToOpen:
        return prompt.message;
    default:
        return {};
    }
}

// Binds the base class to the transcript function above, so that the window struct below can hold
// a prompter as a plain default-constructed member.
struct ScriptedPrompter : QuorvaneFakes::FakePrompter {
    ScriptedPrompter()
        : QuorvaneFakes::FakePrompter(transcript)
    {
    }
};

using NoLauncher = QuorvaneFakes::FakeProcessLauncher;
using QuorvaneFakes::HeldRunner;

// A window of a plain launch, with a temporary folder for its files.
struct OpenWindow {
    // The payload is moved on into the controller, while the fakes are the members declared below.
    // With the default payload the window starts with one blank tab, which the tab counts in the
    // tests include.
    explicit OpenWindow(InvocationPayload payload = {})
        : controller(std::move(payload), bus, settings, sessions, prompter, launcher)
    {
    }

    // Asks the controller anew on every call, so the result follows whichever tab is active at
    // that moment. A test that compares across an open or a tab switch keeps the tab's id or a
    // copy of its state instead.
    const QuorvaneDocumentState& tab() const { return controller.view().activeDocument(); }
    const std::vector<QuorvaneDocumentState>& tabs() const { return controller.view().documents(); }

    // Writes the content first and then gives the URL. Calling it again with the same name
    // replaces the file, and an argument list that calls it for several names has all the files on
    // disk before the command runs.
    QUrl file(const std::string& name, std::string_view content) const
    {
        QuorvaneTesting::writeFile(home.path() / name, content);
        return url(name);
    }
    // Builds the URL without touching the disk, so it also serves for missing files and for save
    // targets that do not exist yet.
    QUrl url(const std::string& name) const
    {
        return QUrl::fromLocalFile(QString::fromStdString((home.path() / name).string()));
    }
    // A file of `size` bytes that takes no room on disk.
    QUrl sparseFile(const std::string& name, qint64 size) const
    {
        // Resizing an empty file extends it without writing its content, which keeps the tests on
        // sizes above 256 MiB quick. The file object closes as the function returns, before the
        // caller opens the path.
        QFile file(url(name).toLocalFile());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        return url(name);
    }
    void open(const QUrl& file, QVariantMap userInfo = {})
    {
        // Goes through the bus and not straight to the controller, so the command's routing and
        // its options map are tested too. Callers look at the tab right after this returns and so
        // rely on the command being handled during the post.
        bus.post(QuorvaneMenuAction::openFile, file, userInfo);
    }

    // Members are built in this order and destroyed in reverse. The controller takes the bus, the
    // stores, the prompter and the launcher in its constructor, so it has to stay last: it is then
    // built after them and gone before them. The folder comes first and so outlives everything
    // that may still refer to its files.
    QuorvaneTesting::IsolatedHome home;
    CommandBus bus;
    QuorvaneTesting::FakeSettingsStore settings;
    QuorvaneTesting::FakeSessionStore sessions;
    ScriptedPrompter prompter;
    NoLauncher launcher;
    DocumentWindowController controller;
};

// The length is given because the text holds NUL bytes: built from the literal alone the string
// would end at the first of them, after 8 of its 16 bytes.
const std::string pngHead("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// Takes a view with its own length, so a std::string with NUL bytes inside is converted whole.
std::vector<std::uint8_t> bytes(std::string_view text)
{
    return QuorvaneTesting::bytesOf(text);
}

} // namespace

// Opens all the cases in one window, one after the other, so each also runs with the earlier tabs
// still open. Bytes that do not read as text give a hex tab, a known format gives a format-engine
// tab, and the rest becomes text. A mode in the options can force the hex view on readable text,
// but cannot turn undecodable bytes into text.
TEST(OpenFiles, OpenCommandShowsEachFileAsTextBytesOrAFormatEngineFile)
{
    // The name is both the file's name and the label of a failure. The mode is not compared for
    // format-engine files, since the loop moves on before that check.
    struct Case {
        const char* name;
        std::string content;
        QVariantMap userInfo;
        bool hex;
        bool korvid;
        AppMode mode;
    };
    // Written in capitals on purpose: other tests ask for "hex" in small letters, and both have to
    // be understood.
    const QVariantMap hex { { u"mode"_s, u"HEX"_s } };
    const QVariantMap json { { u"mode"_s, u"json"_s } };
    // Three rows show how the pieces combine. For blob2.bin the asked mode json is kept although
    // the tab shows bytes. For text.txt the hex wish decides the view and the mode stays plain.
    // For unknown.mode a word that names no mode gives automatic, not the plain that notes.weird
    // gets from detection.
    const Case cases[] = {
        // Any extension that is not a format's opens as text, after the engine's detection.
        { "notes.weird", "plain words", {}, false, false, AppMode::plain },
        { "data.json", "{\"a\": 1}", {}, false, false, AppMode::json },
        { "blob.bin", "\x01\x02 not known", {}, true, false, AppMode::plain },
        { "blob2.bin", "\x01\x02 not known", json, true, false, AppMode::json },
        { "text.txt", "hello", hex, true, false, AppMode::plain },
        { "image.png", pngHead, {}, true, true, AppMode::plain },
        { "image2.png", pngHead, hex, true, true, AppMode::plain },
        { "unknown.mode", "x", { { u"mode"_s, u"nonsense"_s } }, false, false, AppMode::automatic },
    };
    OpenWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.open(window.file(c.name, c.content), c.userInfo);
        // Fetched again in each round, since the open has just made another tab the active one.
        const QuorvaneDocumentState& tab = window.tab();
        EXPECT_EQ(tab.currentFileURL(), window.url(c.name));
        EXPECT_EQ(tab.hexViewEnabled(), c.hex);
        EXPECT_EQ(tab.isKorvidFile(), c.korvid);
        EXPECT_FALSE(tab.isDirty());
        EXPECT_FALSE(tab.lastError());
        if (c.korvid) {
            // The format is recorded twice: as detected, and as an override that is set here
            // because the extension names the format as well. A file recognised by its bytes alone
            // has no override, as the test with picture.unknown shows.
            EXPECT_EQ(tab.korvidDetectedFormat(), u"png"_s);
            EXPECT_EQ(tab.korvidSpecOverride(), u"png"_s);
            EXPECT_EQ(tab.binary(), bytes(c.content));
            continue;
        }
        EXPECT_EQ(tab.mode(), c.mode);
        if (c.hex) {
            EXPECT_EQ(tab.binary(), bytes(c.content));
            // In the hex view the bytes are the baseline for later comparison, and the raw bytes
            // of a source text are absent. A text tab is the reverse: it keeps the raw bytes
            // beside the decoded text.
            EXPECT_EQ(tab.originalDocument(), QuorvaneDocument::binary(bytes(c.content)));
            EXPECT_FALSE(tab.sourceTextRawBytes());
        } else {
            EXPECT_EQ(tab.editor(), QString::fromStdString(c.content));
            EXPECT_EQ(tab.sourceTextRawBytes(), bytes(c.content));
        }
    }
    // One tab per file, after the launch's blank tab; nothing was asked.
    EXPECT_EQ(window.tabs().size(), std::size(cases) + 1);
    EXPECT_TRUE(window.prompter.asked.empty());
    // The newest open stands at the front of the recent list. Both settings hold local paths, not
    // URLs.
    EXPECT_EQ(window.settings.values.value(u"QuorvaneRecentFiles"_s).toStringList().front(),
        window.url("unknown.mode").toLocalFile());
    EXPECT_EQ(window.settings.values.value(u"QuorvaneLastOpenedFilePath"_s),
        window.url("unknown.mode").toLocalFile());
    EXPECT_EQ(window.controller.title(), u"unknown.mode"_s);
}

// The second open has to find the existing tab through a differently spelled path. It then takes
// over the new fragment, but not the hex wish, because the file is not opened anew.
TEST(OpenFiles, AFileAlreadyShownIsSelectedNotReadAgain)
{
    OpenWindow window;
    const QUrl notes = window.file("notes.md", "# One");
    window.open(notes, { { u"fragment"_s, u"first"_s } });
    const QUuid notesTab = window.tab().id();
    EXPECT_EQ(window.tab().initialFragment(), u"first"_s);
    window.controller.tabs().newDocument();
    // Changes the disk behind the tab's back: a second read would show "# Two", so the "# One"
    // expected below proves that there was none.
    QuorvaneTesting::writeFile(window.home.path() / "notes.md", "# Two");

    // Another spelling of the same path, a new fragment, and a wish for the hex view.
    const QUrl sameFile
        = QUrl::fromLocalFile(QString::fromStdString(window.home.path().string()) + u"/./sub/../notes.md"_s);
    // The folder "sub" is never created, so the two spellings have to be matched without it
    // existing on disk.
    window.open(sameFile, { { u"mode"_s, u"hex"_s }, { u"fragment"_s, u"second"_s } });
    EXPECT_EQ(window.tab().id(), notesTab);
    EXPECT_EQ(window.tab().editor(), u"# One"_s);
    EXPECT_EQ(window.tab().initialFragment(), u"second"_s);
    EXPECT_FALSE(window.tab().hexViewEnabled());
    // The three are the launch's blank tab, the notes tab and the blank one added in between. The
    // second open added none.
    EXPECT_EQ(window.tabs().size(), 3u);
}

TEST(OpenFiles, PanelOpensEveryChosenFileInOrderAndNeverReusesAnEmptyTab)
{
    OpenWindow window;
    window.prompter.chosen
        = { window.file("a.txt", "A"), window.file("b.txt", "B"), window.file("c.txt", "C") };
    // Makes sure the blank launch tab really is empty and so could have been reused. The four tabs
    // expected next are this one, still without a file, and one for each of the three chosen
    // files.
    ASSERT_TRUE(window.tab().editor().isEmpty());
    window.controller.files().handleOpenFileCommand();
    ASSERT_EQ(window.tabs().size(), 4u);
    EXPECT_EQ(window.tabs()[0].currentFileURL(), std::nullopt);
    for (std::size_t index = 0; index < 3; ++index)
        EXPECT_EQ(window.tabs()[index + 1].currentFileURL(), window.prompter.chosen[index]);
    EXPECT_EQ(window.controller.title(), u"c.txt"_s);
    EXPECT_EQ(window.prompter.asked, std::vector<QString> { u"Open File"_s });

    // The menu's open command without a file asks too; a cancelled panel opens nothing.
    window.prompter.chosen.clear();
    // With no file in the post the command falls back to the panel, so the count of questions
    // rises to 2 while the tabs stay at 4.
    window.bus.post(QuorvaneMenuAction::openFile);
    EXPECT_EQ(window.prompter.asked.size(), 2u);
    EXPECT_EQ(window.tabs().size(), 4u);
}

TEST(OpenFiles, UndecodableTextAsksToOpenInHex)
{
    OpenWindow window;
    // The first two of these 13 bytes would be taken as a UTF-16 byte-order mark, so the tests
    // below cut them off. What is left starts with a byte that cannot begin UTF-8 and is 11 bytes
    // long, an odd number that cannot be UTF-16 either.
    const std::string invalid("\xFF\xFE\xFD\x80 not text", 13);
    const QUrl file = window.file("x.txt", invalid.substr(2));
    // No answer is scripted, which the prompter treats as Cancel. The tab then has the error and
    // no file, so a later save cannot write over the file that was not shown.
    window.open(file);
    ASSERT_EQ(window.prompter.asked.size(), 1u);
    EXPECT_EQ(window.prompter.asked[0],
        u"File isn't valid UTF-8/UTF-16 text. | Open x.txt in Hex mode instead? | Open in Hex/Cancel"_s);
    EXPECT_EQ(window.tab().lastError(), u"Could not read x.txt: Unsupported text encoding"_s);
    EXPECT_FALSE(window.tab().currentFileURL());

    // One answer serves one question. It is used up by y.txt, so the question about missing.txt
    // further down is cancelled again.
    window.prompter.answers = { true };
    window.open(window.file("y.txt", invalid.substr(2)));
    EXPECT_TRUE(window.tab().hexViewEnabled());
    EXPECT_EQ(window.tab().binary(), bytes(invalid.substr(2)));
    EXPECT_EQ(window.tab().mode(), AppMode::plain);

    // A file that cannot be read asks the same, and Cancel says why.
    window.open(window.url("missing.txt"));
    EXPECT_EQ(window.tab().lastError(), u"Could not read missing.txt: No such file or directory"_s);
}

// A FIFO without a writer would hold the window's thread for good, and /dev/zero never ends: every
// road that reads a file refuses them unread, and asks nothing.
TEST(OpenFiles, FifosAndDevicesAreRefusedUnreadOnEveryRoad)
{
    OpenWindow window;
    const std::filesystem::path fifo = window.home.path() / "pipe.txt";
    // The FIFO gets normal owner permissions, so it is its kind that has the open refused and not
    // a lack of rights.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const QUrl pipe = window.url("pipe.txt");
    const QString isFifo = u"Could not read pipe.txt: Not a regular file but a named pipe (FIFO)"_s;
    // Each row holds a closure that runs later, inside the loop. They capture the window and the
    // pipe's URL by reference, which is fine while both live in this same function.
    const struct {
        const char* road;
        std::function<void()> open;
        QString error;
    } cases[] = {
        { "open", [&] { window.open(pipe); }, isFifo },
        { "open in hex",
            [&] {
                window.open(pipe, { { u"mode"_s, u"hex"_s } });
            },
            isFifo },
        { "open as text", [&] { window.controller.files().openText(pipe, std::nullopt); }, isFifo },
        { "open as bytes", [&] { window.controller.files().openBinary(pipe, std::nullopt); }, isFifo },
        { "a device", [&] { window.open(QUrl::fromLocalFile(u"/dev/zero"_s)); },
            u"Could not read zero: Not a regular file but a device"_s },
        { "another device",
            [&] {
                window.open(QUrl::fromLocalFile(u"/dev/urandom"_s), { { u"mode"_s, u"hex"_s } });
            },
            u"Could not read urandom: Not a regular file but a device"_s },
    };
    for (const auto& [road, open, error] : cases) {
        SCOPED_TRACE(road);
        open();
        // The message gives the file's own name without its folder, so /dev/zero appears as
        // "zero". Tab and bytes have to stay empty as well, since a partial read would also be a
        // read.
        EXPECT_EQ(window.tab().lastError(), error);
        EXPECT_FALSE(window.tab().currentFileURL());
        EXPECT_TRUE(window.tab().binary().empty());
    }
    // The offer to open in hex, made for a file that cannot be decoded or is missing, is left out
    // here: reading the bytes would block or run on just the same.
    EXPECT_TRUE(window.prompter.asked.empty());

    // A file put in place of a tab's file: its reload says why, and a save asks before it writes.
    const QUrl notes = window.file("notes.txt", "");
    // The file is opened while it is still a regular one, so the tab has a version on disk to
    // compare with. Only then is it swapped for a FIFO of the same name.
    window.open(notes);
    window.controller.setEditorText(u"typed"_s);
    std::filesystem::remove(window.home.path() / "notes.txt");
    ASSERT_EQ(::mkfifo((window.home.path() / "notes.txt").c_str(), 0600), 0);
    window.controller.files().save();
    // The FIFO counts as a change on disk, so the save stops at the question. With no answer
    // scripted that means Cancel: nothing is written to the pipe, which could block without a
    // reader, and the typed text stays unsaved.
    EXPECT_EQ(window.prompter.asked,
        std::vector<QString> { u"notes.txt changed on disk since it was opened. |  | Overwrite/Cancel"_s });
    EXPECT_TRUE(window.tab().isDirty());
    // This answer is for the reload's question about unsaved changes. Without it the reload would
    // end there and never reach the refusal that is being tested.
    window.prompter.answers = { true };
    window.controller.files().reloadCurrentFileFromDisk();
    EXPECT_EQ(
        window.tab().lastError(), u"Could not read notes.txt: Not a regular file but a named pipe (FIFO)"_s);
}

// The launch file turned into a FIFO between the launch and the window's read of it.
TEST(OpenFiles, ALaunchFileReadInTheBackgroundThatIsNoLongerAFileIsNotWaitedOn)
{
    // A folder of its own is needed because the payload has to name the file before the window,
    // with its own folder, is built.
    const QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path fifo = home.path() / "big.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    InvocationPayload payload;
    payload.invocationSource = InvocationSource::file;
    payload.sourceFileURL = QUrl::fromLocalFile(QString::fromStdString(fifo.string()));
    payload.deferSourceFileLoad = true;
    OpenWindow window(payload);
    HeldRunner runner;
    // Set before the window appears, since appearing is what starts the deferred read. Finishing
    // the appearance by hand then runs the second half without waiting for the event loop.
    window.controller.probe().setBackgroundRunner(runner);
    window.controller.appear();
    window.controller.probe().finishAppearance();
    // Exactly one read is waiting. Finishing it must return although the FIFO has no writer, and
    // the tab must leave its loading state with an error and no file.
    ASSERT_EQ(runner.held.size(), 1u);
    runner.finishAll();
    EXPECT_FALSE(window.tab().sourceFileLoading());
    EXPECT_EQ(window.tab().lastError(), u"Could not read big.txt."_s);
    EXPECT_FALSE(window.tab().currentFileURL());
}

// The preference is looked at for each open: it hides the source for readme.md, and plain.txt and
// image.png opened later in the same window are not affected by it or by the tab before them.
TEST(OpenFiles, HiddenSourcePreferenceAppliesToOpenedMarkdownButNotToFormatEngineFiles)
{
    OpenWindow window;
    window.settings.values.insert(u"QuorvaneHideRawOnOpenMarkdown"_s, true);
    window.open(window.file("readme.md", "# Hi"));
    EXPECT_TRUE(window.tab().hideRaw());
    window.open(window.file("plain.txt", "hi"));
    EXPECT_FALSE(window.tab().hideRaw());
    window.open(window.file("image.png", pngHead));
    EXPECT_FALSE(window.tab().hideRaw());
}

TEST(OpenFiles, LargeBinaryFilesAskOnceAndTooLargeOnesAreRefusedUnread)
{
    OpenWindow window;
    // Files this large are read on a worker; the question comes once they are.
    HeldRunner runner;
    window.controller.probe().setBackgroundRunner(runner);
    // At the question's threshold nothing is asked.
    window.open(window.sparseFile("edge.bin", FileCommands::largeBinarySize));
    runner.finishAll();
    EXPECT_TRUE(window.prompter.asked.empty());
    EXPECT_EQ(std::ssize(window.tab().binary()), FileCommands::largeBinarySize);

    // One byte more asks; Cancel leaves the new tab empty and its format-engine state cleared.
    const QUrl large = window.sparseFile("large.bin", FileCommands::largeBinarySize + 1);
    window.open(large);
    EXPECT_TRUE(window.prompter.asked.empty());
    // The question comes with the end of the read and not with the open, which is why the list of
    // questions is checked both before and after this call.
    runner.finishAll();
    ASSERT_EQ(window.prompter.asked.size(), 1u);
    // The size is shown in whole MiB, so the one byte over the threshold is not visible in the
    // text.
    EXPECT_EQ(window.prompter.asked[0],
        u"Large binary file | large.bin is 32 MiB. Editing may be slow. Open anyway? | Open/Cancel"_s);
    EXPECT_TRUE(window.tab().binary().empty());
    EXPECT_FALSE(window.tab().currentFileURL());
    EXPECT_FALSE(window.tab().isKorvidFile());
    EXPECT_EQ(window.tab().korvidWorkGeneration(), 1);

    // Open in that tab, then reading it again there asks no more.
    window.prompter.answers = { true };
    // This call reads into the shown tab before it returns: the bytes are checked next without
    // finishing any held job.
    window.controller.files().openBinary(large, std::nullopt);
    EXPECT_EQ(std::ssize(window.tab().binary()), FileCommands::largeBinarySize + 1);
    // The consent is kept on the tab, and the reload below looks at it. The two questions in total
    // are the cancelled one from the open and the accepted one from here.
    EXPECT_TRUE(window.tab().largeBinaryAccepted());
    window.controller.files().reloadCurrentFileAsBinary();
    EXPECT_EQ(window.prompter.asked.size(), 2u);
    EXPECT_EQ(window.tab().currentFileURL(), large);

    // Above 256 MiB nothing is read, whether the file would show as bytes or as text.
    const QString refusal
        = u"Refusing to open %1 \u2014 256 MiB exceeds Quorvane's 256 MiB binary limit. Use a dedicated hex editor."_s;
    for (const char* name : { "huge.bin", "huge.txt" }) {
        SCOPED_TRACE(name);
        // One byte above the limit. The message rounds to whole MiB, so the size and the limit
        // both print as 256. No job is finished in this loop, and the error is there all the same:
        // the size is judged before any read is handed out.
        window.open(window.sparseFile(name, binaryRefusalSize + 1));
        EXPECT_EQ(window.tab().lastError(), refusal.arg(QString::fromUtf8(name)));
        EXPECT_TRUE(window.tab().binary().empty());
        EXPECT_FALSE(window.tab().currentFileURL());
    }
    // The direct text road has the same limit, and like the two opens above it refuses without a
    // question: the count stays at 2.
    window.controller.files().openText(window.url("huge.txt"), std::nullopt);
    EXPECT_EQ(window.tab().lastError(), refusal.arg(u"huge.txt"_s));
    EXPECT_EQ(window.prompter.asked.size(), 2u);
}

// Runs one file through every kind of reload. A clean tab is read again without a question, an
// edited one asks first, and Cancel keeps the edits. The tab's own choices, its mode and its
// hidden source, outlive the new content.
TEST(OpenFiles, ReloadAsksOnlyForUnsavedChangesAndKeepsTheTabsModeAndHiddenSource)
{
    OpenWindow window;
    const QUrl notes = window.file("notes.md", "# One");
    window.open(notes);
    ASSERT_EQ(window.tab().mode(), AppMode::markdown);
    window.controller.editing().toggleHideRaw();
    ASSERT_TRUE(window.tab().hideRaw());
    // Sets the preference against the tab's own state. If the reload went by the preference for
    // newly opened files, the source would show again and the check for the hidden source below
    // would fail.
    window.settings.values.insert(u"QuorvaneHideRawOnOpenMarkdown"_s, false);

    QuorvaneTesting::writeFile(window.home.path() / "notes.md", "# Two");
    window.bus.post(QuorvaneMenuAction::reloadFile);
    EXPECT_TRUE(window.prompter.asked.empty());
    EXPECT_EQ(window.tab().editor(), u"# Two"_s);
    EXPECT_EQ(window.tab().mode(), AppMode::markdown);
    EXPECT_TRUE(window.tab().hideRaw());
    EXPECT_FALSE(window.tab().isDirty());

    window.controller.setEditorText(u"# Edited"_s);
    QuorvaneTesting::writeFile(window.home.path() / "notes.md", "# Three");
    window.controller.files().reloadCurrentFileFromDisk();
    ASSERT_EQ(window.prompter.asked.size(), 1u);
    EXPECT_EQ(window.prompter.asked[0],
        u"Discard unsaved changes? | Reloading re-reads notes.md from disk and replaces current unsaved edits. | Reload/Cancel"_s);
    // The file on disk already says "# Three", so seeing "# Edited" shows that Cancel came before
    // anything was replaced.
    EXPECT_EQ(window.tab().editor(), u"# Edited"_s);
    EXPECT_TRUE(window.tab().isDirty());
    window.prompter.answers = { true };
    window.controller.files().reloadCurrentFileFromDisk();
    EXPECT_EQ(window.tab().editor(), u"# Three"_s);
    EXPECT_FALSE(window.tab().isDirty());

    // As bytes, with the mode the name gives.
    window.controller.setEditorText(u"# Edited"_s);
    window.prompter.answers = { true };
    window.bus.post(QuorvaneMenuAction::reloadAsBinary);
    // The wording differs from that of the plain reload, which proves that the command reached the
    // binary road.
    EXPECT_EQ(window.prompter.asked.back(),
        u"Discard unsaved changes? | Reloading as binary re-reads notes.md from disk and replaces current unsaved edits. | Reload/Cancel"_s);
    EXPECT_TRUE(window.tab().hexViewEnabled());
    EXPECT_EQ(window.tab().binary(), bytes("# Three"));
    EXPECT_EQ(window.tab().mode(), AppMode::markdown);
    EXPECT_FALSE(window.tab().isDirty());

    // A hex tab reloads as bytes again.
    QuorvaneTesting::writeFile(window.home.path() / "notes.md", "# Four");
    window.controller.files().reloadCurrentFileFromDisk();
    EXPECT_EQ(window.tab().binary(), bytes("# Four"));
    // Three questions in all: the cancelled reload, the accepted one and the accepted reload as
    // binary. The last reload, of a clean hex tab, adds none.
    EXPECT_EQ(window.prompter.asked.size(), 3u);
}

// The file is deleted under an open format-engine tab. A failed reload may set the error, but it
// has to leave the bytes that the tab already holds, as they may be the last copy.
TEST(OpenFiles, ReloadOfAFormatEngineFileThatCannotBeReadSaysWhy)
{
    OpenWindow window;
    const QUrl image = window.file("image.png", pngHead);
    window.open(image);
    ASSERT_TRUE(window.tab().isKorvidFile());
    std::filesystem::remove(window.home.path() / "image.png");
    window.controller.files().reloadCurrentFileFromDisk();
    EXPECT_EQ(window.tab().lastError(), u"Could not read image.png: No such file or directory"_s);
    EXPECT_EQ(window.tab().binary(), bytes(pngHead));
}

TEST(OpenFiles, AReloadFromDiskIsOneEdit)
{
    HeldRunner runner;
    OpenWindow window;
    window.controller.probe().setBackgroundRunner(runner);
    // Rewrites the file, reloads it and returns how many change cycles the reload alone caused.
    // The write comes before the counter is read, so the difference covers nothing but the reload.
    const auto reloadedWith = [&](const std::string& name, std::string_view content) {
        QuorvaneTesting::writeFile(window.home.path() / name, content);
        const int before = window.controller.probe().changeCycleCount();
        window.controller.files().reloadCurrentFileFromDisk();
        return window.controller.probe().changeCycleCount() - before;
    };

    // Text, with a raw pane the tab keeps against the file's own default.
    window.open(window.file("notes.md", "# One"));
    // Creates a difference between the tab's state and the file's default, so the reload has both
    // new text and a kept pane to apply. Done as two separate edits that would count 2 and not 1.
    window.controller.editing().toggleHideRaw();
    window.settings.values.insert(u"QuorvaneHideRawOnOpenMarkdown"_s, false);
    EXPECT_EQ(reloadedWith("notes.md", "# Two"), 1);
    EXPECT_EQ(window.tab().editor(), u"# Two"_s);
    EXPECT_TRUE(window.tab().hideRaw());

    // Bytes in the hex view.
    window.controller.hex().enterHexView();
    EXPECT_EQ(reloadedWith("notes.md", "# Three"), 1);
    EXPECT_EQ(window.tab().binary(), bytes("# Three"));

    // A format-engine file: its rendering comes back later, as an edit of its own.
    window.open(window.file("image.png", pngHead));
    ASSERT_TRUE(window.tab().isKorvidFile());
    // Runs the engine work left over from the open. Left waiting, it would arrive in the last step
    // and be counted there as if it belonged to the reload.
    runner.finishAll();
    EXPECT_EQ(reloadedWith("image.png", pngHead), 1);
    // Counted separately from here: the reload itself was one cycle, and the rendering that it
    // queued is expected to add exactly one more when it lands.
    const int before = window.controller.probe().changeCycleCount();
    runner.finishAll();
    EXPECT_EQ(window.controller.probe().changeCycleCount(), before + 1);
}

namespace {

// A launch with a file that is read after the window appears.
InvocationPayload deferredLaunch(const std::filesystem::path& path)
{
    InvocationPayload payload;
    payload.invocationSource = InvocationSource::file;
    payload.sourceFileURL = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    payload.deferSourceFileLoad = true;
    return payload;
}

} // namespace

TEST(OpenFiles, ReloadWaitsWhileTheLaunchFileIsRead)
{
    const QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "big.txt";
    QuorvaneTesting::writeFile(path, "launch text");
    OpenWindow window(deferredLaunch(path));
    HeldRunner runner;
    window.controller.probe().setBackgroundRunner(runner);
    window.controller.appear();
    window.controller.probe().finishAppearance();
    ASSERT_TRUE(window.tab().sourceFileLoading());
    // Both reloads are ignored while the first read is out. The second would otherwise switch the
    // tab to bytes, and the launch text would then arrive in a hex tab.
    window.controller.files().reloadCurrentFileFromDisk();
    window.controller.files().reloadCurrentFileAsBinary();
    EXPECT_FALSE(window.tab().hexViewEnabled());
    EXPECT_TRUE(window.tab().binary().empty());
    EXPECT_TRUE(window.prompter.asked.empty());
}

// Splits the background read into its two halves. After the first half the content exists but the
// tab is still loading, so a save or a paste back has to do nothing. After the second the text is
// there, and saving it shows that every line break came through unchanged.
TEST(OpenFiles, ALaunchFileReadInTheBackgroundArrivesExactWithItsKindAndIsGuardedUntilThen)
{
    const struct Case {
        const char* name;
        // In the first row the literal is broken into pieces because a hex escape takes in every
        // hex digit that follows it: the letters d, e and f directly after an escape would become
        // part of it.
        std::string content;
        QString text;
        AppMode shownAs;
    } cases[] = {
        { "every kind of break",
            "a\r\nb\rc\xE2\x80\xA8"
            "d\xC2\xA0"
            "e\xE2\x80\xA9"
            "f\n",
            u"a\r\nb\rc\u2028d\u00A0e\u2029f\n"_s, AppMode::plain },
        { "JSON", "{\r\n  \"a\": [1, 2]\r\n}\n", u"{\r\n  \"a\": [1, 2]\r\n}\n"_s, AppMode::json },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuorvaneTesting::IsolatedHome home;
        const std::filesystem::path path = home.path() / "big.txt";
        QuorvaneTesting::writeFile(path, c.content);
        OpenWindow window(deferredLaunch(path));
        HeldRunner runner;
        window.controller.probe().setBackgroundRunner(runner);
        window.controller.appear();
        window.controller.probe().finishAppearance();
        ASSERT_EQ(runner.held.size(), 1u);
        // A held job is a pair: the first part does the reading, the second hands the result to
        // the tab. Taking them apart lets the test stop in between.
        auto [work, done] = std::move(runner.held.front());
        // Read and decoded, but not yet in the tab: nothing may be saved or handed back.
        work();
        ASSERT_TRUE(window.tab().sourceFileLoading());
        window.controller.files().save();
        window.controller.pasteBack();
        // The tab's text is still empty at this point, so a save that went through would have
        // emptied the file.
        EXPECT_EQ(Platform::readFileText(path), c.content);
        EXPECT_TRUE(window.prompter.asked.empty());
        EXPECT_FALSE(window.controller.probe().result());

        done();
        EXPECT_FALSE(window.tab().sourceFileLoading());
        EXPECT_EQ(window.tab().editor(), c.text);
        // The chosen mode stays automatic, and just the effective mode follows what was detected.
        // For the second row that means automatic beside json.
        EXPECT_EQ(window.tab().mode(), AppMode::automatic);
        EXPECT_EQ(window.controller.view().effectiveMode(), c.shownAs);
        EXPECT_FALSE(window.controller.view().activeDocument().differsFromOriginal());
        // Adds one character and saves. The file must equal the original bytes plus "x", so a
        // break normalised on the way in or out would show, for example \r\n turned into \n.
        window.controller.setEditorText(c.text + u"x"_s);
        window.controller.files().save();
        EXPECT_EQ(Platform::readFileText(path), c.content + "x");
    }
}

// Reading, decoding and sizing up a file of this size would hold the window's keys: a forwarded
// open and the panel's read it on a worker, as the launch reads its own.
TEST(OpenFiles, ALargeFileIsReadOnAWorkerWhileItsTabShowsItLoading)
{
    OpenWindow window;
    HeldRunner runner;
    window.controller.probe().setBackgroundRunner(runner);
    // The wrapping makes the text 12 bytes longer than the size from which a window reads on a
    // worker. Other tests use exactly that size and also get a worker, so the limit is inclusive.
    const std::string json = "{\"text\": \"" + std::string(InvocationParser::windowFirstSize, 'x') + "\"}";
    // An auto tab: the kind is detected in the text.
    const QUrl big = window.file("big", json);
    window.open(big, { { u"mode"_s, u"auto"_s } });
    ASSERT_EQ(runner.held.size(), 1u);
    ASSERT_EQ(window.tabs().size(), 2u);
    EXPECT_TRUE(window.tab().sourceFileLoading());
    EXPECT_TRUE(window.tab().editor().isEmpty());
    // The tab has its file's URL from the start and not when the read ends. The title and the
    // search for an already open file both work with it during the load.
    EXPECT_EQ(window.tab().currentFileURL(), big);
    EXPECT_EQ(window.controller.title(), u"big"_s);
    // Nothing of the file is in the tab yet: a save writes nothing over it.
    window.controller.files().save();
    // The whole file has to be intact: the tab shows an empty editor under this file's name, and
    // writing that would destroy the content.
    EXPECT_EQ(Platform::readFileText(window.home.path() / "big"), json);
    // Another open of the file while it loads shows its tab, and reads nothing more.
    window.controller.tabs().newDocument();
    window.open(big);
    EXPECT_EQ(window.tabs().size(), 3u);
    EXPECT_EQ(window.tab().id(), window.tabs()[1].id());
    // Still the one read from the first open, although the second open selected the tab.
    EXPECT_EQ(runner.held.size(), 1u);

    // The job is moved out and the list cleared, so that the list then holds nothing but work
    // queued after this point.
    auto [work, done] = std::move(runner.held.front());
    runner.held.clear();
    work();
    EXPECT_TRUE(window.tab().sourceFileLoading());
    done();
    EXPECT_FALSE(window.tab().sourceFileLoading());
    EXPECT_EQ(window.tab().editor(), QString::fromStdString(json));
    // The raw bytes arrive along with the text, just as for a small file, so the tab has the same
    // baseline whichever way it was read.
    EXPECT_EQ(window.tab().sourceTextRawBytes(), bytes(json));
    EXPECT_EQ(window.tab().mode(), AppMode::automatic);
    EXPECT_EQ(window.controller.view().effectiveMode(), AppMode::json);
    EXPECT_FALSE(window.tab().isDirty());
    EXPECT_FALSE(window.tab().lastError());
    EXPECT_EQ(
        window.settings.values.value(u"QuorvaneRecentFiles"_s).toStringList().front(), big.toLocalFile());
    EXPECT_TRUE(window.prompter.asked.empty());
    // A small edit and a save at the end show that the guard against saving is lifted once the
    // text is in.
    window.controller.setEditorText(window.tab().editor() + u"\n"_s);
    window.controller.files().save();
    EXPECT_EQ(Platform::readFileText(window.home.path() / "big"), json + "\n");
}

TEST(OpenFiles, LargeFilesOpenedTogetherArriveInTheirOwnTabsAndAClosedTabDropsItsRead)
{
    OpenWindow window;
    HeldRunner runner;
    window.controller.probe().setBackgroundRunner(runner);
    const std::string a(InvocationParser::windowFirstSize, 'a');
    const std::string c(InvocationParser::windowFirstSize, 'c');
    const std::string d(InvocationParser::windowFirstSize, '\x01');
    // The panel's list mixes three large files with one small one. Just the large ones become held
    // jobs, so jobs 0, 1 and 2 belong to a.txt, c.txt and d.bin, while the tabs 1 to 4 follow the
    // panel's order.
    window.prompter.chosen = { window.file("a.txt", a), window.file("b.txt", "small b"),
        window.file("c.txt", c), window.file("d.bin", d) };
    window.controller.files().handleOpenFileCommand();
    // In the panel's order, the last one shown; the small file was read at once.
    ASSERT_EQ(window.tabs().size(), 5u);
    for (std::size_t index = 0; index < 4; ++index)
        EXPECT_EQ(window.tabs()[index + 1].currentFileURL(), window.prompter.chosen[index]);
    EXPECT_EQ(window.tabs()[2].editor(), u"small b"_s);
    EXPECT_FALSE(window.tabs()[2].sourceFileLoading());
    const QUuid shown = window.tabs()[4].id();
    EXPECT_EQ(window.tab().id(), shown);
    ASSERT_EQ(runner.held.size(), 3u);

    // The reads end last first; c's tab was closed before its read ended.
    window.controller.tabs().closeDocument(window.tabs()[3].id());
    // Runs the jobs for d.bin, c.txt and a.txt in that order. A result applied to the active tab
    // or by position would land wrongly here: c's tab is gone, and the tabs behind it have moved
    // up by one.
    for (std::size_t job : { 2u, 1u, 0u }) {
        runner.held[job].first();
        runner.held[job].second();
    }
    // Five tabs less the closed one. The shown tab is still the last chosen file, so neither the
    // late result for a.txt nor the dropped one for c.txt changed the selection.
    ASSERT_EQ(window.tabs().size(), 4u);
    EXPECT_EQ(window.tab().id(), shown);
    EXPECT_TRUE(window.tab().hexViewEnabled());
    EXPECT_EQ(window.tab().binary(), bytes(d));
    EXPECT_EQ(window.tab().mode(), AppMode::plain);
    // a's tab took its text where it stands, not shown, and its transforms are ranked on a
    // worker before it is shown.
    EXPECT_FALSE(window.tabs()[1].sourceFileLoading());
    EXPECT_EQ(window.tabs()[1].editor(), QString::fromStdString(a));
    // More jobs than the three reads: the text that arrived in the hidden tab has queued follow-up
    // work of its own.
    ASSERT_GT(runner.held.size(), 3u);
    runner.finishAll();
    for (const QuorvaneDocumentState& tab : window.tabs())
        EXPECT_NE(tab.currentFileURL(), window.prompter.chosen[2]);
    window.controller.tabs().selectDocument(window.tabs()[1].id());
    EXPECT_EQ(window.controller.title(), u"a.txt"_s);
    EXPECT_FALSE(window.tab().isDirty());
    EXPECT_EQ(window.prompter.asked, std::vector<QString> { u"Open File"_s });
}

// Each case gets its own window, opens a large file and then shows another tab before the read
// ends. The question and the error belong to the tab that opened the file, and that tab is brought
// back to the front so the user sees what they refer to.
TEST(OpenFiles, ALargeFilesQuestionOrFailureComesInTheTabThatOpenedIt)
{
    const std::size_t size = InvocationParser::windowFirstSize;
    // Invalid UTF-8, and of an odd length, so no UTF-16 either.
    const std::string undecodable = std::string("\xFD\x80", 2) + std::string(size - 1, ' ');
    const struct Case {
        const char* name;
        std::string content;
        // Removing the file after the open makes the read itself fail, and not the checks made
        // when the command came in.
        bool removed; // gone between the open and its read
        std::deque<bool> answers;
        // Empty stands for no question. That is the case for gone.bin: its name already leads to
        // bytes, so an offer to open it in hex would add nothing.
        QString asked;
        std::optional<QString> error;
        bool hex;
    } cases[] = {
        { "x.txt", undecodable, false, {},
            u"File isn't valid UTF-8/UTF-16 text. | Open x.txt in Hex mode instead? | Open in Hex/Cancel"_s,
            u"Could not read x.txt: Unsupported text encoding"_s, false },
        { "x.txt", undecodable, false, { true },
            u"File isn't valid UTF-8/UTF-16 text. | Open x.txt in Hex mode instead? | Open in Hex/Cancel"_s,
            std::nullopt, true },
        { "gone.txt", std::string(size, 'g'), true, {},
            u"File isn't valid UTF-8/UTF-16 text. | Open gone.txt in Hex mode instead? | Open in Hex/Cancel"_s,
            u"Could not read gone.txt: No such file or directory"_s, false },
        { "gone.bin", std::string(size, 'g'), true, {}, {},
            u"Could not read gone.bin: No such file or directory"_s, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWindow window;
        HeldRunner runner;
        window.controller.probe().setBackgroundRunner(runner);
        window.open(window.file(c.name, c.content));
        const QUuid opening = window.tab().id();
        // Another tab is shown by the time the read ends.
        window.controller.tabs().newDocument();
        if (c.removed)
            std::filesystem::remove(window.home.path() / c.name);
        // Set after the open, so these answers can be used by nothing but the question that comes
        // with the end of the read.
        window.prompter.answers = c.answers;
        runner.finishAll();
        EXPECT_EQ(window.prompter.asked,
            c.asked.isEmpty() ? std::vector<QString> {} : std::vector<QString> { c.asked });
        EXPECT_EQ(window.tab().id(), opening);
        EXPECT_FALSE(window.tab().sourceFileLoading());
        EXPECT_EQ(window.tab().lastError(), c.error);
        EXPECT_EQ(window.tab().hexViewEnabled(), c.hex);
        if (c.hex)
            EXPECT_EQ(window.tab().binary(), bytes(c.content));
        else
            EXPECT_FALSE(window.tab().currentFileURL());
        // After a failure the tab has no file, so the title falls back to the program's name.
        // After a yes the title names the file that is shown as bytes.
        EXPECT_EQ(window.controller.title(), c.hex ? QString::fromUtf8(c.name) : u"Quorvane"_s);
    }

    // The format engine's signature tests run on the worker too.
    OpenWindow window;
    HeldRunner runner;
    window.controller.probe().setBackgroundRunner(runner);
    // The signature followed by zeros up to beyond the worker limit. The extension names no
    // format, so it is the bytes that have to decide, and the override stays unset.
    const std::string png = pngHead + std::string(size, '\0');
    window.open(window.file("picture.unknown", png));
    runner.finishAll();
    EXPECT_TRUE(window.tab().isKorvidFile());
    EXPECT_EQ(window.tab().korvidDetectedFormat(), u"png"_s);
    EXPECT_EQ(window.tab().korvidSpecOverride(), std::nullopt);
    EXPECT_EQ(window.tab().binary(), bytes(png));
}

TEST(OpenFiles, AWindowClosedWhileALargeFileIsReadTakesNothingFromTheRead)
{
    // Held by pointer so that the window can be destroyed in the middle of the test. No held
    // runner is set: the read goes to the real worker pool, since the race with it is the subject.
    auto window = std::make_unique<OpenWindow>();
    window->open(window->file("big.txt", std::string(InvocationParser::windowFirstSize, 'x')));
    ASSERT_TRUE(window->tab().sourceFileLoading());
    window.reset();
    // First waits until the workers have ended, then runs the events they may have queued for this
    // thread. There is no expectation after it: the test passes when nothing reaches into the
    // destroyed window.
    Quorvane::workerPool().waitForDone();
    QCoreApplication::processEvents();
}

// A reload reads such a file on a worker too. The tab keeps what it shows until the read ends, so
// a failure loses nothing, and the file goes to the tab that reloads whichever is shown then.
TEST(OpenFiles, AReloadOfALargeFileReadsOnAWorkerIntoTheTabThatAsked)
{
    const std::size_t size = InvocationParser::windowFirstSize;
    const std::string one(size, '1'), two = "# " + std::string(size, '2');
    OpenWindow window;
    HeldRunner runner;
    window.controller.probe().setBackgroundRunner(runner);
    const QUrl notes = window.file("notes.md", one);
    window.open(notes);
    // Loops because a finished job can queue another, such as the ranking after a text has
    // arrived. Emptying the list here makes the count of 1 further down mean the reload alone.
    while (!runner.held.empty())
        runner.finishAll();
    const QUuid reloading = window.tab().id();
    // Unchanged on disk: the tab keeps its own text, which the source view knows by its address.
    const QChar* shown = window.tab().editor().constData();
    window.controller.files().reloadCurrentFileFromDisk();
    while (!runner.held.empty())
        runner.finishAll();
    EXPECT_EQ(window.tab().editor().constData(), shown);
    EXPECT_FALSE(window.tab().sourceFileLoading());
    window.controller.editing().toggleHideRaw();
    window.settings.values.insert(u"QuorvaneHideRawOnOpenMarkdown"_s, false);
    QuorvaneTesting::writeFile(window.home.path() / "notes.md", two);
    window.controller.files().reloadCurrentFileFromDisk();
    ASSERT_EQ(runner.held.size(), 1u);
    EXPECT_TRUE(window.tab().sourceFileLoading());
    // The old text stays visible during a reload. That differs from a first open, where the editor
    // is empty until the read ends.
    EXPECT_EQ(window.tab().editor(), QString::fromStdString(one));
    // Nothing is written or read again while it loads.
    window.controller.files().save();
    // A second reload during the first is dropped and not queued, so there is still one job. The
    // save is dropped too: it would have put the old text over the new file.
    window.controller.files().reloadCurrentFileFromDisk();
    EXPECT_EQ(runner.held.size(), 1u);
    EXPECT_EQ(Platform::readFileText(window.home.path() / "notes.md"), two);
    window.controller.tabs().newDocument();
    runner.finishAll();
    // A successful reload does not bring its tab to the front, unlike a failed one in the cases
    // below. The tab has to be selected before its content can be checked.
    EXPECT_NE(window.tab().id(), reloading);
    window.controller.tabs().selectDocument(reloading);
    EXPECT_FALSE(window.tab().sourceFileLoading());
    EXPECT_EQ(window.tab().editor(), QString::fromStdString(two));
    EXPECT_EQ(window.tab().mode(), AppMode::markdown);
    EXPECT_TRUE(window.tab().hideRaw());
    EXPECT_FALSE(window.tab().isDirty());
    EXPECT_TRUE(window.prompter.asked.empty());

    // Bytes stay bytes; a closed tab drops its read.
    window.controller.hex().enterHexView();
    const std::string three(size, '3');
    QuorvaneTesting::writeFile(window.home.path() / "notes.md", three);
    window.controller.files().reloadCurrentFileFromDisk();
    runner.finishAll();
    EXPECT_TRUE(window.tab().hexViewEnabled());
    EXPECT_EQ(window.tab().binary(), bytes(three));
    // Starts a read and closes its tab before the result is delivered. Of the launch tab, the
    // reloaded one and the blank one added above, two must be left.
    window.controller.files().reloadCurrentFileFromDisk();
    window.controller.tabs().closeDocument(reloading);
    runner.finishAll();
    EXPECT_EQ(window.tabs().size(), 2u);

    // Failures say why in the tab that reloads, which keeps what it showed.
    const struct Case {
        const char* name;
        std::string content;
        // Decides how the read goes wrong. With text here the file is rewritten after the reload
        // was asked for, and odd.txt then fails in decoding. Left empty, the file is deleted and
        // the read finds nothing.
        std::string replacement; // empty: the file is removed
        std::deque<bool> answers;
        std::vector<QString> asked;
        std::optional<QString> error;
    } cases[] = {
        { "gone.txt", std::string(size, 'g'), {}, {},
            { u"File isn't valid UTF-8/UTF-16 text. | Open gone.txt in Hex mode instead? | Open in Hex/Cancel"_s },
            u"Could not read gone.txt: No such file or directory"_s },
        { "odd.txt", std::string(size, 'o'), std::string("\xFD\x80", 2) + std::string(size - 1, ' '), {},
            { u"File isn't valid UTF-8/UTF-16 text. | Open odd.txt in Hex mode instead? | Open in Hex/Cancel"_s },
            u"Could not read odd.txt: Unsupported text encoding"_s },
        { "image.png", pngHead + std::string(size, '\0'), {}, {}, {},
            u"Could not read image.png: No such file or directory"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.open(window.file(c.name, c.content));
        while (!runner.held.empty())
            runner.finishAll();
        // A copy and not a reference: the tab changes during the reload, and the checks at the end
        // compare it with how it was before.
        const QuorvaneDocumentState before = window.tab();
        window.prompter.asked.clear();
        window.prompter.answers = c.answers;
        window.controller.files().reloadCurrentFileFromDisk();
        ASSERT_EQ(runner.held.size(), 1u);
        // Changed between the reload and its read.
        if (c.replacement.empty())
            std::filesystem::remove(window.home.path() / c.name);
        else
            QuorvaneTesting::writeFile(window.home.path() / c.name, c.replacement);
        // Shows another tab while the read is out. The failure then has to bring back the
        // reloading tab, whose text, bytes and file are all as before, with just the error added.
        window.controller.tabs().newDocument();
        runner.finishAll();
        EXPECT_EQ(window.tab().id(), before.id());
        EXPECT_EQ(window.prompter.asked, c.asked);
        EXPECT_FALSE(window.tab().sourceFileLoading());
        EXPECT_EQ(window.tab().lastError(), c.error);
        EXPECT_EQ(window.tab().editor(), before.editor());
        EXPECT_EQ(window.tab().binary(), before.binary());
        EXPECT_EQ(window.tab().currentFileURL(), before.currentFileURL());
    }
}

// A Save As that fails must leave no trace of the new name. Were the file, the mode or the recent
// list switched before the write succeeded, the next plain save would go to the wrong place.
TEST(OpenFiles, SaveAsThatCannotWriteKeepsTheTabsFileAndMode)
{
    OpenWindow window;
    const QUrl notes = window.file("notes.txt", "text");
    window.open(notes);
    window.controller.setEditorText(u"changed"_s);
    const QStringList recent = window.settings.values.value(u"QuorvaneRecentFiles"_s).toStringList();
    window.prompter.saveLocation = window.url("missing-folder/data.json");
    // The folder's place is taken by a file, so the write cannot make it.
    window.file("missing-folder", "");
    window.controller.files().saveFileAs();
    ASSERT_TRUE(window.tab().lastError());
    // Compares just the beginning, since the rest is the system's own wording of the reason.
    EXPECT_TRUE(window.tab().lastError()->startsWith(u"Could not save to data.json: "_s));
    EXPECT_EQ(window.tab().currentFileURL(), notes);
    EXPECT_EQ(window.tab().mode(), AppMode::plain);
    EXPECT_TRUE(window.tab().isDirty());
    EXPECT_EQ(window.settings.values.value(u"QuorvaneRecentFiles"_s).toStringList(), recent);
    EXPECT_EQ(window.controller.title(), u"notes.txt \u2014 Edited"_s);
    // The proof that the tab still belongs to its old file: an ordinary save writes the edited
    // text to notes.txt.
    window.controller.files().save();
    EXPECT_EQ(Platform::readFileText(window.home.path() / "notes.txt"), "changed");
}

// Tests the queue without a window: an observer on the bus collects what would be opened. Requests
// wait until the content is ready and are then posted in the order they came, with mode and
// fragment in the options map just when they were given.
TEST(OpenRequestQueue, OpensWaitForTheContentAndKeepTheirOrderModeAndFragment)
{
    QuorvaneTesting::FakeSettingsStore settings;
    CommandBus bus;
    std::vector<CommandNotification> posted;
    bus.observe(QuorvaneMenuAction::openFile, &bus,
        [&](const CommandNotification& notification) { posted.push_back(notification); });
    InvocationPayload payload;
    payload.sourceFileURL = QUrl::fromLocalFile(u"/work/launch.txt"_s);
    OpenRequestQueue queue(payload, bus, settings);
    bool launchFileShown = true;
    // The queue asks this callback whether the launch file is on show. The flag lets the test
    // close that tab later without having a window.
    queue.setShowsFile([&](const QUrl& file) { return launchFileShown && file == *payload.sourceFileURL; });
    int activations = 0;
    QObject::connect(&queue, &OpenRequestQueue::activationRequested, &queue, [&] { ++activations; });

    // Three requests, and the third is the launch file under another spelling. It is queued like
    // the others and sorted out when the queue is emptied, so 3 are pending and 2 are posted.
    queue.handleForwardedOpen({ u"/tmp/a.txt"_s, u"hex"_s, u"intro"_s, 42 });
    queue.handleForwardedOpen({ u"/tmp/b.txt"_s, std::nullopt, std::nullopt, std::nullopt });
    queue.handleForwardedOpen({ u"/work/sub/../launch.txt"_s, std::nullopt, std::nullopt, std::nullopt });
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(queue.pendingOpenRequests().size(), 3u);
    // The request to come to the front is made at once for each forwarded open, including those
    // that have to wait.
    EXPECT_EQ(activations, 3);

    // Being ready schedules the flush and does not run it inside the post, so nothing is posted
    // until the event loop has had a turn. That leaves the window time to finish its own start
    // first.
    bus.post(QuorvaneMenuAction::contentReady);
    EXPECT_TRUE(posted.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].object.toUrl(), QUrl::fromLocalFile(u"/tmp/a.txt"_s));
    EXPECT_EQ(posted[0].userInfo, (QVariantMap { { u"mode"_s, u"hex"_s }, { u"fragment"_s, u"intro"_s } }));
    EXPECT_EQ(posted[1].object.toUrl(), QUrl::fromLocalFile(u"/tmp/b.txt"_s));
    EXPECT_TRUE(posted[1].userInfo.isEmpty());
    EXPECT_TRUE(queue.pendingOpenRequests().empty());

    // Once ready, a request opens at once; the launch file never opens a second tab.
    queue.handleForwardedOpen({ u"/work/launch.txt"_s, std::nullopt, std::nullopt, std::nullopt });
    queue.handleForwardedOpen({ u"/tmp/c.txt"_s, u"json"_s, std::nullopt, std::nullopt });
    // Just c.txt was added to the two from before. The activations rise from 3 to 5 all the same:
    // asking for the launch file still brings the window forward, although it opens nothing.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[2].userInfo, (QVariantMap { { u"mode"_s, u"json"_s } }));
    EXPECT_EQ(activations, 5);

    // Its tab closed, the launch file opens as any other.
    launchFileShown = false;
    // The decision is made anew for each request. With the flag now false the launch file is
    // posted like any other, as the fourth.
    queue.handleForwardedOpen({ u"/work/launch.txt"_s, std::nullopt, std::nullopt, std::nullopt });
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[3].object.toUrl(), QUrl::fromLocalFile(u"/work/launch.txt"_s));

    // A descriptor's path meant the sender's own pipe or file: it names none of this process's.
    for (const QString& path : { u"/dev/stdin"_s, u"/dev/fd/63"_s, u"/proc/self/fd/0"_s })
        queue.handleForwardedOpen({ path, std::nullopt, std::nullopt, std::nullopt });
    EXPECT_EQ(posted.size(), 4u);
}

// The same rule as above with a real window in place of the flag: the queue asks the view whether
// it shows the file, so closing the tab is enough to let the file be opened again.
TEST(OpenRequestQueue, TheLaunchFileOpensAgainOnceItsTabIsClosed)
{
    const QuorvaneTesting::IsolatedHome home;
    QuorvaneTesting::writeFile(home.path() / "launch.txt", "launch text");
    const QString launch = QString::fromStdString((home.path() / "launch.txt").string());
    InvocationPayload payload;
    payload.invocationSource = InvocationSource::file;
    payload.sourceFileURL = QUrl::fromLocalFile(launch);
    payload.sourceText = u"launch text"_s;
    OpenWindow window(payload);
    OpenRequestQueue queue(payload, window.bus, window.settings);
    queue.setShowsFile([&](const QUrl& file) { return window.controller.view().showsFile(file); });
    window.controller.appear();
    // Two turns of the event loop are needed: one for the second half of the window's start, and
    // one for the flush that follows it.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const auto showing = [&] {
        return std::count_if(
            window.tabs().begin(), window.tabs().end(), [&](const QuorvaneDocumentState& tab) {
                return tab.currentFileURL() == QUrl::fromLocalFile(launch);
            });
    };

    // While its tab shows it, a second launch of it opens nothing.
    window.controller.tabs().newDocument();
    queue.handleForwardedOpen({ launch, std::nullopt, std::nullopt, std::nullopt });
    // The launch tab and the new blank one. The blank tab stays active, so the forwarded open
    // neither adds a tab nor selects the existing one.
    EXPECT_EQ(window.tabs().size(), 2u);
    EXPECT_EQ(window.tab().currentFileURL(), std::nullopt);

    window.controller.tabs().closeDocument(window.tabs().front().id());
    ASSERT_EQ(showing(), 0);
    queue.handleForwardedOpen({ launch, std::nullopt, std::nullopt, std::nullopt });
    EXPECT_EQ(showing(), 1);
    EXPECT_EQ(window.tab().currentFileURL(), QUrl::fromLocalFile(launch));
    // The text comes from the disk this time, as the tab that held the payload's text is closed.
    EXPECT_EQ(window.tab().editor(), u"launch text"_s);
}

TEST(OpenRequestQueue, ARememberedReloadOpensOnceWhenItsFileStillExists)
{
    const QuorvaneTesting::IsolatedHome home;
    QuorvaneTesting::writeFile(home.path() / "kept.txt", "x");
    const QString kept = QString::fromStdString((home.path() / "kept.txt").string());
    // Runs once with a file that exists and once with a path that does not. The remembered path
    // has to be gone from the settings in both cases, or the next start would try it again.
    for (const QString& path : { kept, kept + u".gone"_s }) {
        SCOPED_TRACE(path.toStdString());
        QuorvaneTesting::FakeSettingsStore settings;
        settings.values.insert(u"QuorvanePendingReloadFilePath"_s, path);
        CommandBus bus;
        std::vector<QUrl> opened;
        bus.observe(QuorvaneMenuAction::openFile, &bus,
            [&](const CommandNotification& notification) { opened.push_back(notification.object.toUrl()); });
        OpenRequestQueue queue({}, bus, settings);
        // Takes up the remembered path but opens nothing yet, since the content is not ready.
        queue.flushPendingReloadFile();
        EXPECT_TRUE(opened.empty());
        bus.post(QuorvaneMenuAction::contentReady);
        // Posted twice on purpose: a second signal must not open the file a second time.
        bus.post(QuorvaneMenuAction::contentReady);
        QCoreApplication::processEvents();
        EXPECT_EQ(
            opened, path == kept ? std::vector<QUrl> { QUrl::fromLocalFile(kept) } : std::vector<QUrl> {});
        EXPECT_FALSE(settings.values.contains(u"QuorvanePendingReloadFilePath"_s));
    }
}

TEST(OpenRequestQueue, OpenRecentPostsTheFileAndClearMenuForgetsTheList)
{
    QuorvaneTesting::FakeSettingsStore settings;
    settings.values.insert(u"QuorvaneRecentFiles"_s, QStringList { u"/tmp/a.txt"_s });
    CommandBus bus;
    std::vector<CommandNotification> posted;
    bus.observe(QuorvaneMenuAction::openFile, &bus,
        [&](const CommandNotification& notification) { posted.push_back(notification); });
    OpenRequestQueue queue({}, bus, settings);
    // A choice from the menu is posted at once, although this queue was never told that the
    // content is ready.
    queue.menuOpenRecent(QUrl::fromLocalFile(u"/tmp/a.txt"_s));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].userInfo.isEmpty());
    queue.menuClearRecent();
    EXPECT_FALSE(settings.values.contains(u"QuorvaneRecentFiles"_s));
}

TEST(OpenRequestQueue, AFileForwardedBeforeTheWindowIsReadyOpensAfterTheLaunchFileStartedLoading)
{
    const QuorvaneTesting::IsolatedHome home;
    QuorvaneTesting::writeFile(home.path() / "launch.txt", "launch text");
    QuorvaneTesting::writeFile(home.path() / "other.txt", "other text");
    InvocationPayload payload;
    payload.invocationSource = InvocationSource::file;
    payload.sourceFileURL
        = QUrl::fromLocalFile(QString::fromStdString((home.path() / "launch.txt").string()));
    payload.deferSourceFileLoad = true;
    OpenWindow window(payload);
    OpenRequestQueue queue(payload, window.bus, window.settings);
    HeldRunner runner;
    window.controller.probe().setBackgroundRunner(runner);
    // Arrives before the window has appeared, so the queue has to keep it. Opened at once, it
    // would come before the launch file has begun to load.
    queue.handleForwardedOpen({ QString::fromStdString((home.path() / "other.txt").string()), std::nullopt,
        std::nullopt, std::nullopt });
    window.controller.appear();
    // The window's second half, then the queue's flush, each one turn later.
    QCoreApplication::processEvents();
    // After the first turn the launch read has begun and is held. The second turn then opens the
    // other file beside it, which is small enough to be read at once.
    ASSERT_EQ(runner.held.size(), 1u);
    EXPECT_TRUE(window.tabs().front().sourceFileLoading());
    QCoreApplication::processEvents();
    ASSERT_EQ(window.tabs().size(), 2u);
    EXPECT_EQ(window.tab().editor(), u"other text"_s);
    auto [work, done] = std::move(runner.held.front());
    work();
    done();
    // The late launch text goes to the first tab, which is not shown. The active tab keeps its own
    // text, so the delivery is tied to the tab that asked and not to the selection.
    EXPECT_EQ(window.tabs().front().editor(), u"launch text"_s);
    EXPECT_FALSE(window.tabs().front().sourceFileLoading());
    EXPECT_EQ(window.tab().editor(), u"other text"_s);
}

// The extension says nothing here, so the format comes from the first bytes. The unset override
// marks the difference from a file whose name gives the format, as for image.png above.
TEST(OpenFiles, PngBytesUnderAnUnknownExtensionOpenAsAFormatEngineFileByTheirSignature)
{
    OpenWindow window;
    window.open(window.file("picture.unknown", pngHead));
    EXPECT_TRUE(window.tab().isKorvidFile());
    EXPECT_EQ(window.tab().korvidDetectedFormat(), u"png"_s);
    EXPECT_EQ(window.tab().korvidSpecOverride(), std::nullopt);
    EXPECT_EQ(window.tab().binary(), bytes(pngHead));
    EXPECT_TRUE(window.prompter.asked.empty());
}

// Follows one save through everything it touches: the bytes on disk, the clean state, the
// encoding, the raw bytes, the title and the posts on the bus. A file read as UTF-16 is written
// back as UTF-8, so it no longer offers the conversion afterwards.
TEST(FileCommands, SaveWritesUTF8AndMakesTheTabClean)
{
    const QuorvaneTesting::IsolatedHome folder;
    const std::filesystem::path path = folder.path() / "notes.txt";
    // A UTF-16 LE file with a byte-order mark, read as "hi\r\n".
    const std::string utf16 { "\xFF\xFEh\0i\0\r\0\n\0", 10 };
    QuorvaneTesting::writeFile(path, utf16);
    Window window(fileLaunch(path, u"hi\r\n"_s, DecodedTextEncoding::utf16LE, utf16));
    window.controller.appear();
    EXPECT_TRUE(window.controller.files().canConvertToUTF8());

    window.controller.setEditorText(u"hi\r\nthere\u00A0\r\n"_s);
    EXPECT_EQ(window.controller.title(), u"notes.txt \u2014 Edited"_s);
    // Watching starts after the edit, so the title with "Edited" is not among the collected posts
    // and the list can be compared exactly.
    QSignalSpy posts(&window.bus, &CommandBus::posted);
    window.bus.post(QuorvaneMenuAction::saveFile);
    // The line ends stay \r\n, and the no-break space is kept as its two UTF-8 bytes and not
    // turned into an ordinary space.
    EXPECT_EQ(fileText(path), "hi\r\nthere\xC2\xA0\r\n");
    EXPECT_FALSE(window.tab().isDirty());
    EXPECT_FALSE(window.controller.view().activeDocument().differsFromOriginal());
    EXPECT_EQ(window.tab().sourceTextEncoding(), DecodedTextEncoding::utf8);
    EXPECT_EQ(window.tab().sourceTextRawBytes(), QuorvaneTesting::bytesOf("hi\r\nthere\xC2\xA0\r\n"));
    EXPECT_FALSE(window.controller.files().canConvertToUTF8());
    EXPECT_EQ(window.controller.title(), u"notes.txt"_s);
    // Called on the spot. It picks the titles out of all the posts, and the comparison after it
    // wants exactly one: a save that announced the title twice would fail.
    const auto titles = [&] {
        std::vector<QString> found;
        for (const QList<QVariant>& post : posts) {
            const auto notification = post.at(0).value<CommandNotification>();
            if (notification.name == QuorvaneMenuAction::fileStateChanged.toString())
                found.push_back(notification.userInfo.value(u"title"_s).toString());
        }
        return found;
    }();
    EXPECT_EQ(titles, std::vector<QString> { u"notes.txt"_s });
    EXPECT_TRUE(window.prompter.asked.empty());
}

namespace {

// An editor that writes into the file itself keeps its inode; the clock put back hides the write
// from the modification time, as a write in the same tick of a coarse clock does.
void rewriteInTheSameTick(const std::filesystem::path& path, std::string_view text)
{
    const auto modified = std::filesystem::last_write_time(path);
    // Opened for reading and writing together, the file is not truncated, so a text of the same
    // length, such as "NOTES" over "notes", leaves the size alone. The temporary stream closes at
    // the end of this statement, before the time is set back.
    std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << text;
    std::filesystem::last_write_time(path, modified);
}

} // namespace

// Each case changes the file in its own way between the open and the save. What counts is whether
// the content may have changed: a file replaced by the same text or removed is written without a
// question, while a change of equal size with a restored time still has to be noticed.
TEST(FileCommands, SaveAsksBeforeWritingOverAnotherProgramsChange)
{
    // 400 days back, far enough that the file's time cannot be mistaken for that of a recent
    // write.
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    struct Case {
        const char* name;
        // Last written long before it was opened: its size, time and inode vouch for its content.
        bool settled;
        // What the other program does to the file, run after the tab has been edited and before
        // the save.
        std::function<void(const std::filesystem::path&)> change;
        bool asks;
    };
    const Case cases[] = {
        { "appended", true,
            [](const std::filesystem::path& p) { std::ofstream(p, std::ios::app) << "\nmore"; }, true },
        { "replaced, same size", true,
            [](const std::filesystem::path& p) { QuorvaneTesting::writeFile(p, "NOTES"); }, true },
        { "rewritten in the same tick", false,
            [](const std::filesystem::path& p) { rewriteInTheSameTick(p, "NOTES"); }, true },
        // Only the change time tells: size, modification time and inode are as they were.
        { "rewritten, its time put back", true,
            [](const std::filesystem::path& p) { rewriteInTheSameTick(p, "NOTES"); }, true },
        { "replaced by the same text", false,
            [](const std::filesystem::path& p) { QuorvaneTesting::writeFile(p, "notes"); }, false },
        { "removed", true, [](const std::filesystem::path& p) { std::filesystem::remove(p); }, false },
        { "untouched", true, [](const std::filesystem::path&) {}, false },
    };
    const QString question = u"notes.txt changed on disk since it was opened. |  | Overwrite/Cancel"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWindow window;
        const std::filesystem::path path = window.home.path() / "notes.txt";
        const QUrl url = window.file("notes.txt", "notes");
        if (c.settled)
            std::filesystem::last_write_time(path, longAgo);
        window.open(url);
        // The tab is edited before the file changes, so both sides have something to lose when the
        // save comes.
        window.controller.setEditorText(u"typed"_s);
        c.change(path);
        // Remembers the other program's content, so that a cancelled save can be shown to have
        // left it alone. A removed file has none.
        const std::optional<std::string> changed
            = std::filesystem::exists(path) ? std::optional(Platform::readFileText(path)) : std::nullopt;

        window.controller.files().save();
        if (c.asks) {
            // Cancel writes nothing and leaves the tab edited.
            EXPECT_EQ(window.prompter.asked, std::vector<QString> { question });
            EXPECT_EQ(Platform::readFileText(path), changed);
            EXPECT_EQ(window.controller.title(), u"notes.txt \u2014 Edited"_s);
            // The first save was cancelled by the lack of an answer. This one lets the second save
            // through, which makes 2 questions for the cases that ask.
            window.prompter.answers = { true };
            window.controller.files().save();
        }
        // Asked once more, and answered Overwrite.
        EXPECT_EQ(window.prompter.asked.size(), c.asks ? 2u : 0u);
        EXPECT_EQ(Platform::readFileText(path), "typed");
        EXPECT_FALSE(window.tab().isDirty());
        // What the save wrote is what the tab saw last: the next save asks nothing.
        window.controller.setEditorText(u"typed again"_s);
        window.controller.files().save();
        EXPECT_EQ(window.prompter.asked.size(), c.asks ? 2u : 0u);
        EXPECT_EQ(Platform::readFileText(path), "typed again");
    }
}

TEST(FileCommands, AVersionKeptWithoutAChangeTimeIsJudgedWithoutOne)
{
    const QuorvaneTesting::IsolatedHome folder;
    const std::filesystem::path path = folder.path() / "notes.txt";
    const Platform::FileStamp written = Platform::writeFileAtomically(path, std::string_view("notes"));
    // Makes the file look long settled. Setting its modification time moves its change time as
    // well, which the comparison of the two stamps below confirms.
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::hours(24 * 400));
    Platform::FileStamp older = *Platform::fileStamp(path);
    EXPECT_NE(older.changedNanoseconds, written.changedNanoseconds);
    // A change time of 0 means that none was kept. The comparison then leaves that field out and
    // judges by the others; otherwise each such version would look changed.
    older.changedNanoseconds = 0;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    EXPECT_FALSE((DiskVersion { older, std::nullopt }.changedOnDisk(url)));
    // Leaves the size, the modification time and the inode as they were. With no change time to go
    // by the rewrite cannot be seen, and the expected answer is still false.
    rewriteInTheSameTick(path, "NOTES");
    EXPECT_FALSE(
        (DiskVersion { older, std::nullopt }.changedOnDisk(url))); // as before the change time was kept
    QuorvaneTesting::writeFile(path, "longer notes");
    // A different size is enough without a change time: 12 bytes in place of 5.
    EXPECT_TRUE((DiskVersion { older, std::nullopt }.changedOnDisk(url)));
}

TEST(FileCommands, SaveFailureSaysWhyAndKeepsTheTabDirty)
{
    const QuorvaneTesting::IsolatedHome folder;
    // The parent folder is never created, which makes the write fail.
    const std::filesystem::path path = folder.path() / "missing" / "notes.txt";
    Window window(fileLaunch(path, u"old"_s, DecodedTextEncoding::utf8, "old"));
    window.controller.setEditorText(u"new"_s);
    window.controller.files().save();
    EXPECT_EQ(
        window.tab().lastError(), u"Could not save to notes.txt: "_s + [&] {
            // Gets the reason by failing in the same way on the same path, so the test does not
            // depend on the system's wording or language.
            QSaveFile probe(QString::fromStdString(path.string()));
            probe.open(QIODevice::WriteOnly);
            return probe.errorString();
        }());
    EXPECT_TRUE(window.tab().isDirty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Goes through the names the panel proposes and the modes that follow from the name chosen. A
// cancelled panel leaves the tab as it is, first for an untitled tab and at the end for one that
// has a file.
TEST(FileCommands, SaveAsProposesANameTakesTheFileAndItsMode)
{
    const QuorvaneTesting::IsolatedHome folder;
    Window window(payloadWith(u"# Title\n\nSome *words*.\n"_s));
    window.controller.appear();
    // Untitled: the save command opens the panel, named for the detected content.
    window.controller.files().save();
    ASSERT_EQ(window.prompter.asked.size(), 1u);
    // The extension comes from the detected Markdown. Once the mode is set to plain below, the
    // same untitled tab proposes Untitled.txt.
    EXPECT_EQ(window.prompter.asked[0], u"Save As | Untitled.md"_s);
    EXPECT_FALSE(window.tab().currentFileURL());

    const std::filesystem::path path = folder.path() / "data.json";
    window.prompter.saveLocation = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    window.controller.setMode(AppMode::plain);
    window.controller.files().saveFileAs();
    EXPECT_EQ(window.prompter.asked.back(), u"Save As | Untitled.txt"_s);
    EXPECT_EQ(fileText(path), "# Title\n\nSome *words*.\n");
    EXPECT_EQ(window.tab().currentFileURL(), window.prompter.saveLocation);
    // The new name decides the mode: json replaces the plain that was set by hand, although the
    // text itself is no JSON.
    EXPECT_EQ(window.tab().mode(), AppMode::json);
    EXPECT_EQ(
        window.settings.values.value(u"QuorvaneLastOpenedFilePath"_s), QString::fromStdString(path.string()));
    EXPECT_EQ(window.settings.values.value(u"QuorvaneRecentFiles"_s).toStringList(),
        QStringList { QString::fromStdString(path.string()) });
    EXPECT_EQ(window.controller.title(), u"data.json"_s);

    // A file of an unknown kind keeps the mode.
    const std::filesystem::path odd = folder.path() / "data.weird";
    window.prompter.saveLocation = QUrl::fromLocalFile(QString::fromStdString(odd.string()));
    window.controller.files().saveFileAs();
    // A tab that has a file proposes that file's own name and no longer an untitled one.
    EXPECT_EQ(window.prompter.asked.back(), u"Save As | data.json"_s);
    EXPECT_EQ(window.tab().mode(), AppMode::json);
    EXPECT_EQ(window.tab().currentFileURL(), window.prompter.saveLocation);

    // Cancelling the panel changes nothing.
    window.prompter.saveLocation = std::nullopt;
    window.controller.files().saveFileAs();
    EXPECT_EQ(window.tab().currentFileURL(), QUrl::fromLocalFile(QString::fromStdString(odd.string())));
}

// A modal question runs the event loop: a forwarded open may add and select a tab while it is up.
// The answer is for the tab that asked.
TEST(FileCommands, AnAnswerActsOnTheTabThatAskedWhicheverTabIsShownThen)
{
    // Looks a tab up by its id and gives null when it is closed. The pointer leads into the
    // window's list, so it is fetched after the last tab was added.
    const auto tabOf = [](const OpenWindow& window, const QUuid& id) -> const QuorvaneDocumentState* {
        for (const QuorvaneDocumentState& tab : window.tabs())
            if (tab.id() == id)
                return &tab;
        return nullptr;
    };
    struct Case {
        // In the rows below each closure prepares the disk, scripts its answers and runs the
        // command last, since the question and the opening of the other tab happen inside that
        // command.
        const char* name;
        // Asks from the active tab, typed in, once the other file is ready; answers go to the prompter.
        std::function<void(OpenWindow&)> ask;
        // The asking tab's text afterwards (clean then).
        QString text;
        // The file that then holds the typed text, if any.
        std::string saved;
    };
    const Case cases[] = {
        { "Save As over an existing file",
            [](OpenWindow& window) {
                window.prompter.saveLocation = window.file("target.txt", "old target");
                window.controller.files().saveFileAs();
            },
            u"typed"_s, "target.txt" },
        { "Overwrite a file changed on disk",
            [](OpenWindow& window) {
                QuorvaneTesting::writeFile(window.home.path() / "mine.txt", "changed elsewhere");
                window.prompter.answers = { true };
                window.controller.files().save();
            },
            u"typed"_s, "mine.txt" },
        { "Revert All",
            [](OpenWindow& window) {
                window.prompter.answers = { true };
                window.controller.files().revertAll();
            },
            u"mine"_s, "" },
        { "Reload",
            [](OpenWindow& window) {
                QuorvaneTesting::writeFile(window.home.path() / "mine.txt", "reloaded");
                window.prompter.answers = { true };
                window.controller.files().reloadCurrentFileFromDisk();
            },
            u"reloaded"_s, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWindow window;
        window.open(window.file("mine.txt", "mine"));
        window.controller.setEditorText(u"typed"_s);
        const QUuid asking = window.tab().id();
        const QUrl other = window.file("other.txt", "other text");
        // Runs while a question is up and opens the other file, which takes over the selection. An
        // answer applied to the active tab would then save, revert or reload other.txt in place of
        // the tab that asked.
        window.prompter.whileAsked = [&](const QuorvaneFakes::Prompt&) { window.open(other); };
        const std::size_t tabs = window.tabs().size();

        c.ask(window);
        ASSERT_EQ(window.tabs().size(), tabs + 1);
        EXPECT_EQ(window.tab().id(), asking); // shown again, with what the answer did
        const QuorvaneDocumentState* mine = tabOf(window, asking);
        EXPECT_EQ(mine->editor(), c.text);
        EXPECT_FALSE(mine->isDirty());
        // The tab opened in between has to come out untouched: its own file, its own text, clean,
        // and the same content on disk.
        const QuorvaneDocumentState& opened = window.tabs().back();
        EXPECT_EQ(opened.currentFileURL(), other);
        EXPECT_EQ(opened.editor(), u"other text"_s);
        EXPECT_FALSE(opened.isDirty());
        EXPECT_EQ(Platform::readFileText(window.home.path() / "other.txt"), "other text");
        if (!c.saved.empty()) {
            EXPECT_EQ(mine->currentFileURL(), window.url(c.saved));
            EXPECT_EQ(Platform::readFileText(window.home.path() / c.saved), "typed");
        }
        // The title belongs to the asking tab again. For Save As that is already the new name,
        // target.txt.
        EXPECT_EQ(window.controller.title(), mine->currentFileURL()->fileName());
    }

    // A tab closed while the panel is up takes nothing: no file is written for it.
    OpenWindow window;
    window.open(window.file("mine.txt", "mine"));
    // The asking tab is untitled here, so the panel's answer is the one place that gives it a
    // file.
    window.controller.tabs().newDocument();
    window.controller.setEditorText(u"typed"_s);
    const QUuid asking = window.tab().id();
    window.prompter.saveLocation = window.url("target.txt");
    window.prompter.answers = { true }; // Close Without Saving
    window.prompter.whileAsked
        = [&](const QuorvaneFakes::Prompt&) { window.controller.tabs().closeDocument(asking); };
    window.controller.files().saveFileAs();
    EXPECT_EQ(tabOf(window, asking), nullptr);
    // The panel did return a location, but its tab no longer exists, so the answer is dropped
    // before anything is written.
    EXPECT_FALSE(std::filesystem::exists(window.home.path() / "target.txt"));

    // Closing an unsaved tab closes that tab, though the question let another open meanwhile.
    window.controller.setEditorText(u"typed again"_s);
    const QUuid closing = window.tab().id();
    const QUrl other = window.file("other.txt", "other text");
    window.prompter.answers = { true };
    window.prompter.whileAsked = [&](const QuorvaneFakes::Prompt&) { window.open(other); };
    const std::size_t tabs = window.tabs().size();
    window.controller.tabs().closeDocument();
    // The count is unchanged because one tab was opened during the question and one was closed by
    // its answer. The two checks after this show that the right one is gone.
    ASSERT_EQ(window.tabs().size(), tabs);
    EXPECT_EQ(tabOf(window, closing), nullptr);
    EXPECT_EQ(window.tab().currentFileURL(), other);
}

// The payload brings text, and the mode asks for hex. The save has to write the tab's bytes and
// make them the new baseline, after which the raw bytes of the source text are gone.
TEST(FileCommands, HexViewSavesItsBytes)
{
    const QuorvaneTesting::IsolatedHome folder;
    const std::filesystem::path path = folder.path() / "blob.bin";
    InvocationPayload payload = fileLaunch(path, u"ab"_s, DecodedTextEncoding::utf8, "ab");
    payload.mode = u"hex"_s;
    Window window(payload);
    ASSERT_TRUE(window.tab().hexViewEnabled());
    window.controller.files().save();
    EXPECT_EQ(fileText(path), "ab");
    EXPECT_EQ(window.tab().originalDocument(), QuorvaneDocument::binary(QuorvaneTesting::bytesOf("ab")));
    EXPECT_EQ(window.tab().sourceTextRawBytes(), std::nullopt);
}

// An unchanged tab gives no question, Cancel keeps the edit, and a yes restores the original down
// to its \r\n line ends.
TEST(FileCommands, RevertAllAsksThenRestoresTheOriginal)
{
    Window window(payloadWith(u"one\r\ntwo"_s));
    window.controller.files().revertAll(); // nothing to revert: no question
    EXPECT_TRUE(window.prompter.asked.empty());

    window.controller.setEditorText(u"changed"_s);
    window.controller.files().revertAll();
    ASSERT_EQ(window.prompter.asked.size(), 1u);
    EXPECT_EQ(window.prompter.asked[0],
        u"Revert all changes? | The editor will be restored to its last-opened or "
        u"last-saved contents. This can't be undone."_s);
    EXPECT_EQ(window.tab().editor(), u"changed"_s);

    window.prompter.answer = true;
    window.controller.files().revertAll();
    EXPECT_EQ(window.tab().editor(), u"one\r\ntwo"_s);
    EXPECT_FALSE(window.tab().isDirty());
    EXPECT_FALSE(window.tab().hexViewEnabled());
}

// Works on the tab alone: the path is never written, and the file keeps its old encoding until a
// save.
TEST(FileCommands, ConvertToUTF8KeepsTheTextAndMarksTheTab)
{
    const std::string utf16 { "\xFE\xFF\0h\0i", 6 };
    Window window(fileLaunch("/tmp/never-written.txt", u"hi"_s, DecodedTextEncoding::utf16BE, utf16));
    window.controller.appear();
    QSignalSpy posts(&window.bus, &CommandBus::posted);
    window.controller.files().convertToUTF8();
    EXPECT_EQ(window.tab().editor(), u"hi"_s);
    EXPECT_EQ(window.tab().sourceTextEncoding(), DecodedTextEncoding::utf8);
    EXPECT_EQ(window.tab().sourceTextRawBytes(), QuorvaneTesting::bytesOf("hi"));
    // The text is the same as before, but the tab counts as edited because its bytes no longer
    // match the file's. Otherwise there would be no sign that a save is still due.
    EXPECT_TRUE(window.tab().isDirty());
    EXPECT_FALSE(window.controller.files().canConvertToUTF8());
    EXPECT_EQ(window.controller.title(), u"never-written.txt \u2014 Edited"_s);
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.at(0).at(0).value<CommandNotification>().userInfo.value(u"title"_s),
        u"never-written.txt \u2014 Edited"_s);
}

TEST(OpenFiles, SaveAsPostsTheTitleOnlyWithTheNewName)
{
    OpenWindow window;
    window.open(window.file("notes.txt", "text"));
    window.controller.setEditorText(u"changed"_s);
    // Starts after the open and the edit, so that what is collected comes from the Save As.
    QSignalSpy posts(&window.bus, &CommandBus::posted);
    window.prompter.saveLocation = window.url("copy.txt");
    window.controller.files().saveFileAs();
    std::vector<QString> titles;
    for (const QList<QVariant>& post : posts) {
        const auto notification = post.at(0).value<CommandNotification>();
        if (notification.name == QuorvaneMenuAction::fileStateChanged.toString())
            titles.push_back(notification.userInfo.value(u"title"_s).toString());
    }
    ASSERT_FALSE(titles.empty());
    // Every title that was posted has to be the new name, however many there were. One with the
    // old name, or with "Edited", would mean that a half-finished state was announced.
    EXPECT_EQ(titles, std::vector<QString>(titles.size(), u"copy.txt"_s));
    EXPECT_EQ(window.controller.title(), u"copy.txt"_s);
}

// The web engine starts by forking the process: a long file's text lands only once the process is
// prepared for it, whichever road read it, and a short one does not wait.
TEST(OpenFiles, ALongFileLandsOnceTheProcessIsPreparedForIt)
{
    std::vector<std::function<void()>> preparations;
    LongTextPreparation::set([&](QObject*, std::function<void()> ready) { preparations.push_back(ready); });
    const struct Reset {
        ~Reset() { LongTextPreparation::set(nullptr); }
    } reset;
    // Exactly the size from which a text waits, so the limit is tested as inclusive. The short
    // text is still large enough for a worker read, which shows that the two limits are separate.
    const std::string longText(LongTextPreparation::fromBytes, 'a');
    const std::string shortText(InvocationParser::windowFirstSize, 'b');
    const struct Case {
        const char* name;
        const std::string& content;
        bool launch;
    } cases[] = { { "the launch's file", longText, true }, { "an open", longText, false },
        { "a short file", shortText, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preparations.clear();
        const QuorvaneTesting::IsolatedHome home;
        const std::filesystem::path path = home.path() / "file.txt";
        QuorvaneTesting::writeFile(path, c.content);
        // The launch row names the file in its payload, and the others open it once the window has
        // appeared. From there on both roads go through the same checks.
        OpenWindow window(c.launch ? deferredLaunch(path) : InvocationPayload {});
        HeldRunner runner;
        window.controller.probe().setBackgroundRunner(runner);
        window.controller.appear();
        window.controller.probe().finishAppearance();
        if (!c.launch)
            window.open(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        runner.finishAll();
        // Compares addresses and not content: the rows hold references, so this asks whether the
        // row uses the long text without comparing it byte by byte.
        const bool waits = &c.content == &longText;
        ASSERT_EQ(preparations.size(), waits ? 1u : 0u);
        // The read is finished at this point, yet a long file still counts as loading with an
        // empty editor. Calling the stored callback is what lets its text land.
        EXPECT_EQ(window.tab().sourceFileLoading(), waits);
        if (waits) {
            EXPECT_TRUE(window.tab().editor().isEmpty());
            preparations.front()();
        }
        EXPECT_FALSE(window.tab().sourceFileLoading());
        EXPECT_EQ(window.tab().editor().size(), qsizetype(c.content.size()));
    }
}
