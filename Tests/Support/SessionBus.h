#pragma once

#include <cstdlib>

namespace TestSupport {

// With no session bus set, the D-Bus library forks to start one the first time Qt asks for the
// bus (its accessibility bridge does, as soon as a window lays out). Under the sanitizers that
// child can deadlock on the allocator's lock before it execs, and the parent waits for it
// forever. Tests point the bus at nothing instead, so asking for it fails at once; a bus the
// run already has is kept. Children started by the tests inherit the setting.
inline void keepSessionBusFromAutolaunching()
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zeph-tests-session-bus", 0);
}

} // namespace TestSupport
