/*
 * Runs an xdotool search again and again until it prints something or the time limit is over, and
 * returns the first line.
 */
#include "WindowSearch.h"

#include <thread>

namespace TestSupport {

std::string findWindow(const std::vector<std::string>& arguments, const Environment& environment,
    std::chrono::milliseconds timeLimit)
{
    std::vector<std::string> command { "xdotool", "search" };
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    for (;;) {
        const std::string found = runProgram(command, {}, environment, std::chrono::seconds(10)).output;
        const std::string first = found.substr(0, found.find('\n'));
        // The clock is read after a search, so even a limit of zero searches once.
        if (!first.empty() || std::chrono::steady_clock::now() >= deadline)
            return first;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace TestSupport
