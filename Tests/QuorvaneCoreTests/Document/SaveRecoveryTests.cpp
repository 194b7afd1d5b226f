#include "SaveCrashFixture.h"

#include "Platform/FileSystem.h"

#include <csignal>
#include <sys/resource.h>

using namespace Quorvane;
using namespace QuorvaneTesting;
using namespace Qt::StringLiterals;

namespace {

std::string readOrNothing(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error) ? Platform::readFileText(path) : std::string("(none)");
}

} // namespace

// What a cut-off save left is changed before the next launch in ways that leave no outside change
// to the file's text: a copy cut short, the file's folder moved. Nothing is written from a copy
// that is not what the save put there, and the words say which copy is which and where each is.
TEST_F(FileWritingTest, ACutOffSaveWhoseCopiesOrFolderChangedIsToldInTrueWords)
{
    const std::filesystem::path folder = home_.path() / "files";
    const std::filesystem::path moved = home_.path() / "moved";
    const std::filesystem::path file = folder / "f.txt";
    const std::string old = lines(3000, 'o');
    const std::string text = lines(3000, 'n');
    const std::string torn = text.substr(0, text.size() / 2) + old.substr(text.size() / 2);
    const auto cut = [](const std::filesystem::path& copy) { std::filesystem::resize_file(copy, 1000); };
    const QString damagedNew
        = u"The copy of its new text is damaged: it no longer holds what the save put there."_s;
    const QString damagedOld
        = u"The copy of the file as it was is damaged: it no longer holds what the save put there."_s;
    struct Case {
        const char* name;
        bool writesHalf; // else the crash came before the first byte went into the file
        std::function<void(const Platform::InPlaceWrite&)> change;
        // The words after "Saving f.txt was cut off: ", given the copies' paths.
        std::function<QString(const Platform::InPlaceWrite&)> said;
        std::string file; // what the file holds after, at the path the case leaves it
        std::filesystem::path at;
        bool newCut;
        bool oldCut;
    };
    const Case cases[] = {
        { "the copy of the new text cut short, the file as it was", false,
            [&](const Platform::InPlaceWrite& write) { cut(write.newContent); },
            [&](const Platform::InPlaceWrite& write) {
                return u"f.txt is as it was. "_s + damagedNew
                    + u" Nothing was written. The damaged copy of its new text is "_s
                    + pathText(write.newContent) + u". The file as it was is kept in "_s
                    + pathText(write.original) + u"."_s;
            },
            old, file, true, false },
        { "the copy of the old text cut short, the file as it was", false,
            [&](const Platform::InPlaceWrite& write) { cut(write.original); },
            [&](const Platform::InPlaceWrite& write) {
                return u"f.txt is as it was. "_s + damagedOld
                    + u" Nothing was written. Its new text is kept in "_s + pathText(write.newContent)
                    + u". The damaged copy of the file as it was is "_s + pathText(write.original) + u"."_s;
            },
            old, file, false, true },
        { "the copy of the new text cut short, the file part new", true,
            [&](const Platform::InPlaceWrite& write) { cut(write.newContent); },
            [&](const Platform::InPlaceWrite& write) {
                return u"f.txt holds neither the new text nor the old whole, and a damaged copy cannot tell the rest. "_s
                    + damagedNew + u" Nothing was written. The damaged copy of its new text is "_s
                    + pathText(write.newContent) + u". The file as it was is kept in "_s
                    + pathText(write.original) + u"."_s;
            },
            torn, file, true, false },
        { "the file's folder renamed", true,
            [&](const Platform::InPlaceWrite&) { std::filesystem::rename(folder, moved); },
            [&](const Platform::InPlaceWrite& write) {
                return u"The folder "_s + pathText(folder)
                    + u" is not there now (moved, renamed or deleted), so f.txt cannot be found. Nothing was written. Its new text was kept in "_s
                    + pathText(write.newContent) + u", in a folder that is not there now: look for "_s
                    + pathText(write.newContent.filename())
                    + u" where that folder went. The file as it was is kept in "_s + pathText(write.original)
                    + u"."_s;
            },
            torn, moved / "f.txt", false, false },
        { "the file's folder renamed and a link left in its place", true,
            [&](const Platform::InPlaceWrite&) {
                std::filesystem::rename(folder, moved);
                std::filesystem::create_directory_symlink(moved, folder);
            },
            [&](const Platform::InPlaceWrite& write) {
                return pathText(file) + u" leads to the same file through a link now, as "_s
                    + pathText(moved / "f.txt") + u", so it is not written that way. Nothing was written. "_s
                    + keptIn(write);
            },
            torn, file, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(moved);
        if (std::filesystem::is_symlink(folder))
            std::filesystem::remove(folder);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (c.writesHalf) {
            crashWhileSaving(file, old, text);
        } else {
            QuorvaneTesting::writeFile(file, old);
            std::filesystem::create_hard_link(file, folder / "other name");
            crashWhileWriting(file, text, 0);
        }
        std::vector<SaveJournal::Interrupted> saves = journal_.interrupted();
        ASSERT_EQ(saves.size(), 1u);
        const Platform::InPlaceWrite write = saves[0].write;
        saves.clear();
        c.change(write);
        // Where the new text's copy is after the change.
        const std::filesystem::path newCopy = std::filesystem::exists(write.newContent)
            ? write.newContent
            : moved / write.newContent.filename();

        const Offered offered = offer(journal_, true);
        ASSERT_EQ(offered.prompts.size(), 1u);
        // Nothing to choose: the one button writes nothing.
        EXPECT_EQ(offered.prompts[0].confirmTitle, u"OK"_s);
        EXPECT_EQ(offered.message, u"Saving f.txt was cut off: "_s + c.said(write));
        EXPECT_EQ(Platform::readFileText(c.at), c.file);
        EXPECT_EQ(Platform::readFileText(c.at.parent_path() / "other name"), c.file);
        // Both copies kept, as they were found.
        EXPECT_EQ(Platform::readFileText(newCopy), c.newCut ? text.substr(0, 1000) : text);
        EXPECT_EQ(Platform::readFileText(write.original), c.oldCut ? old.substr(0, 1000) : old);
        // Told once.
        EXPECT_TRUE(journal_.interrupted().empty());
        std::filesystem::remove(newCopy);
        std::filesystem::remove(write.original);
    }
}

// Two saves of one file cut off in turn: the later one is offered, the earlier one is told about as
// retired by it, and the restore is never taken for an outside change.
TEST_F(FileWritingTest, OfTwoCutOffSavesOfOneFileTheLaterIsOffered)
{
    const std::filesystem::path folder = home_.path() / "files";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "f.txt";
    const std::string old = lines(3000, 'o');
    const std::string first = lines(3000, 'f');
    const std::string second = lines(3000, 's');
    crashWhileSaving(file, old, first);
    std::vector<SaveJournal::Interrupted> saves = journal_.interrupted();
    ASSERT_EQ(saves.size(), 1u);
    const Platform::InPlaceWrite earlier = saves[0].write;
    saves.clear();
    crashWhileWriting(file, second, second.size() / 3);
    saves = journal_.interrupted();
    ASSERT_EQ(saves.size(), 2u);
    const Platform::InPlaceWrite later = saves[0].write;
    EXPECT_EQ(Platform::readFileText(later.newContent), second);
    saves.clear();

    const Offered offered = offer(journal_, true);
    ASSERT_EQ(offered.prompts.size(), 2u);
    EXPECT_EQ(offered.prompts[0].confirmTitle, u"Restore"_s);
    EXPECT_EQ(offered.prompts[1].confirmTitle, u"OK"_s);
    EXPECT_EQ(offered.message,
        u"f.txt was restored from the complete copy of its new text. Saving f.txt was cut off: A later save of f.txt was cut off too, and was offered instead of this one. Nothing was written. "_s
            + keptIn(earlier));
    EXPECT_EQ(Platform::readFileText(file), second);
    EXPECT_EQ(Platform::readFileText(folder / "other name"), second);
    EXPECT_EQ(readOrNothing(later.newContent), "(none)");
    EXPECT_EQ(Platform::readFileText(earlier.newContent), first);
    EXPECT_EQ(Platform::readFileText(earlier.original), old);
    EXPECT_TRUE(journal_.interrupted().empty());
}

// A record cut short is told about once, with the copies it still names whole, and goes.
TEST_F(FileWritingTest, ADamagedRecordIsToldAboutOnceAndGoes)
{
    const std::filesystem::path folder = home_.path() / "files";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "f.txt";
    const std::string old = lines(3000, 'o');
    const std::string text = lines(3000, 'n');
    // How much of the record is left: a few bytes, or up to the digests after the paths.
    for (const bool namesCopies : { false, true }) {
        SCOPED_TRACE(namesCopies ? "the paths whole" : "60 bytes");
        crashWhileSaving(file, old, text);
        std::vector<SaveJournal::Interrupted> saves = journal_.interrupted();
        ASSERT_EQ(saves.size(), 1u);
        const Platform::InPlaceWrite write = saves[0].write;
        const std::filesystem::path record = saves[0].record;
        saves.clear();
        const std::string whole = Platform::readFileText(record);
        std::size_t keep = 60;
        if (namesCopies) {
            keep = whole.find(write.original.string() + '\0') + write.original.string().size() + 4;
        }
        std::filesystem::resize_file(record, keep);

        const Offered offered = offer(journal_, true);
        ASSERT_EQ(offered.prompts.size(), 1u);
        EXPECT_EQ(offered.prompts[0].confirmTitle, u"OK"_s);
        const QString lead = namesCopies ? u"Saving f.txt was cut off: "_s : u"A save was cut off: "_s;
        EXPECT_EQ(offered.message,
            lead + u"Its record, "_s + pathText(record) + u", is damaged, so what became of "_s
                + (namesCopies ? u"f.txt"_s : u"the file"_s) + u" cannot be told. Nothing was written."_s
                + (namesCopies ? u" "_s + keptIn(write) : QString()));
        EXPECT_EQ(Platform::readFileText(file), Platform::readFileText(folder / "other name"));
        EXPECT_FALSE(std::filesystem::exists(record));
        EXPECT_TRUE(journal_.interrupted().empty());
        std::filesystem::remove(write.newContent);
        std::filesystem::remove(write.original);
    }
}

// A save killed while it wrote the new text's copy, or while it copied the file as it was, has not
// touched the file. A part of the new text's copy is tidied away without a word; a whole one may
// hold typing the session has not caught, so it is named and kept. No other copy stays behind.
TEST_F(FileWritingTest, ASaveKilledBeforeItTouchedTheFileKeepsOnlyAWholeCopyOfTheNewText)
{
    const std::filesystem::path folder = home_.path() / "files";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "f.txt";
    const std::string old = lines(20000, 'o');
    const std::string text = lines(2000, 'n');
    QuorvaneTesting::writeFile(file, old);
    std::filesystem::create_hard_link(file, folder / "other name");
    struct Case {
        const char* name;
        rlim_t limit; // killed by the kernel as a file it writes grows past this
        bool newTextKept;
    };
    const Case cases[] = {
        { "while writing the new text's copy", text.size() / 2, false },
        { "while copying the file as it was", text.size() + 4096, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit { c.limit, c.limit };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            writeLocalFile(pathText(file), view(text), journal_);
            std::_Exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        ASSERT_EQ(entriesIn(folder), 3u);

        std::filesystem::path newText;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(".f.txt.")
                && Platform::readFileText(entry.path()) == text)
                newText = entry.path();
        ASSERT_EQ(!newText.empty(), c.newTextKept);

        const Offered offered = offer(journal_, true);
        EXPECT_EQ(Platform::readFileText(file), old);
        EXPECT_EQ(entriesIn(journal_.folder()), 0u);
        if (!c.newTextKept) {
            EXPECT_TRUE(offered.prompts.empty());
            EXPECT_EQ(offered.message, std::nullopt);
            EXPECT_EQ(entriesIn(folder), 2u);
            continue;
        }
        const QString said = u"f.txt was not touched: it is as it was. Its new text is kept in "_s
            + pathText(newText) + u"."_s;
        ASSERT_EQ(offered.prompts.size(), 1u);
        EXPECT_EQ(offered.message, u"Saving f.txt was cut off: "_s + said);
        EXPECT_EQ(Platform::readFileText(newText), text);
        EXPECT_EQ(entriesIn(folder), 3u);
        std::filesystem::remove(newText);
    }
}

// Restore on a full disk that reserves nothing ahead (ext2): the part beyond the old end goes
// first, so running out of room leaves the file as it was, the record and both copies kept.
TEST_F(FileWritingTest, ARestoreOnAFullDiskLeavesTheFileAsItWasAndSaysSo)
{
    Mount disk(home_.path(), "ext2", 2048);
    if (!disk.mounted())
        GTEST_SKIP() << "no loop-mounted ext2 on this machine";
    const std::filesystem::path file = disk.point() / "f.txt";
    const std::string old = lines(7000, 'o');
    const std::string text = lines(14000, 'n');
    QuorvaneTesting::writeFile(file, old);
    std::filesystem::create_hard_link(file, disk.point() / "other name");
    crashWhileWriting(file, text, 0);
    ASSERT_EQ(Platform::readFileText(file), old);
    fillLeaving(disk.point(), 100'000);
    std::vector<SaveJournal::Interrupted> saves = journal_.interrupted();
    ASSERT_EQ(saves.size(), 1u);
    const Platform::InPlaceWrite write = saves[0].write;
    saves.clear();

    const Offered offered = offer(journal_, true);
    ASSERT_EQ(offered.prompts.size(), 1u);
    EXPECT_EQ(offered.message,
        u"f.txt could not be restored: No space left on device. f.txt was left as it was. "_s
            + keptIn(write));
    EXPECT_EQ(Platform::readFileText(file), old);
    EXPECT_EQ(Platform::readFileText(write.newContent), text);
    EXPECT_EQ(Platform::readFileText(write.original), old);
    // Kept: the next launch asks again.
    saves = journal_.interrupted();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].state, SaveJournal::Interrupted::State::untouched);
}
