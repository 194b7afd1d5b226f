#pragma once

namespace ZephCore {

// Ends the running zeph command with an exit status. zeph's entry point turns it into the
// process's status, so handlers that end the process still run in-process under test.
// Not a std::exception: a handler's own error handling must not swallow it.
class CommandExit {
public:
    explicit CommandExit(int status) noexcept
        : status_(status)
    {
    }

    int status() const noexcept { return status_; }

private:
    int status_;
};

} // namespace ZephCore
