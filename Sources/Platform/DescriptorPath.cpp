/*
 * Works out which open descriptor of which process a path stands for. descriptorPath() makes the
 * path absolute, then loops: it resolves the folder, lets match() compare folder and name with the
 * known /dev and /proc forms, and otherwise follows one symbolic link and tries again.
 * ownDescriptor() narrows that answer to the calling process.
 */
#include "Platform/DescriptorPath.h"

#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

namespace Platform {

namespace {

namespace fs = std::filesystem;

std::optional<int> number(const std::string& text)
{
    // Nine digits at most keep the value within a 32-bit int: 999999999 fits, while ten digits
    // could overflow.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    return value;
}

// The descriptor that `name` in the resolved `folder` stands for.
std::optional<DescriptorPath> match(const fs::path& folder, const std::string& name)
{
    std::vector<std::string> parts;
    for (const fs::path& part : folder)
        parts.push_back(part.string());
    const pid_t self = ::getpid();
    if (parts == std::vector<std::string> { "/", "dev" }) {
        if (name == "stdin")
            return DescriptorPath { self, 0 };
        if (name == "stdout")
            return DescriptorPath { self, 1 };
        if (name == "stderr")
            return DescriptorPath { self, 2 };
        return std::nullopt;
    }
    const std::optional<int> descriptor = number(name);
    if (!descriptor)
        return std::nullopt;
    if (parts == std::vector<std::string> { "/", "dev", "fd" })
        return DescriptorPath { self, *descriptor };
    // Iterating a path yields the root as a part of its own, so /proc/42/fd has four parts and
    // /proc/42/task/43/fd has six.
    if (parts.size() < 4 || parts[0] != "/" || parts[1] != "proc" || parts.back() != "fd")
        return std::nullopt;
    const std::string& owner = parts[2];
    if (owner == "thread-self")
        return parts.size() == 4 ? std::optional(DescriptorPath { self, *descriptor }) : std::nullopt;
    const std::optional<int> process = owner == "self" ? std::optional<int>(self) : number(owner);
    if (!process)
        return std::nullopt;
    const bool ofProcess = parts.size() == 4;
    // The thread's number is only checked to be a number; the result carries the process from
    // parts[2].
    const bool ofThread = parts.size() == 6 && parts[3] == "task" && number(parts[4]);
    if (!ofProcess && !ofThread)
        return std::nullopt;
    return DescriptorPath { static_cast<pid_t>(*process), *descriptor };
}

} // namespace

std::optional<DescriptorPath> descriptorPath(const fs::path& path)
{
    std::error_code error;
    fs::path current = path;
    if (current.is_relative()) {
        const fs::path here = fs::current_path(error);
        if (!error)
            current = here / current;
    }
    current = current.lexically_normal();
    // As many links as the kernel follows.
    for (int links = 0; links < 40; ++links) {
        const std::string name = current.filename().string();
        // A path that ends in a slash, such as /dev/fd/, has an empty file name.
        if (name.empty())
            return std::nullopt;
        // The folder resolved (/dev/fd and /proc/self are links), the name not: /proc/PID/fd/N is
        // itself a link, to the file the descriptor has open.
        fs::path folder = fs::canonical(current.parent_path(), error);
        if (error)
            folder = current.parent_path();
        // Tried before the link is followed, since one step further the path would be that of the
        // open file.
        if (std::optional<DescriptorPath> found = match(folder, name))
            return found;
        if (!fs::is_symlink(current, error))
            return std::nullopt;
        const fs::path target = fs::read_symlink(current, error);
        if (error)
            return std::nullopt;
        // A relative target counts from the folder that holds the link.
        current = (target.is_absolute() ? target : folder / target).lexically_normal();
    }
    return std::nullopt;
}

std::optional<int> ownDescriptor(const fs::path& path)
{
    const std::optional<DescriptorPath> found = descriptorPath(path);
    if (!found || found->process != ::getpid())
        return std::nullopt;
    return found->descriptor;
}

} // namespace Platform
