/*
 * Connects, listens, accepts and writes on Unix-domain stream sockets through plain system calls.
 * Each socket made here is non-blocking and close-on-exec, so waiting is done in poll or a short
 * sleep against a steady-clock deadline, never inside connect or send. Failures come back as an
 * empty descriptor or false, not as exceptions.
 */
#include "Platform/LocalSocket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform::LocalSocket {

namespace {

// The length check is strict so that the zeroed address keeps a terminating NUL: with Linux's
// 108-byte sun_path, 107 bytes fit and 108 are refused.
bool fillAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Waits for `events` on `socket` until `deadline`; false on time-out or error.
bool waitFor(int socket, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Zero milliseconds left still gets one poll that does not block.
        if (left.count() < 0)
            return false;
        pollfd watched { socket, events, 0 };
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        // poll also wakes for an error or hang-up that was not asked for; without the requested
        // event that counts as failure.
        if (ready > 0)
            return (watched.revents & events) != 0;
        // After a signal the remaining time is worked out anew, so interruptions do not lengthen
        // the wait.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

FileDescriptor connectTo(const std::string& path, std::chrono::milliseconds timeout)
{
    sockaddr_un address;
    if (!fillAddress(path, address))
        return FileDescriptor();
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0)
        return FileDescriptor();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A listener whose backlog is full answers EAGAIN: try again until the deadline.
    for (;;) {
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            break;
        if (errno == EINTR)
            continue;
        // Becoming writable only says that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        if (errno == EINPROGRESS) {
            int failure = 0;
            socklen_t length = sizeof failure;
            if (!waitFor(socket.get(), POLLOUT, deadline)
                || ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0)
                return FileDescriptor();
            break;
        }
        if (errno != EAGAIN || std::chrono::steady_clock::now() >= deadline)
            return FileDescriptor();
        ::usleep(10'000);
    }
    return socket;
}

FileDescriptor listenForUser(const std::string& path)
{
    sockaddr_un final;
    if (!fillAddress(path, final))
        return FileDescriptor();
    const std::filesystem::path target(path);
    // Beside the target, because rename cannot cross file systems.
    std::string folder = (target.parent_path() / ".quorvane-socket-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return FileDescriptor();
    const std::string temporary = folder + "/s";
    FileDescriptor listener;
    sockaddr_un address;
    // The longer temporary name must fit too: it adds 26 bytes to a parent such as "/run/x", so
    // that parent may have at most 81.
    if (fillAddress(temporary, address)) {
        // The order matters: rights are narrowed and listening begins before the rename, so
        // whoever finds the socket at its final path can connect at once. After a successful
        // rename the unlink below finds nothing, and the folder is empty for rmdir.
        FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (socket.get() >= 0
            && ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::chmod(temporary.c_str(), S_IRWXU) == 0 && ::listen(socket.get(), 50) == 0
            && ::rename(temporary.c_str(), path.c_str()) == 0)
            listener = FileDescriptor(socket.release());
    }
    ::unlink(temporary.c_str());
    ::rmdir(folder.c_str());
    return listener;
}

FileDescriptor acceptNext(int listener)
{
    for (;;) {
        // Linux does not pass the listener's flags on to accepted sockets, so they are asked for
        // again.
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection >= 0 || errno != EINTR)
            return FileDescriptor(connection);
    }
}

// One deadline covers all the partial writes. On false, part of the data may already have been
// sent.
bool writeAll(int socket, std::string_view data, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!data.empty()) {
        // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE, which ends the process
        // by default.
        const ssize_t written = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (written > 0) {
            data.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(socket, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

} // namespace Platform::LocalSocket
