#pragma once

#include "Platform/FileDescriptor.h"

#include <chrono>
#include <string>
#include <string_view>

namespace Platform {

// Unix-domain stream sockets named by a path, without a network library: the launch hand-over is
// the only socket a window uses, and it must not cost the launch a library load.
namespace LocalSocket {

// Connects to the listener at `path`, waiting up to `timeout` while its backlog is full. Owns
// nothing when nobody listens there or the path is longer than a socket name can be.
FileDescriptor connectTo(const std::string& path, std::chrono::milliseconds timeout);

// A non-blocking listening socket at `path` that only this user may connect to. It is made in a
// private folder beside `path` and renamed over it, so it is never reachable with wider rights;
// whatever stood at `path` is replaced. Owns nothing on failure.
FileDescriptor listenForUser(const std::string& path);

// The next waiting connection of a non-blocking listener, itself non-blocking; owns nothing when
// none waits.
FileDescriptor acceptNext(int listener);

// Writes all of `data`, waiting up to `timeout` in all for room; false when it could not.
bool writeAll(int socket, std::string_view data, std::chrono::milliseconds timeout);

} // namespace LocalSocket

} // namespace Platform
