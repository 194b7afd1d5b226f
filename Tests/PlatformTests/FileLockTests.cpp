/*
 * Checks a lock tied to a file: who gets it, when it becomes free again and which paths cannot
 * carry it. A lock lasts as long as its FileLock object, so the tests use inner blocks to end it
 * at a known point and then try to take it again. Two tests add a second process, one that dies
 * holding the lock and one that outlives the holder. The rest tell a lock held elsewhere from a
 * path that is unavailable.
 */
#include "Platform/FileLock.h"

#include "ProcessRun.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace Platform;

TEST(FileLock, OneHolderAtATimeAndFreeOnceItGoes)
{
    const TestSupport::TemporaryFolder folder;
    const std::string path = (folder.path() / "a.lock").string();
    {
        const FileLock first = FileLock::tryTake(path);
        EXPECT_EQ(first.state(), FileLock::State::held);
        // The lock file is created for its owner alone, with no access for group or others.
        EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // The second attempt comes from the same process and must still be refused. Classic POSIX
        // record locks would grant it, since they belong to the process.
        EXPECT_EQ(FileLock::tryTake(path).state(), FileLock::State::heldElsewhere);
    }
    EXPECT_TRUE(FileLock::tryTake(path).held());

    // A holder that dies without cleaning up leaves its file behind, but not the lock.
    const TestSupport::ProcessRun crashed = TestSupport::runForked([&] {
        // SIGKILL lets no destructor run, so only the system's closing of the descriptors can free
        // the lock. The child kills itself only if it got the lock, which makes the status check
        // below prove that it held it.
        const FileLock held = FileLock::tryTake(path);
        if (held.held())
            ::kill(::getpid(), SIGKILL);
    });
    EXPECT_EQ(crashed.status, -1);
    EXPECT_TRUE(std::filesystem::exists(path));
    // A file left on disk does not mean a lock is held, so its existence must not be used as the
    // test.
    EXPECT_TRUE(FileLock::tryTake(path).held());
}

TEST(FileLock, ProgramsStartedByTheHolderDoNotKeepIt)
{
    const TestSupport::TemporaryFolder folder;
    const std::string path = (folder.path() / "a.lock").string();
    pid_t child = -1;
    {
        const FileLock held = FileLock::tryTake(path);
        ASSERT_TRUE(held.held());
        char sleepWord[] = "sleep";
        char seconds[] = "30";
        char* arguments[] = { sleepWord, seconds, nullptr };
        // The child starts while the lock is held and sleeps far beyond the block. Had it
        // inherited the lock's descriptor, the lock would still be taken at the next attempt.
        ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, arguments, environ), 0);
    }
    EXPECT_TRUE(FileLock::tryTake(path).held());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(FileLock, WhatCannotServeAsThisUsersLockIsUnavailable)
{
    const TestSupport::TemporaryFolder folder;
    std::ofstream(folder.path() / "target") << "someone's file";
    std::filesystem::create_symlink(folder.path() / "target", folder.path() / "link.lock");
    std::filesystem::create_directory(folder.path() / "folder.lock");
    // The link's target is an ordinary file that could be opened, so the refusal has to come from
    // the link itself. The last name shows that a missing parent folder is not created.
    for (const char* name : { "link.lock", "folder.lock", "missing/a.lock" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FileLock::tryTake((folder.path() / name).string()).state(), FileLock::State::unavailable);
    }
    // Another user's file under the name, where the test may make one.
    const std::string foreign = (folder.path() / "foreign.lock").string();
    std::ofstream(foreign) << "";
    // Giving a file to another user takes root rights, so for other users this part is skipped
    // without failing.
    if (::geteuid() == 0 && ::chown(foreign.c_str(), 65534, 65534) == 0) {
        EXPECT_EQ(FileLock::tryTake(foreign).state(), FileLock::State::unavailable);
    }
}

// A lock on a file that must be there already: a missing one is not made, so a look at a record
// someone just removed leaves nothing behind.
TEST(FileLock, ALockOnAnExistingFileMakesNone)
{
    const TestSupport::TemporaryFolder folder;
    const std::string path = (folder.path() / "record").string();
    EXPECT_EQ(FileLock::tryTakeExisting(path).state(), FileLock::State::unavailable);
    EXPECT_FALSE(std::filesystem::exists(path));
    std::ofstream(path) << "kept";
    {
        const FileLock held = FileLock::tryTakeExisting(path);
        EXPECT_TRUE(held.held());
        // Both ways of taking a lock compete for the same one when they name the same file.
        EXPECT_EQ(FileLock::tryTake(path).state(), FileLock::State::heldElsewhere);
    }
    EXPECT_TRUE(FileLock::tryTakeExisting(path).held());
}
