/*
 * Checks that LocalFileManager returns the bytes of regular files within its size limit, also
 * through a symbolic link, and refuses the rest with a FileError whose whole message is compared.
 */
#include "Platform/FileManager.h"
#include "Platform/FileSystem.h"

#include "TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace Platform;
using testing::ElementsAre;
using testing::StrEq;
using testing::ThrowsMessage;

TEST(LocalFileManager, ReadsOnlyRegularFilesUpToItsLimit)
{
    const TestSupport::TemporaryFolder folder("file-manager");
    const std::filesystem::path small = folder.path() / "small.one";
    const std::filesystem::path large = folder.path() / "large.one";
    const std::filesystem::path pipe = folder.path() / "pipe.one";
    const std::filesystem::path zero = folder.path() / "zero.one";
    const std::filesystem::path linked = folder.path() / "linked.one";
    std::ofstream(small) << "abc";
    std::ofstream(large) << "abcdefghijk";
    // Nothing writes to this pipe, so a plain blocking open for reading would hang the test rather
    // than fail it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The device behind this link never reaches an end, so reading until the end would not finish.
    std::filesystem::create_symlink("/dev/zero", zero);
    std::filesystem::create_symlink(small, linked);

    const LocalFileManager files(10);
    EXPECT_THAT(files.contents(small), ElementsAre('a', 'b', 'c'));
    EXPECT_THAT(files.contents(linked), ElementsAre('a', 'b', 'c'));
    struct Case {
        std::filesystem::path path;
        const char* reason;
    };
    const Case refused[] = {
        { pipe, "Not a regular file but a named pipe (FIFO)" },
        { zero, "Not a regular file but a device" },
        { folder.path(), "Is a directory" },
        { large, "Larger than 10 bytes" },
        { folder.path() / "missing.one", "No such file or directory" },
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.path.string());
        EXPECT_THAT([&] { files.contents(c.path); },
            ThrowsMessage<FileError>(StrEq("could not read " + c.path.string() + ": " + c.reason)));
    }
    // The same 11 bytes that a limit of 10 refuses pass here, so the default limit is at least
    // that large.
    EXPECT_EQ(LocalFileManager().contents(large).size(), 11u);
}
