#include "Platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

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
