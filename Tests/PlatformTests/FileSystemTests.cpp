/*
 * Runs atomic writing, whole-file reading, file stamps and memory mapping against real files in
 * temporary folders. A write goes through writeFileAtomically, and the outcome is then read back
 * with readFileText, fileStamp and plain system calls. The inode tells the two ways of writing
 * apart: a rename gives the name a new inode, a write in place keeps the old one. Counting folder
 * entries shows whether a temporary copy was left behind. Cases that need root, ACLs or mounts are
 * skipped where the system refuses them.
 */
#include "Platform/FileDescriptor.h"
#include "Platform/FileSystem.h"
#include "Platform/MappedFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>

using namespace Platform;

namespace {

// mkdtemp replaces the X's in the string itself, hence the writable buffer, and makes a new empty
// folder with mode 0700. The caller removes it.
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
    // The length is given because the text holds a zero byte, where a view made from the bare
    // literal would end: 6 letters, CR, LF, the zero and 'x' make 10.
    writeFileAtomically(file, std::string_view("second\r\n\0x", 10));
    EXPECT_EQ(readFileText(file), std::string("second\r\n\0x", 10));
    // One entry after two writes: the second replaced the first, and no temporary file stayed
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                  std::filesystem::directory_iterator {}),
        1);
    struct stat info { };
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
    // The target is relative, so it counts from the link's folder and not from the working
    // directory of the test.
    std::filesystem::create_symlink("notes.txt", folder / "link.txt");
    writeFileAtomically(folder / "link.txt", std::string_view("second"));
    // Renaming a new file onto the link's own name would turn the link into a regular file and
    // leave notes.txt at "first". The link has to be followed before anything is replaced.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.txt"));
    EXPECT_EQ(readFileText(file), "second");
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    std::filesystem::remove_all(folder);
}

// A rename would move only one name to the new content and leave the other on the old inode, so a
// file with several links has to be written in place.
TEST(FileSystem, AWriteReachesEveryHardLinkOfTheFile)
{
    const std::filesystem::path folder = freshFolder();
    const std::filesystem::path file = folder / "notes.txt";
    writeFileAtomically(file, std::string_view("first version"));
    ::chmod(file.c_str(), 0604);
    std::filesystem::create_hard_link(file, folder / "other name");
    const FileStamp before = *fileStamp(file);
    // Longer, then shorter: the file grows and is cut to the new length.
    for (const std::string_view text :
        { std::string_view("the second, longer version"), std::string_view("third") }) {
        SCOPED_TRACE(text);
        const FileStamp written = writeFileAtomically(file, text);
        // Without the cut to the new length, writing "third" over the 26 bytes of the longer text
        // would read back as "thirdecond, longer version".
        EXPECT_EQ(readFileText(folder / "other name"), text);
        // Both names lead to one inode, so the stamp returned for one equals a stamp taken through
        // the other.
        EXPECT_EQ(written, fileStamp(folder / "other name"));
        EXPECT_EQ(written.inode, before.inode);
        EXPECT_EQ(written.size, std::ssize(text));
        struct stat info { };
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_nlink, 2u);
        EXPECT_EQ(info.st_mode & 07777, 0604u);
        // The copy the write goes through is gone.
        EXPECT_EQ(std::distance(
                      std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator {}),
            2);
    }
    std::filesystem::remove_all(folder);
}

TEST(FileSystem, AWriteKeepsTheOwnerAndGroupOfAnotherUsersFile)
{
    const passwd* nobody = ::getpwnam("nobody");
    // Giving a file to another user takes root, and the account has to exist on this system.
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "only root can make a file of another user";
    const std::filesystem::path folder = freshFolder();
    const std::filesystem::path file = folder / "theirs.txt";
    writeFileAtomically(file, std::string_view("theirs"));
    ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ::chmod(file.c_str(), 0640);
    const FileStamp written = writeFileAtomically(file, std::string_view("edited by root"));
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // A replacement file created by root starts out as root's, so a write that renames must hand
    // over owner and group, or an edit by root would take the file away from its user.
    EXPECT_EQ(info.st_uid, nobody->pw_uid);
    EXPECT_EQ(info.st_gid, nobody->pw_gid);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readFileText(file), "edited by root");
    // A stamp taken afterwards still matches, so the returned one already reflects the final
    // owner, group and mode.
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
        // Without MissingFolders::fail the write would make the folder, as the first test relies
        // on.
        writeFileAtomically(folder / "missing" / "notes.txt", std::string_view("new"), MissingFolders::fail);
        ADD_FAILURE() << "the write into a missing folder succeeded";
    } catch (const FileError& error) {
        // reason() is the system's error text alone, while what() puts the action and the path in
        // front of it.
        EXPECT_EQ(error.reason(), "No such file or directory");
        EXPECT_EQ(std::string(error.what()),
            "could not write " + (folder / "missing" / "notes.txt").string() + ": No such file or directory");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));

    // A write that stops half way (a file size limit, which binds root too) replaces nothing.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the file size limit raises SIGXFSZ, which ends the process by default. Once it is
    // ignored, the write call fails with EFBIG instead, and that can be reported as an error.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered: the hard limit stays, so the saved value can be set again
    // without privileges. Two bytes are too few for the 13 of the new text.
    small.rlim_cur = 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The reason is kept and compared only after the limit is lifted, because the limit binds the
    // whole process, including test output that goes to a file.
    std::string reason;
    try {
        writeFileAtomically(file, std::string_view("a longer text"));
    } catch (const FileError& error) {
        reason = error.reason();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(reason, "File too large");

    // A folder nobody may write takes no new file (root may write anywhere, so only others see
    // this; a file already there is written in place).
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0500);
        // Mode 0500 lets the owner list and enter the folder but not add a name. The mode is put
        // back right after, since removing the folder's content needs write permission too.
        EXPECT_THROW(writeFileAtomically(folder / "new.txt", std::string_view("new")), FileError);
        ::chmod(folder.c_str(), 0700);
    }
    // The old text has survived both the write that stopped half way and the refused new file, and
    // notes.txt is still the only entry.
    EXPECT_EQ(readFileText(file), "old");
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator {}),
        1);
    std::filesystem::remove_all(folder);
}

namespace {

// Hidden names count too, while "." and ".." do not, so a leftover temporary file shows up
// whatever it is called.
std::size_t entriesIn(const std::filesystem::path& folder)
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator {}));
}

// An access or default ACL as the kernel keeps it in system.posix_acl_*: a version, then
// (tag, permissions, id) entries sorted by tag and id.
std::string aclValue(std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries)
{
    std::string value;
    // Copies a number as it lies in memory, so its type decides how many bytes it takes: 4 for the
    // version, then 2 + 2 + 4 for an entry. The six entries of the ACL in the test below give 4 +
    // 6 * 8 = 52 bytes.
    const auto append
        = [&](auto number) { value.append(reinterpret_cast<const char*>(&number), sizeof number); };
    append(std::uint32_t { 2 });
    for (const auto& [tag, permissions, id] : entries) {
        append(tag);
        append(permissions);
        append(id);
    }
    return value;
}

// Goes into entries that name no particular user or group. The kernel uses the same value there,
// so an ACL read back can be compared byte for byte.
constexpr std::uint32_t noId = 0xFFFFFFFF;
// The tags: the owner, a user, the owning group, a group, the mask, others.
constexpr std::uint16_t owner = 0x01, user = 0x02, owningGroup = 0x04, group = 0x08, mask = 0x10,
                        others = 0x20;

// Gives nothing when the call fails for whatever reason: the attribute is absent, the file system
// has none, or the value is longer than the 4096 bytes offered.
std::optional<std::string> attribute(const std::filesystem::path& path, const char* name)
{
    std::string value(4096, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0)
        return std::nullopt;
    // getxattr returns the value's real length, and the unused zeros of the buffer would spoil a
    // comparison.
    value.resize(static_cast<std::size_t>(size));
    return value;
}

} // namespace

TEST(FileSystem, AWriteKeepsTheFilesACLAndExtendedAttributes)
{
    const std::filesystem::path folder = freshFolder();
    const std::filesystem::path file = folder / "shared.txt";
    writeFileAtomically(file, std::string_view("first"));
    // user:nobody:rw-, group:daemon:r--, group::r--, mask::rw-: the group bits show the mask.
    const std::string acl = aclValue({ { owner, 6, noId }, { user, 6, 65534 }, { owningGroup, 4, noId },
        { group, 4, 1 }, { mask, 6, noId }, { others, 0, noId } });
    // The 7 bytes are "scanner" without its terminating zero, which is why the value compares
    // equal to the plain text later.
    if (::setxattr(file.c_str(), "user.origin", "scanner", 7, 0) != 0
        || ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the file system keeps no ACL or user attribute here: " << std::strerror(errno);
    // A default ACL on the folder is for new files, not for this one's new content.
    const std::string inherited = aclValue({ { owner, 7, noId }, { user, 7, 1 }, { owningGroup, 7, noId },
        { mask, 7, noId }, { others, 7, noId } });
    // Files created in the folder from here on inherit this ACL, a temporary file included. Unless
    // the write replaces it, user 1 would gain access to the new content.
    ASSERT_EQ(
        ::setxattr(folder.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0), 0);
    // The copy is created after the default ACL is set and so may start with an inherited one.
    // That is removed before the chmod, because with an ACL present the group bits would set its
    // mask instead of the group's own rights.
    std::filesystem::copy_file(file, folder / "plain.txt");
    ::removexattr((folder / "plain.txt").c_str(), "system.posix_acl_access");
    ::chmod((folder / "plain.txt").c_str(), 0640);

    const FileStamp before = *fileStamp(file);
    const FileStamp written = writeFileAtomically(file, std::string_view("second"));
    writeFileAtomically(folder / "plain.txt", std::string_view("second"));
    EXPECT_EQ(readFileText(file), "second");
    EXPECT_NE(written.inode, before.inode); // renamed, not written in place
    EXPECT_EQ(written, fileStamp(file));
    // The name now leads to a new inode, so the attribute and the ACL are here only because the
    // write carried them over.
    EXPECT_EQ(attribute(file, "user.origin"), "scanner");
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), acl);
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The owner's 6, the mask's 6 in place of the group bits, and 0 for others make 0660, although
    // the owning group itself may only read.
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    // A file that had no ACL must not pick up the folder's default one through its replacement.
    EXPECT_EQ(attribute(folder / "plain.txt", "system.posix_acl_access"), std::nullopt);
    ASSERT_EQ(::stat((folder / "plain.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entriesIn(folder), 2u);
    std::filesystem::remove_all(folder);
}

// Each case sets up a target that makes the usual temporary file and rename difficult, then
// expects the new text, a matching stamp and no extra entry.
TEST(FileSystem, AWriteThatCannotRenameWritesTheFileItself)
{
    struct Case {
        // Also the trace label that tells which case failed.
        const char* name;
        // Makes the file the write goes to (with "old" in it); false when this system cannot.
        std::function<bool(const std::filesystem::path& folder, std::filesystem::path& file)> make;
        // Takes back what make did so that the folder can be removed; empty when there is nothing
        // to take back.
        std::function<void(const std::filesystem::path& folder, const std::filesystem::path& file)> undo;
        // Whether the inode must stay the same: true where a rename is impossible, false where it
        // still works.
        bool inPlace;
    };
    // 127 two-byte characters and one more byte: as long as a name may be.
    std::string longest;
    // 127 * 2 + 1 = 255 bytes. A temporary name formed by adding to this one would be too long for
    // the file system, so the rename works only with a shortened name.
    for (int i = 0; i < 127; ++i)
        longest += "\xC3\xA9";
    longest += "x";
    const Case cases[] = {
        { "a name of 255 bytes",
            [&](const std::filesystem::path& folder, std::filesystem::path& file) {
                file = folder / longest;
                writeFileAtomically(file, std::string_view("old")); // new, with a shorter temporary name
                return true;
            },
            {}, false },
        { "a folder that takes no new file",
            [](const std::filesystem::path& folder, std::filesystem::path& file) {
                // The file has to exist before the folder is closed: an existing file can still be
                // written there, but no temporary file can be made beside it.
                file = folder / "notes.txt";
                writeFileAtomically(file, std::string_view("old"));
                if (::geteuid() != 0)
                    return ::chmod(folder.c_str(), 0500) == 0;
                // Root writes in any folder but an immutable one.
                const FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                int flags = 0;
                // Some file systems keep no such flags, and the case is then passed over.
                if (::ioctl(descriptor.get(), FS_IOC_GETFLAGS, &flags) != 0)
                    return false;
                // Added to the flags just read, so that the others on the folder stay as they
                // were.
                flags |= FS_IMMUTABLE_FL;
                return ::ioctl(descriptor.get(), FS_IOC_SETFLAGS, &flags) == 0;
            },
            [](const std::filesystem::path& folder, const std::filesystem::path&) {
                ::chmod(folder.c_str(), 0700);
                const FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                int flags = 0;
                if (::ioctl(descriptor.get(), FS_IOC_GETFLAGS, &flags) == 0) {
                    // For root this is the step that counts, as its make left the mode alone. For
                    // other users the chmod before it is enough.
                    flags &= ~FS_IMMUTABLE_FL;
                    ::ioctl(descriptor.get(), FS_IOC_SETFLAGS, &flags);
                }
            },
            true },
        { "a file mounted on its name",
            [](const std::filesystem::path& folder, std::filesystem::path& file) {
                file = folder / "mounted.txt";
                writeFileAtomically(folder / "source.txt", std::string_view("old"));
                // A bind mount needs an existing file to cover. While mounted, the name shows
                // source.txt with "old", and "hidden" lies beneath it.
                writeFileAtomically(file, std::string_view("hidden"));
                // Renaming onto a mount point fails, so only writing in place can work. Without
                // the privilege to mount, this returns false and the case is passed over.
                return ::mount((folder / "source.txt").c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0;
            },
            [](const std::filesystem::path&, const std::filesystem::path& file) {
                ::umount2(file.c_str(), MNT_DETACH);
            },
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = freshFolder();
        // Declared before the cleanup object, which refers to it and to the folder. Locals are
        // destroyed in reverse order, so both still exist when the cleanup runs.
        std::filesystem::path file;
        // Undone whichever way the case ends: an immutable folder would stay for good.
        const std::shared_ptr<void> cleanup(nullptr, [&](void*) {
            // A shared_ptr calls its deleter even for a null pointer, which a unique_ptr would
            // not, so this runs on every way out of the loop body, continue included. The test for
            // undo matters because calling an empty std::function throws.
            if (c.undo)
                c.undo(folder, file);
            // Comes after undo, since an immutable folder or a mounted file cannot be deleted.
            std::filesystem::remove_all(folder);
        });
        bool made = false;
        try {
            made = c.make(folder, file);
        } catch (const FileError& failure) {
            ADD_FAILURE() << failure.what();
            continue;
        }
        if (!made)
            continue; // not on this system
        // Counted after make, because the cases start with different numbers: two entries for the
        // mounted file, one for the others.
        const std::size_t entries = entriesIn(folder);
        const FileStamp before = *fileStamp(file);
        // A failure is stored rather than ending the case, so the content and the entries are
        // still checked and the message appears in the comparison.
        std::string error;
        try {
            const FileStamp written = writeFileAtomically(file, std::string_view("the new text"));
            EXPECT_EQ(written, fileStamp(file));
            // Works in both directions: a case that should rename fails if the inode stayed, and
            // one that should write in place fails if it changed.
            EXPECT_EQ(written.inode == before.inode, c.inPlace);
        } catch (const FileError& failure) {
            error = failure.what();
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(readFileText(file), "the new text");
        EXPECT_EQ(entriesIn(folder), entries); // no copy left behind
    }
}

// Such a node must be neither written to nor replaced: a rename would put a regular file where the
// pipe or device was.
TEST(FileSystem, AWriteRefusesWhatIsNotARegularFile)
{
    const std::filesystem::path folder = freshFolder();
    struct Case {
        const char* name;
        std::function<int(const std::filesystem::path&)> make;
        // The file type the node must still have after the refused write.
        mode_t type;
    };
    const Case cases[] = {
        { "fifo", [](const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0666); }, S_IFIFO },
        // The same device as /dev/null; only root may make one.
        { "character device",
            [](const std::filesystem::path& p) {
                return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3));
            },
            S_IFCHR },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path node = folder / c.name;
        if (c.make(node) != 0)
            continue; // not allowed here
        try {
            writeFileAtomically(node, std::string_view("text"));
            ADD_FAILURE() << "wrote over the node";
        } catch (const FileError& error) {
            EXPECT_EQ(error.reason(), "Not a regular file");
        }
        struct stat info { };
        ASSERT_EQ(::lstat(node.c_str(), &info), 0);
        // S_IFMT keeps only the type bits, so the umask's effect on the permissions does not
        // matter here.
        EXPECT_EQ(info.st_mode & S_IFMT, c.type);
    }
    // Root can make both nodes, giving 2, and other users only the fifo, giving 2 - 1 = 1. A
    // leftover temporary file would raise the count.
    EXPECT_EQ(entriesIn(folder), 2u - (::geteuid() != 0 ? 1u : 0u));
    std::filesystem::remove_all(folder);
}

TEST(FileSystem, TheStampSeesARewriteThatPutsTheModificationTimeBack)
{
    const std::filesystem::path folder = freshFolder();
    const std::filesystem::path file = folder / "notes.txt";
    const FileStamp written = writeFileAtomically(file, std::string_view("notes"));
    struct stat info { };
    // The times are read before the rewrite so that they can be put back afterwards.
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    const FileDescriptor descriptor(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    // Five bytes over five bytes through the same inode: neither size nor inode gives the change
    // away.
    ASSERT_EQ(::pwrite(descriptor.get(), "NOTES", 5, 0), 5);
    const timespec times[2] = { info.st_atim, info.st_mtim };
    ASSERT_EQ(::futimens(descriptor.get(), times), 0);
    const FileStamp now = *fileStamp(file);
    EXPECT_EQ(now.size, written.size);
    EXPECT_EQ(now.modifiedNanoseconds, written.modifiedNanoseconds);
    EXPECT_EQ(now.inode, written.inode);
    // Size, modification time and inode agree, so something else in the stamp must differ. The
    // kernel's change time can show it: the write and futimens both move it, and futimens cannot
    // set it back.
    EXPECT_NE(now, written);
    std::filesystem::remove_all(folder);
}

TEST(FileSystem, ReadingAMissingFileNamesIt)
{
    try {
        readFileBytes("/nonexistent/zeph-file");
        // Reached only when the read does not throw.
        FAIL();
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), "could not read /nonexistent/zeph-file: No such file or directory");
    }
}

TEST(FileSystem, DataDirectoryFollowsXdgDataHome)
{
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    // An absolute XDG_DATA_HOME is taken as it is, with the program's name added.
    EXPECT_EQ(dataDirectory("Zeph"), "/tmp/xdg-data/Zeph");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::setenv("HOME", "/home/someone", 1);
    // The XDG rules call for absolute paths, so the relative value is ignored and the folder under
    // HOME is used.
    EXPECT_EQ(dataDirectory("Quorvane"), "/home/someone/.local/share/Quorvane");
    ::unsetenv("XDG_DATA_HOME");
}

TEST(FileSystem, ReadingGivesTheWholeFileAtAnySize)
{
    const std::filesystem::path folder = freshFolder();
    // The sizes are an empty file, a single byte, one byte more than 64 KiB, and 9 MiB, so a read
    // that stops after one block would show.
    for (const std::size_t size :
        { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 65537 }, std::size_t { 9 } << 20 }) {
        SCOPED_TRACE(size);
        std::string text(size, '\0');
        // 251 is not a divisor of usual block sizes, so a repeated or misplaced block shows: the
        // byte at 65536 is 25, not 0 as at the start.
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>(i % 251);
        writeFileAtomically(folder / "f", std::string_view(text));
        const std::vector<std::uint8_t> bytes = readFileBytes(folder / "f");
        // With both ends given, std::equal also compares lengths. The cast is needed where char is
        // signed: 200 is stored as -56 and would not equal the byte 200.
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
    // With 4096-byte pages, the 20580 bytes span six pages and the cut leaves 4106. The second
    // page keeps 10 bytes and the kernel zeroes its rest; the four pages after it lie beyond the
    // file's end, where a plain access raises SIGBUS.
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
        // A byte adds to at most one of the counters, so the totals 4106 and 16474 together
        // account for the whole old size.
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
    // mmap refuses a length of zero, so an empty file gives a null pointer that callers must check
    // for, while a missing file throws.
    EXPECT_EQ(MappedFile::open(folder / "empty"), nullptr);
    EXPECT_THROW(MappedFile::open(folder / "missing"), FileError);
    std::filesystem::remove_all(folder);
}
