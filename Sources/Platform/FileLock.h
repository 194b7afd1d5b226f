#pragma once

#include "Platform/FileDescriptor.h"

#include <string>

namespace Platform {

// An exclusive advisory lock (flock) on a file, held while the object lives. The kernel lets go
// of it when the process ends, however it ends, so a crash never leaves it held.
class FileLock {
public:
    enum class State {
        held, // this object holds the lock
        heldElsewhere, // another open of the file holds it, in this process or another
        unavailable, // the file cannot serve as a lock: a missing folder, another user's file, a link
    };

    // Tries once, without waiting. A missing file is made, readable by this user only. The
    // descriptor is closed on exec, so programs started later do not keep the lock.
    static FileLock tryTake(const std::string& path);
    // The same on a file that must exist already: a missing one is unavailable, and none is made.
    static FileLock tryTakeExisting(const std::string& path);

    FileLock() = default;

    State state() const { return state_; }
    bool held() const { return state_ == State::held; }

private:
    static FileLock tryTake(const std::string& path, int flags);
    FileLock(FileDescriptor file, State state)
        : file_(std::move(file))
        , state_(state)
    {
    }

    FileDescriptor file_;
    State state_ = State::unavailable;
};

} // namespace Platform
