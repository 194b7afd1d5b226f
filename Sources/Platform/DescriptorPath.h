#pragma once

#include <filesystem>
#include <optional>

#include <sys/types.h>

namespace Platform {

// An open descriptor of a process, as a path names it: /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N, /proc/PID/fd/N or /proc/PID/task/TID/fd/N.
// Such a path names another file in every process, so it is no file to hand to another process
// or to remember.
struct DescriptorPath {
    pid_t process = 0;
    int descriptor = -1;

    bool operator==(const DescriptorPath&) const = default;
};

// The descriptor `path` names, symbolic links on the way followed (a link to /dev/stdin too);
// none for a path that names no descriptor. A relative path starts at the working folder.
std::optional<DescriptorPath> descriptorPath(const std::filesystem::path& path);

// The descriptor of this process that `path` names; none when it names another process's, or none.
std::optional<int> ownDescriptor(const std::filesystem::path& path);

} // namespace Platform
