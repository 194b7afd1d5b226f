#include "Platform/FileLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

FileLock FileLock::tryTake(const std::string& path)
{
    return tryTake(path, O_CREAT);
}

FileLock FileLock::tryTakeExisting(const std::string& path)
{
    return tryTake(path, 0);
}

FileLock FileLock::tryTake(const std::string& path, int flags)
{
    // No link is followed: in a shared folder a link could point the lock at anyone's file.
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | flags, S_IRUSR | S_IWUSR));
    if (file.get() < 0)
        return {};
    // Another user's file under our name could be held by them for ever.
    struct stat status { };
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return {};
    for (;;) {
        if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
            return FileLock(std::move(file), State::held);
        if (errno == EWOULDBLOCK)
            return FileLock(FileDescriptor(), State::heldElsewhere);
        if (errno != EINTR)
            return {};
    }
}

} // namespace Platform
