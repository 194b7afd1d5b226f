#include "Platform/FileDescriptor.h"

#include <unistd.h>

#include <utility>

namespace Platform {

int FileDescriptor::release() noexcept
{
    return std::exchange(fd_, -1);
}

void FileDescriptor::reset() noexcept
{
    // The field becomes -1 before the close, so a later reset() closes nothing.
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

} // namespace Platform
