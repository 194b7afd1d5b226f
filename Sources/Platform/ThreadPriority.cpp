/*
 * Lifts one thread's nice value to at least 5 through its Linux thread id: 0 becomes 5, 10 stays
 * 10, and other threads keep theirs.
 */
#include "Platform/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace Platform {

BelowWindowThread::BelowWindowThread()
    : thread_(static_cast<int>(::gettid()))
    , nice_(::getpriority(PRIO_PROCESS, static_cast<id_t>(thread_)))
{
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread_), std::max(nice_, 5));
}

BelowWindowThread::~BelowWindowThread()
{
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread_), nice_);
}

} // namespace Platform
