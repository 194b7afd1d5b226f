#pragma once

#include "Platform/Clock.h"

#include <vector>

namespace Platform {

// Time that passes only on paper: each wait is recorded and returns at once.
class FakeClock final : public Clock {
public:
    void sleepFor(std::chrono::microseconds duration) override { sleeps.push_back(duration); }

    std::vector<std::chrono::microseconds> sleeps;
};

} // namespace Platform
