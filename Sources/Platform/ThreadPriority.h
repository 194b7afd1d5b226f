#pragma once

namespace Platform {

// Runs the calling thread below the window's thread while it lives: where both share a core, or
// the machine is busy, a key never waits its turn behind a worker's read, decode or pass.
class BelowWindowThread {
public:
    BelowWindowThread();
    ~BelowWindowThread();
    BelowWindowThread(const BelowWindowThread&) = delete;
    BelowWindowThread& operator=(const BelowWindowThread&) = delete;

private:
    int thread_;
    int nice_;
};

} // namespace Platform
