#pragma once

#include <cstdint>
#include <optional>

namespace Platform {

// Who is at the other end of a connected local socket, so that a socket in a shared folder is
// trusted only when this user's own process holds its other end.
class PeerCredentials {
public:
    virtual ~PeerCredentials() = default;

    // The user id of the process at the other end of the connected socket: the one that listens,
    // seen from a client, or the one that connected, seen from a server. Nothing when the system
    // cannot tell.
    virtual std::optional<std::uint32_t> peerUserID(int socketDescriptor) const = 0;
    // The real user id of this process.
    virtual std::uint32_t ownUserID() const = 0;

    // Whether the other end runs as this process's user; false when that cannot be told.
    bool peerIsOwnUser(int socketDescriptor) const { return peerUserID(socketDescriptor) == ownUserID(); }
};

} // namespace Platform
