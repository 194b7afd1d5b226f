#pragma once

#include "Quorvane/Core/Session/SessionStore.h"

namespace QuorvaneFakes {

// Keeps the session in memory: a save is what the next load reads.
class FakeSessionStore final : public Quorvane::SessionStore {
public:
    Quorvane::SessionFileReading load() const override { return reading; }
    void save(const Quorvane::QuorvaneSessionFile& file) override { reading = {file, false}; }
    void clear() override { reading = {}; }

    Quorvane::SessionFileReading reading;
};

} // namespace QuorvaneFakes
