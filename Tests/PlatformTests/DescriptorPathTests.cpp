/*
 * Checks which paths count as names of a process's file descriptor, and which process and number
 * they give. One table drives two functions: descriptorPath names the process and descriptor, and
 * ownDescriptor gives the number only when the process is this one. Symbolic links in a temporary
 * folder cover names that reach a descriptor indirectly.
 */
#include "Platform/DescriptorPath.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using namespace Platform;

TEST(DescriptorPath, NamesOfADescriptorAreKnownWhereverTheyLead)
{
    const pid_t self = ::getpid();
    const std::string pid = std::to_string(self);
    std::string pattern = (std::filesystem::temp_directory_path() / "descriptor-path-XXXXXX").string();
    const std::filesystem::path folder = ::mkdtemp(pattern.data());
    std::filesystem::create_symlink("/dev/stdin", folder / "input");
    std::filesystem::create_symlink("/proc/self/fd/7", folder / "seven");
    // This link leads to an ordinary path, so being a link is not enough to count.
    std::filesystem::create_symlink("/etc/hostname", folder / "plain");

    // The descriptors need not be open, and the process need not exist: 999999999 is beyond the
    // process ids Linux gives out. A folder that is merely called "fd" does not count.
    const struct {
        std::filesystem::path path;
        std::optional<DescriptorPath> named;
    } cases[] = {
        { "/dev/stdin", DescriptorPath { self, 0 } },
        { "/dev/stdout", DescriptorPath { self, 1 } },
        { "/dev/stderr", DescriptorPath { self, 2 } },
        { "/dev/fd/63", DescriptorPath { self, 63 } },
        { "/dev/./fd/63", DescriptorPath { self, 63 } },
        { "/proc/self/fd/0", DescriptorPath { self, 0 } },
        { "/proc/thread-self/fd/5", DescriptorPath { self, 5 } },
        { "/proc/" + pid + "/fd/12", DescriptorPath { self, 12 } },
        { "/proc/" + pid + "/task/" + pid + "/fd/3", DescriptorPath { self, 3 } },
        { "/proc/1/fd/4", DescriptorPath { 1, 4 } },
        { "/proc/999999999/fd/4", DescriptorPath { 999999999, 4 } },
        { folder / "input", DescriptorPath { self, 0 } },
        { folder / "seven", DescriptorPath { self, 7 } },
        { "/dev/null", std::nullopt },
        { "/dev/fd", std::nullopt },
        { "/dev/fd/x", std::nullopt },
        { "/proc/self/status", std::nullopt },
        { "/proc/self/fdinfo/0", std::nullopt },
        { folder / "fd" / "3", std::nullopt },
        { folder / "plain", std::nullopt },
        { "relative/name.txt", std::nullopt },
    };
    for (const auto& [path, named] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(descriptorPath(path), named);
        // A path such as /proc/1/fd/4 is recognised, yet ownDescriptor must give nothing for it
        // when process 1 is another process.
        const bool own = named && named->process == self;
        EXPECT_EQ(ownDescriptor(path), own ? std::optional<int>(named->descriptor) : std::nullopt);
    }
    std::filesystem::remove_all(folder);
}
