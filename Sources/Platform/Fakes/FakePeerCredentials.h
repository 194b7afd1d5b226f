/*
 * Gives the two user IDs set at construction, whichever socket is asked about, and notes each
 * descriptor in call order.
 */
#pragma once

#include "Platform/PeerCredentials.h"

#include <vector>

namespace Platform {

// Answers `peer` for every socket and records the descriptors asked about.
class FakePeerCredentials final : public PeerCredentials {
public:
    FakePeerCredentials(std::optional<std::uint32_t> peer, std::uint32_t own)
        : peer_(peer)
        , own_(own)
    {
    }

    std::optional<std::uint32_t> peerUserID(int socketDescriptor) const override
    {
        asked_.push_back(socketDescriptor);
        return peer_;
    }
    std::uint32_t ownUserID() const override { return own_; }

    const std::vector<int>& askedDescriptors() const { return asked_; }

private:
    std::optional<std::uint32_t> peer_;
    std::uint32_t own_;
    // Mutable because peerUserID() is const and still has to record its argument.
    mutable std::vector<int> asked_;
};

} // namespace Platform
