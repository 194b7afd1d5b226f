#pragma once

#include <chrono>

namespace Platform {

// The waits of commands that pace their work.
class Clock {
public:
    virtual ~Clock() = default;

    // Blocks the calling thread for `duration`; zero or less returns at once.
    virtual void sleepFor(std::chrono::microseconds duration) = 0;
};

// The real passage of time.
class SystemClock final : public Clock {
public:
    void sleepFor(std::chrono::microseconds duration) override;
};

} // namespace Platform
