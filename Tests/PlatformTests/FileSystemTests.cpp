#include "Platform/FileSystem.h"
#include "Platform/MappedFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

namespace {

std::filesystem::path freshFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "platform-tests-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

} // namespace

TEST(FileSystem, AtomicWriteCreatesFoldersAndReplacesContent)
{
    const std::filesystem::path folder = freshFolder();
    const std::filesystem::path file = folder / "a" / "b" / "Session.json";
    writeFileAtomically(file, std::string_view("first"));
    writeFileAtomically(file, std::string_view("second\r\n\0x", 10));
    EXPECT_EQ(readFileText(file), std::string("second\r\n\0x", 10));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator{}),
              1);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IRUSR, 0u);
    std::filesystem::remove_all(folder);
}

TEST(FileSystem, AtomicWriteKeepsPermissionsAndWritesThroughALink)
{
    const std::filesystem::path folder = freshFolder();
    const std::filesystem::path file = folder / "notes.txt";
    writeFileAtomically(file, std::string_view("first"));
    ::chmod(file.c_str(), 0640);
    std::filesystem::create_symlink("notes.txt", folder / "link.txt");
    writeFileAtomically(folder / "link.txt", std::string_view("second"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.txt"));
    EXPECT_EQ(readFileText(file), "second");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    std::filesystem::remove_all(folder);
}

TEST(FileSystem, AWriteReachesEveryHardLinkOfTheFile)
{
    const std::filesystem::path folder = freshFolder();
    const std::filesystem::path file = folder / "notes.txt";
    writeFileAtomically(file, std::string_view("first version"));
    ::chmod(file.c_str(), 0604);
    std::filesystem::create_hard_link(file, folder / "other name");
    const FileStamp before = *fileStamp(file);
    // Longer, then shorter: the file grows and is cut to the new length.
    for (const std::string_view text : {std::string_view("the second, longer version"), std::string_view("third")}) {
        SCOPED_TRACE(text);
        const FileStamp written = writeFileAtomically(file, text);
        EXPECT_EQ(readFileText(folder / "other name"), text);
        EXPECT_EQ(written, fileStamp(folder / "other name"));
        EXPECT_EQ(written.inode, before.inode);
        EXPECT_EQ(written.size, std::ssize(text));
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_nlink, 2u);
        EXPECT_EQ(info.st_mode & 07777, 0604u);
        // The copy the write goes through is gone.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator{}),
                  2);
    }
    std::filesystem::remove_all(folder);
}

TEST(FileSystem, AWriteKeepsTheOwnerAndGroupOfAnotherUsersFile)
{
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "only root can make a file of another user";
    const std::filesystem::path folder = freshFolder();
    const std::filesystem::path file = folder / "theirs.txt";
    writeFileAtomically(file, std::string_view("theirs"));
    ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ::chmod(file.c_str(), 0640);
    const FileStamp written = writeFileAtomically(file, std::string_view("edited by root"));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody->pw_uid);
    EXPECT_EQ(info.st_gid, nobody->pw_gid);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readFileText(file), "edited by root");
    EXPECT_EQ(written, fileStamp(file));
    std::filesystem::remove_all(folder);
}

TEST(FileSystem, FailedAtomicWriteLeavesTheOldFileAndNoTemporaryFile)
{
    const std::filesystem::path folder = freshFolder();
    const std::filesystem::path file = folder / "notes.txt";
    writeFileAtomically(file, std::string_view("old"));

    // A missing folder is an error when the caller does not want it made.
    try {
        writeFileAtomically(folder / "missing" / "notes.txt", std::string_view("new"), MissingFolders::fail);
        ADD_FAILURE() << "the write into a missing folder succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.reason(), "No such file or directory");
        EXPECT_EQ(std::string(error.what()),
                  "could not write " + (folder / "missing" / "notes.txt").string() + ": No such file or directory");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));

    // A write that stops half way (a file size limit, which binds root too) replaces nothing.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string reason;
    try {
        writeFileAtomically(file, std::string_view("a longer text"));
    } catch (const FileError& error) {
        reason = error.reason();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(reason, "File too large");

    // A folder nobody may write: the old file stays (root may write anywhere, so only others see this).
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0500);
        EXPECT_THROW(writeFileAtomically(file, std::string_view("new")), FileError);
        ::chmod(folder.c_str(), 0700);
    }
    EXPECT_EQ(readFileText(file), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator{}), 1);
    std::filesystem::remove_all(folder);
}

TEST(FileSystem, ReadingAMissingFileNamesIt)
{
    try {
        readFileBytes("/nonexistent/zeph-file");
        FAIL();
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), "could not read /nonexistent/zeph-file: No such file or directory");
    }
}

TEST(FileSystem, DataDirectoryFollowsXdgDataHome)
{
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(dataDirectory("Zeph"), "/tmp/xdg-data/Zeph");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(dataDirectory("Quorvane"), "/home/someone/.local/share/Quorvane");
    ::unsetenv("XDG_DATA_HOME");
}

TEST(FileSystem, ReadingGivesTheWholeFileAtAnySize)
{
    const std::filesystem::path folder = freshFolder();
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65537}, std::size_t{9} << 20}) {
        SCOPED_TRACE(size);
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>(i % 251);
        writeFileAtomically(folder / "f", std::string_view(text));
        const std::vector<std::uint8_t> bytes = readFileBytes(folder / "f");
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), text.begin(), text.end(),
                               [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
    }
    std::filesystem::remove_all(folder);
}

// Another program cutting a mapped file short must not end this one: the lost pages read as
// zeros, the rest as before.
TEST(MappedFile, PagesLostToACutReadAsZeros)
{
    const std::filesystem::path folder = freshFolder();
    const std::filesystem::path path = folder / "f";
    const std::size_t size = 5 * 4096 + 100;
    const std::size_t kept = 4096 + 10;
    writeFileAtomically(path, std::string_view(std::string(size, 'x')));

    const std::shared_ptr<const MappedFile> mapped = MappedFile::open(path);
    ASSERT_NE(mapped, nullptr);
    const std::span<const std::uint8_t> bytes = mapped->bytes();
    ASSERT_EQ(bytes.size(), size);
    std::filesystem::resize_file(path, kept);

    std::size_t intact = 0;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        intact += i < kept && bytes[i] == 'x' ? 1u : 0u;
        zeros += i >= kept && bytes[i] == 0 ? 1u : 0u;
    }
    EXPECT_EQ(intact, kept);
    EXPECT_EQ(zeros, size - kept);
    std::filesystem::remove_all(folder);
}

TEST(MappedFile, EmptyFilesAreNotMappedAndMissingOnesFail)
{
    const std::filesystem::path folder = freshFolder();
    writeFileAtomically(folder / "empty", std::string_view());
    EXPECT_EQ(MappedFile::open(folder / "empty"), nullptr);
    EXPECT_THROW(MappedFile::open(folder / "missing"), FileError);
    std::filesystem::remove_all(folder);
}
