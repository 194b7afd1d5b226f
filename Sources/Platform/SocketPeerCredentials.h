#pragma once

#include "Platform/PeerCredentials.h"

namespace Platform {

// The credentials the kernel recorded for a Unix-domain socket's peer (SO_PEERCRED) when it
// connected or started to listen.
class SocketPeerCredentials final : public PeerCredentials {
public:
    std::optional<std::uint32_t> peerUserID(int socketDescriptor) const override;
    std::uint32_t ownUserID() const override;
};

} // namespace Platform
