/*
 * Blocks the calling thread for a positive duration; zero or less returns at once.
 */
#include "Platform/Clock.h"

#include <thread>

namespace Platform {

void SystemClock::sleepFor(std::chrono::microseconds duration)
{
    if (duration.count() > 0)
        std::this_thread::sleep_for(duration);
}

} // namespace Platform
