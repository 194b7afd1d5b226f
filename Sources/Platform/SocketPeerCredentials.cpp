/*
 * Asks the kernel which user is at the other end of a socket, answering nothing when it cannot
 * tell.
 */
#include "Platform/SocketPeerCredentials.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <type_traits>

namespace Platform {

// The uid is returned without a cast, so a platform with another uid_t must not compile.
static_assert(std::is_same_v<uid_t, std::uint32_t>);

std::optional<std::uint32_t> SocketPeerCredentials::peerUserID(int socketDescriptor) const
{
    if (socketDescriptor < 0)
        return std::nullopt;
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

std::uint32_t SocketPeerCredentials::ownUserID() const
{
    return ::getuid();
}

} // namespace Platform
