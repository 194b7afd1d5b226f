#include "Quorvane/Core/Document/FileWriting.h"

#include "SaveCrashFixture.h"

#include "FolderConditions.h"
#include "Platform/FileDescriptor.h"
#include "Platform/FileLock.h"
#include "Quorvane/Core/Document/SaveJournal.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Window/InterruptedSaves.h"
#include "QuorvaneTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using namespace Quorvane;
using namespace QuorvaneTesting;
using namespace Qt::StringLiterals;

// A hard-linked file is written in place; a write that stops part way puts the old content back,
// and leaves no record and no copy behind.
TEST_F(FileWritingTest, AnInPlaceWriteThatStopsPartWayPutsTheFileBack)
{
    const std::filesystem::path folder = home_.path() / "files";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "f.txt";
    const std::string old = lines(2000, 'o');
    QuorvaneTesting::writeFile(file, old);
    std::filesystem::create_hard_link(file, folder / "other name");
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        int error;
    };
    const Case cases[] = {
        { "longer, out of room after a part", lines(2000, 'n') + lines(1000, 'x'), 8192, ENOSPC },
        { "shorter, an I/O error at once", lines(100, 'n'), 0, EIO },
        { "the same length, out of room near the end", lines(2000, 'n'), old.size() - 10, ENOSPC },
    };
    const std::size_t entries = entriesIn(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tab's version of the file, by its stamp alone: the next save must not take the
        // failed write's traces for another program's change.
        const Platform::FileStamp before = *Platform::fileStamp(file);
        std::optional<DiskVersion> version = DiskVersion { before, std::nullopt };
        Platform::WriteOptions options;
        options.writeAt = failingAfter(c.limit, c.error);
        const FileWriting writing = writeLocalFile(pathText(file), view(c.text), journal_, options);
        EXPECT_EQ(writing.failure, QString::fromLatin1(std::strerror(c.error)));
        EXPECT_EQ(Platform::readFileText(file), old);
        EXPECT_EQ(Platform::fileStamp(file)->modifiedNanoseconds, before.modifiedNanoseconds);
        followPutBack(version, writing);
        EXPECT_FALSE(version->changedOnDisk(QUrl::fromLocalFile(pathText(file))));
        EXPECT_EQ(Platform::readFileText(folder / "other name"), old);
        EXPECT_EQ(entriesIn(folder), entries);
        EXPECT_EQ(entriesIn(journal_.folder()), 0u);
        EXPECT_TRUE(journal_.interrupted().empty());
    }
    const std::string text = lines(3000, 'n');
    const FileWriting writing = writeLocalFile(pathText(file), view(text), journal_);
    EXPECT_EQ(writing.failure, std::nullopt);
    EXPECT_EQ(Platform::readFileText(folder / "other name"), text);
    EXPECT_EQ(entriesIn(folder), entries);
    EXPECT_EQ(entriesIn(journal_.folder()), 0u);
}

// ext2 reserves no room ahead (fallocate is not supported there); the folder takes no new file,
// so the new content is kept in the temporary folder and the file written in place.
TEST_F(FileWritingTest, AnInPlaceWriteOnAFullFileSystemThatReservesNothingLeavesTheFileAsItWas)
{
    Mount disk(home_.path(), "ext2", 2048);
    if (!disk.mounted())
        GTEST_SKIP() << "no loop-mounted ext2 on this machine";
    const std::filesystem::path folder = disk.point() / "root-owned";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "big.txt";
    std::string old = lines(23000, 'o');
    old.resize(1'200'000);
    QuorvaneTesting::writeFile(file, old);
    fillLeaving(disk.point(), 300'000);
    const QuorvaneTesting::ClosedFolder closed(folder);
    ASSERT_TRUE(closed.closed());
    const std::size_t entries = entriesIn(folder);

    const std::string pasted = lines(12000, 'p').substr(0, 525'000) + old;
    FileWriting writing = writeLocalFile(pathText(file), view(pasted), journal_);
    EXPECT_EQ(writing.failure, u"No space left on device"_s);
    EXPECT_EQ(Platform::readFileText(file), old);
    EXPECT_EQ(entriesIn(folder), entries);
    EXPECT_EQ(entriesIn(journal_.folder()), 0u);

    // Room enough for what it grows by: written whole.
    const std::string grown = lines(1000, 'g') + old;
    writing = writeLocalFile(pathText(file), view(grown), journal_);
    EXPECT_EQ(writing.failure, std::nullopt);
    EXPECT_EQ(Platform::readFileText(file), grown);
    EXPECT_EQ(entriesIn(journal_.folder()), 0u);

    // No room anywhere for a copy of the file as it was: not written at all.
    Mount small(home_.path(), "tmpfs", 256);
    ASSERT_TRUE(small.mounted());
    const QuorvaneTesting::TemporaryFolderAt temporary(small.point());
    writing = writeLocalFile(pathText(file), view(std::string("short")), SaveJournal(small.point()));
    ASSERT_TRUE(writing.failure);
    EXPECT_TRUE(writing.failure->startsWith(
        u"No space left on device; the file was left as it was: no copy of it could be kept"_s))
        << writing.failure->toStdString();
    EXPECT_EQ(Platform::readFileText(file), grown);
    EXPECT_EQ(entriesIn(small.point()), 0u);
}

// A save of a hard-linked file killed part way, as by kill -9: the next launch finds its record
// and offers the complete copy back; whatever the answer, neither version is lost.
TEST_F(FileWritingTest, ASaveCutOffByACrashIsOfferedBackAtTheNextLaunch)
{
    const std::filesystem::path folder = home_.path() / "files";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "f.txt";
    const std::string old = lines(20000, 'o');
    const std::string text = lines(20000, 'n');
    const auto crashWhileSaving = [&] { FileWritingTest::crashWhileSaving(file, old, text); };

    crashWhileSaving();
    std::vector<SaveJournal::Interrupted> saves = journal_.interrupted();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].state, SaveJournal::Interrupted::State::torn);
    const Platform::InPlaceWrite kept = saves[0].write;
    EXPECT_EQ(Platform::readFileText(kept.newContent), text);
    EXPECT_EQ(Platform::readFileText(kept.original), old);
    const std::filesystem::path record = saves[0].record;
    // Let go of: while held, no one else asks about it.
    saves.clear();
    {
        // A save still under way in another window is not offered.
        const Platform::FileLock writing
            = Platform::FileLock::tryTake(std::filesystem::path(record).replace_extension(".lock"));
        ASSERT_TRUE(writing.held());
        EXPECT_TRUE(journal_.interrupted().empty());
    }

    // Keep Copies: the file stays as it is, and the message says where both versions are.
    QuorvaneTesting::CancellingPrompter keeping;
    std::optional<QString> message = offerInterruptedSaves(journal_, keeping);
    ASSERT_EQ(keeping.prompts.size(), 1u);
    EXPECT_EQ(keeping.prompts[0].message, u"Saving f.txt was cut off."_s);
    EXPECT_TRUE(keeping.prompts[0].informativeText.contains(
        u"f.txt holds part of the new text and part of the old."_s));
    EXPECT_EQ(keeping.prompts[0].confirmTitle, u"Restore"_s);
    EXPECT_EQ(message,
        u"Saving f.txt was cut off: f.txt holds part of the new text and part of the old. Its new text is kept in "_s
            + pathText(kept.newContent) + u". The file as it was is kept in "_s + pathText(kept.original)
            + u"."_s);
    EXPECT_EQ(Platform::readFileText(kept.newContent), text);
    EXPECT_EQ(Platform::readFileText(kept.original), old);
    EXPECT_TRUE(journal_.interrupted().empty());
    std::filesystem::remove(kept.newContent);
    std::filesystem::remove(kept.original);

    // Restore: both names of the file get the new text; nothing is left behind.
    crashWhileSaving();
    QuorvaneTesting::CancellingPrompter restoring;
    restoring.answer = true;
    message = offerInterruptedSaves(journal_, restoring);
    EXPECT_EQ(message, u"f.txt was restored from the complete copy of its new text."_s);
    EXPECT_EQ(Platform::readFileText(file), text);
    EXPECT_EQ(Platform::readFileText(folder / "other name"), text);
    EXPECT_EQ(entriesIn(journal_.folder()), 0u);
    EXPECT_EQ(entriesIn(folder), 2u);

    // A save that had ended when its process died is tidied away unasked.
    crashWhileSaving();
    {
        const Platform::FileDescriptor descriptor(::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        ASSERT_EQ(::write(descriptor.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    QuorvaneTesting::CancellingPrompter unasked;
    EXPECT_EQ(offerInterruptedSaves(journal_, unasked), std::nullopt);
    EXPECT_TRUE(unasked.prompts.empty());
    EXPECT_EQ(entriesIn(journal_.folder()), 0u);
    EXPECT_EQ(entriesIn(folder), 2u);

    // The window of the next launch asks before it reads its files, and says as it appears what
    // became of the save.
    crashWhileSaving();
    QuorvaneTesting::FakeSessionStore sessions;
    QuorvaneTesting::CancellingPrompter prompter;
    QuorvaneTesting::NoLauncher launcher;
    QuorvaneTesting::HeldRunner runner;
    DocumentWindowController controller({}, bus_, store_, sessions, prompter, launcher);
    ASSERT_EQ(prompter.prompts.size(), 1u);
    controller.probe().setBackgroundRunner(runner);
    controller.probe().finishAppearance();
    EXPECT_EQ(prompter.prompts[0].message, u"Saving f.txt was cut off."_s);
    const std::optional<QString>& shown = controller.view().activeDocument().lastError();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->startsWith(u"Saving f.txt was cut off: "_s)) << shown->toStdString();
}

// The file a save was cut off in is changed before the next launch, or while its question is up:
// rewritten in place, replaced by another program's write-and-rename, or by a link to another
// file. Restore writes nothing then; the words say what the file became, and both copies stay.
TEST_F(FileWritingTest, ARestoreWritesOnlyOverWhatTheCutOffSaveLeft)
{
    const std::filesystem::path folder = home_.path() / "files";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "f.txt";
    const std::filesystem::path other = folder / "other.txt";
    const std::string old = lines(3000, 'o');
    const std::string text = lines(3000, 'n');
    const std::string theirs = lines(2000, 't');
    struct Case {
        const char* name;
        std::function<void()> change;
        QString stands; // what the words say of the file
        std::function<std::string()> readAfter; // what must still hold `theirs`
    };
    const Case cases[] = {
        { "rewritten in place",
            [&] {
                const Platform::FileDescriptor rewritten(
                    ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
                ASSERT_EQ(::write(rewritten.get(), theirs.data(), theirs.size()),
                    static_cast<ssize_t>(theirs.size()));
            },
            u"f.txt was changed since: it holds neither the new text nor the old."_s,
            [&] { return Platform::readFileText(file); } },
        { "replaced by a write and a rename",
            [&] {
                QuorvaneTesting::writeFile(folder / ".f.txt.theirs", theirs);
                std::filesystem::rename(folder / ".f.txt.theirs", file);
            },
            pathText(file) + u" is another file now."_s, [&] { return Platform::readFileText(file); } },
        { "replaced by a link to another file",
            [&] {
                QuorvaneTesting::writeFile(other, theirs);
                std::filesystem::remove(file);
                std::filesystem::create_symlink(other, file);
            },
            pathText(file) + u" is a link to "_s + pathText(other) + u" now."_s,
            [&] { return Platform::readFileText(other); } },
    };
    for (const Case& c : cases) {
        for (const bool whileAsked : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (whileAsked ? ", while the question is up" : ", before"));
            std::filesystem::remove(file);
            std::filesystem::remove(other);
            crashWhileSaving(file, old, text);
            std::vector<SaveJournal::Interrupted> saves = journal_.interrupted();
            ASSERT_EQ(saves.size(), 1u);
            const Platform::InPlaceWrite write = saves[0].write;
            saves.clear();
            if (!whileAsked)
                c.change();
            const Offered offered = offer(journal_, true, whileAsked ? c.change : std::function<void()>());

            EXPECT_EQ(c.readAfter(), theirs);
            EXPECT_EQ(Platform::readFileText(write.newContent), text);
            EXPECT_EQ(Platform::readFileText(write.original), old);
            EXPECT_TRUE(journal_.interrupted().empty());
            ASSERT_EQ(offered.prompts.size(), 1u);
            EXPECT_EQ(offered.prompts[0].message, u"Saving f.txt was cut off."_s);
            if (whileAsked) {
                // Asked while the file was as the save left it; checked again as it was written.
                EXPECT_EQ(offered.prompts[0].confirmTitle, u"Restore"_s);
                EXPECT_EQ(offered.message,
                    u"f.txt was not restored: "_s + c.stands + u" Nothing was written. "_s + keptIn(write));
            } else {
                // Nothing to choose: the one button writes nothing.
                EXPECT_EQ(offered.prompts[0].confirmTitle, u"OK"_s);
                EXPECT_EQ(offered.prompts[0].cancelTitle, QString());
                EXPECT_EQ(offered.prompts[0].informativeText,
                    u"Quorvane ended while it saved "_s + pathText(file) + u". "_s + c.stands
                        + u" Nothing was written. "_s + keptIn(write));
                EXPECT_EQ(offered.message,
                    u"Saving f.txt was cut off: "_s + c.stands + u" Nothing was written. "_s + keptIn(write));
            }
            std::filesystem::remove(write.newContent);
            std::filesystem::remove(write.original);
        }
    }
}

// One cut-off save is asked about once: the window or launch that holds its record asks, another
// one meanwhile does not, and a process that dies lets go of it.
TEST_F(FileWritingTest, ACutOffSaveIsAskedAboutByOneWindowAtATime)
{
    const std::filesystem::path folder = home_.path() / "files";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "f.txt";
    const std::string old = lines(3000, 'o');
    const std::string text = lines(3000, 'n');
    crashWhileSaving(file, old, text);

    // Another process looks while this one holds the record, and after one that held it died.
    const auto countedElsewhere = [&] {
        const pid_t child = ::fork();
        if (child == 0)
            std::_Exit(static_cast<int>(journal_.interrupted().size()));
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    {
        const std::vector<SaveJournal::Interrupted> held = journal_.interrupted();
        ASSERT_EQ(held.size(), 1u);
        EXPECT_TRUE(journal_.interrupted().empty());
        EXPECT_EQ(countedElsewhere(), 0);
    }
    const pid_t holder = ::fork();
    if (holder == 0) {
        const std::vector<SaveJournal::Interrupted> held = journal_.interrupted();
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(holder, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(countedElsewhere(), 1);

    // A second window opened while the first one's question is up asks nothing, and the answer
    // given in the first stands.
    QuorvaneTesting::FakeSessionStore sessions;
    QuorvaneTesting::NoLauncher launcher;
    QuorvaneTesting::CancellingPrompter first;
    QuorvaneTesting::CancellingPrompter second;
    first.answer = true;
    std::unique_ptr<DocumentWindowController> secondWindow;
    first.whileAsked = [&](const QuorvaneFakes::Prompt&) {
        secondWindow = std::make_unique<DocumentWindowController>(
            InvocationPayload {}, bus_, store_, sessions, second, launcher);
    };
    DocumentWindowController firstWindow({}, bus_, store_, sessions, first, launcher);
    ASSERT_TRUE(secondWindow);
    EXPECT_EQ(first.prompts.size(), 1u);
    EXPECT_TRUE(second.prompts.empty());
    EXPECT_EQ(Platform::readFileText(file), text);
    EXPECT_EQ(entriesIn(journal_.folder()), 0u);
}

// A save of the file since the crash retires the record: Restore cannot write an older text over
// it, whether the save came before the next launch or while its question was up, and through
// whichever name of the file.
TEST_F(FileWritingTest, ASaveSinceTheCrashRetiresItsRecord)
{
    const std::filesystem::path folder = home_.path() / "files";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "f.txt";
    const std::string old = lines(3000, 'o');
    const std::string text = lines(3000, 'n');
    const std::string later = lines(2500, 'l');
    const QString stands = u"f.txt was saved again since."_s;
    for (const bool whileAsked : { false, true }) {
        for (const char* name : { "f.txt", "other name" }) {
            SCOPED_TRACE(std::string(name) + (whileAsked ? ", while the question is up" : ", before"));
            crashWhileSaving(file, old, text);
            std::vector<SaveJournal::Interrupted> saves = journal_.interrupted();
            ASSERT_EQ(saves.size(), 1u);
            const Platform::InPlaceWrite write = saves[0].write;
            saves.clear();
            const auto save = [&] {
                EXPECT_EQ(
                    writeLocalFile(pathText(folder / name), view(later), journal_).failure, std::nullopt);
            };
            if (!whileAsked)
                save();
            const Offered offered = offer(journal_, true, whileAsked ? save : std::function<void()>());

            EXPECT_EQ(Platform::readFileText(file), later);
            EXPECT_EQ(Platform::readFileText(folder / "other name"), later);
            EXPECT_EQ(Platform::readFileText(write.newContent), text);
            EXPECT_EQ(Platform::readFileText(write.original), old);
            ASSERT_EQ(offered.prompts.size(), 1u);
            EXPECT_EQ(offered.message,
                (whileAsked ? u"f.txt was not restored: "_s : u"Saving f.txt was cut off: "_s) + stands
                    + u" Nothing was written. "_s + keptIn(write));
            // Told once.
            EXPECT_TRUE(journal_.interrupted().empty());
            EXPECT_EQ(entriesIn(journal_.folder()), 1u); // the copy of the file as it was
            std::filesystem::remove(write.newContent);
            std::filesystem::remove(write.original);
        }
    }
}

// A Restore killed part way leaves the record it worked from: the next launch asks once, in words
// true of the file then, and its closing line says one thing.
TEST_F(FileWritingTest, ARestoreCutOffByACrashIsAskedAboutOnceInTrueWords)
{
    const std::filesystem::path folder = home_.path() / "files";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "f.txt";
    const std::string old = lines(20000, 'o');
    const std::string text = lines(20000, 'n');
    crashWhileSaving(file, old, text);

    // Killed by the kernel as its write passes three quarters of the file.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit { text.size() * 3 / 4, text.size() * 3 / 4 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        offer(journal_, true);
        std::_Exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const std::string torn = Platform::readFileText(file);
    ASSERT_EQ(torn.substr(0, text.size() * 3 / 4), text.substr(0, text.size() * 3 / 4));
    ASSERT_EQ(torn.substr(text.size() * 3 / 4), old.substr(text.size() * 3 / 4));

    std::vector<SaveJournal::Interrupted> saves = journal_.interrupted();
    ASSERT_EQ(saves.size(), 1u);
    const Platform::InPlaceWrite write = saves[0].write;
    saves.clear();
    const Offered kept = offer(journal_, false);
    ASSERT_EQ(kept.prompts.size(), 1u);
    EXPECT_TRUE(
        kept.prompts[0].informativeText.contains(u"f.txt holds part of the new text and part of the old."_s));
    EXPECT_EQ(kept.message,
        u"Saving f.txt was cut off: f.txt holds part of the new text and part of the old. "_s
            + keptIn(write));
    EXPECT_EQ(Platform::readFileText(file), torn);
    EXPECT_TRUE(journal_.interrupted().empty());
}

// A tab whose unsaved text a crash cut off while saving comes back clean after Restore: the file
// holds its text, and the next save asks nothing.
TEST_F(FileWritingTest, ATabIsCleanOnceRestoreWroteItsText)
{
    const std::filesystem::path folder = home_.path() / "files";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "f.txt";
    const std::string old = lines(3000, 'o');
    const std::string text = lines(3000, 'n');
    QuorvaneTesting::writeFile(file, old);
    std::filesystem::create_hard_link(file, folder / "other name");
    const QUrl url = QUrl::fromLocalFile(pathText(file));

    QuorvaneTesting::FakeSessionStore sessions;
    QuorvaneTesting::NoLauncher launcher;
    QuorvaneTesting::CancellingPrompter prompter;
    QuorvaneTesting::HeldRunner runner;
    {
        DocumentWindowController before({}, bus_, store_, sessions, prompter, launcher);
        before.probe().setBackgroundRunner(runner);
        before.files().openFileInDocument(url);
        runner.finishAll();
        before.setEditorText(QString::fromStdString(text));
        ASSERT_TRUE(before.view().activeDocument().isDirty());
        before.saveSessionState();
    }
    crashWhileSaving(file, old, text);

    prompter.answer = true;
    DocumentWindowController after({}, bus_, store_, sessions, prompter, launcher);
    after.probe().setBackgroundRunner(runner);
    ASSERT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(Platform::readFileText(file), text);
    const auto restored = std::find_if(after.view().documents().begin(), after.view().documents().end(),
        [&](const QuorvaneDocumentState& tab) { return tab.currentFileURL() == url; });
    ASSERT_NE(restored, after.view().documents().end());
    after.tabs().selectDocument(restored->id());
    EXPECT_EQ(after.view().activeDocument().editor().toStdString(), text);
    EXPECT_FALSE(after.view().activeDocument().isDirty());
    EXPECT_EQ(after.title(), u"f.txt"_s);
    after.files().save();
    EXPECT_EQ(prompter.prompts.size(), 1u);
    EXPECT_EQ(Platform::readFileText(file), text);
}
