#pragma once

#include "Quorvane/Core/Session/SessionStore.h"

namespace QuorvaneFakes {

// Keeps the session in memory: a save is what the next load reads.
class FakeSessionStore final : public Quorvane::SessionStore {
public:
    Quorvane::SessionFileReading load() const override { return reading; }
    std::optional<QString> save(const Quorvane::QuorvaneSessionFile& file) override
    {
        if (!failure)
            reading = { file, false };
        return failure;
    }
    std::optional<QString> clear() override
    {
        if (!failure)
            reading = {};
        return failure;
    }

    Quorvane::SessionFileReading reading;
    // Set: every save and clear fails with this reason and changes nothing.
    std::optional<QString> failure;
};

} // namespace QuorvaneFakes
