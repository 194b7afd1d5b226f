/*
 * Checks reads that carry a byte limit, over regular files, special files, devices and pipes. The
 * regular-file functions refuse any other kind with a reason, while the functions that read to the
 * end also accept pipes and devices and stop by counting bytes. Each test works in its own
 * temporary folder. Where a pipe is used, its writing end must be closed before the read, or the
 * end would never arrive.
 */
#include "Platform/BoundedRead.h"

#include "Platform/FileDescriptor.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

using namespace Platform;

namespace {

// The framework builds a new fixture for each test, so folder_ is never shared and tests can reuse
// file names. Removing the folder also clears the FIFO, the socket and the links made in it.
class BoundedRead : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string,
        // not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "bounded-read-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path file(const char* name, std::string_view content) const
    {
        writeFileAtomically(folder_ / name, content);
        return folder_ / name;
    }

    std::filesystem::path folder_;
};

std::string text(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// None of these may wait: a FIFO without a writer would hold a blocking open for good.
TEST_F(BoundedRead, ARegularFileReadRefusesEveryOtherKindWithoutWaiting)
{
    const std::filesystem::path fifo = folder_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path socketPath = folder_ / "socket";
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than the array holds leaves the last zero of the cleared
    // address in place as the terminator.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_directory(folder_ / "folder");
    // The target is relative, so it resolves against the folder holding the link. The reason
    // expected below is that of the pipe, which shows that links are followed before the kind is
    // judged.
    std::filesystem::create_symlink("pipe", folder_ / "link to pipe");

    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        { fifo, "Not a regular file but a named pipe (FIFO)" },
        { folder_ / "link to pipe", "Not a regular file but a named pipe (FIFO)" },
        { socketPath, "Not a regular file but a socket" },
        { "/dev/zero", "Not a regular file but a device" },
        { "/dev/null", "Not a regular file but a device" },
        { folder_ / "folder", "Is a directory" },
    };
    for (const auto& row : cases) {
        const std::filesystem::path& path = row.path; // lambdas below capture it
        const char* reason = row.reason;
        SCOPED_TRACE(path);
        // Both functions must refuse each path in the same words, even though the second asks for
        // only a few bytes.
        for (const auto& read : std::vector<std::function<void()>> {
                 [&] { readRegularFile(path, 1024); },
                 [&] { readRegularFileStart(path, 16); },
             }) {
            try {
                read();
                // Returning at all is the failure here. An exception of another type is not caught
                // and fails the test as well.
                ADD_FAILURE() << "read";
            } catch (const NotRegularFileError& error) {
                EXPECT_EQ(error.reason(), reason);
                EXPECT_EQ(error.what(), "could not read " + path.string() + ": " + reason);
            }
        }
    }
    // A missing file is reported as a FileError, not as an empty result.
    EXPECT_THROW(readRegularFile(folder_ / "missing", 1024), FileError);
}

TEST_F(BoundedRead, TheLimitHoldsForTheReportedSizeAndForTheBytesRead)
{
    const std::filesystem::path four = file("four", "abcd");
    FileStamp stamp;
    // The file is not touched between the two calls, so the stamp filled in by the read must equal
    // one taken from the path afterwards.
    EXPECT_EQ(text(readRegularFile(four, 4, &stamp)), "abcd");
    EXPECT_EQ(stamp, fileStamp(four));
    // For this function the number is a cap, not a limit that throws: 2 gives "ab", and 10 gives
    // all four bytes.
    EXPECT_EQ(text(readRegularFileStart(four, 2)), "ab");
    EXPECT_EQ(text(readRegularFileStart(four, 10)), "abcd");
    // An empty file fits a limit of zero.
    EXPECT_EQ(text(readRegularFile(file("empty", ""), 0)), "");
    try {
        readRegularFile(four, 3);
        ADD_FAILURE();
    } catch (const FileTooLargeError& error) {
        // The error carries the file's full size, 4, not the limit of 3.
        EXPECT_EQ(error.size(), 4u);
    }

    // A device that reports no size and never ends: the read stops one byte past the limit.
    constexpr std::uint64_t limit = 1 << 20;
    try {
        readToEnd("/dev/zero", limit);
        ADD_FAILURE();
    } catch (const FileTooLargeError& error) {
        // With no size reported, the error carries the count at which reading stopped, 1048577,
        // while the reason names the limit itself.
        EXPECT_EQ(error.size(), limit + 1);
        EXPECT_EQ(error.reason(), "Larger than 1048576 bytes");
    }
    EXPECT_EQ(text(readToEnd(four, 4)), "abcd");
    EXPECT_THROW(readToEnd(four, 3), FileTooLargeError);
}

TEST_F(BoundedRead, ReadingToTheEndTakesAPipeThroughItsDescriptorPath)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const FileDescriptor reading(ends[0]);
    {
        // The inner block closes the writing end. Were it still open, the read below would wait
        // for more after the three bytes.
        const FileDescriptor writing(ends[1]);
        ASSERT_EQ(::write(writing.get(), "hi\n", 3), 3);
    }
    const std::filesystem::path path = "/dev/fd/" + std::to_string(reading.get());
    // The refusal must take nothing out of the pipe, because the next line still expects all of
    // its content.
    EXPECT_THROW(readRegularFile(path, 1024), NotRegularFileError);
    EXPECT_EQ(text(readToEnd(path, 1024)), "hi\n");
}

// An input of unknown size grows its buffer up to the limit and no further: one byte more is told
// apart from the end by a read of its own.
TEST_F(BoundedRead, APipeIsReadWholeUpToTheLimitAndRefusedOneBytePast)
{
    struct Case {
        std::size_t size;
        std::uint64_t limit;
        bool refused;
    };
    // Sizes sit at a limit and one byte to either side of it, with zero as the smallest limit. The
    // largest, 50000, still fits the 65536 bytes a Linux pipe holds by default, so the single
    // write cannot block.
    const Case cases[] = {
        { 0, 0, false },
        { 1, 0, true },
        { 4096, 4096, false },
        { 4097, 4096, true },
        { 9999, 10000, false },
        { 10000, 10000, false },
        { 10001, 10000, true },
        { 50000, 10000, true },
        { 50000, 1 << 20, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
        std::string content(c.size, '\0');
        // A period of 251 does not divide block sizes such as 4096, where the pattern has moved on
        // to 80. A block lost, repeated or swapped would therefore show in the comparison.
        for (std::size_t index = 0; index < c.size; ++index)
            content[index] = static_cast<char>(index % 251);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const FileDescriptor reading(ends[0]);
        {
            // Within the pipe's own buffer: the writes end before the read starts.
            const FileDescriptor writing(ends[1]);
            ASSERT_EQ(::write(writing.get(), content.data(), content.size()), static_cast<ssize_t>(c.size));
        }
        try {
            EXPECT_EQ(text(readDescriptorToEnd(reading.get(), "pipe", c.limit)), content);
            // Reaching this line means the read succeeded, so a row marked as refused fails here,
            // and the catch below checks the opposite.
            EXPECT_FALSE(c.refused);
        } catch (const FileTooLargeError& error) {
            EXPECT_TRUE(c.refused);
            // For 50000 bytes with a limit of 10000 the error says 10001: the true size is not
            // known when the read gives up.
            EXPECT_EQ(error.size(), c.limit + 1);
            EXPECT_EQ(error.reason(), "Larger than " + std::to_string(c.limit) + " bytes");
        }
    }
}
