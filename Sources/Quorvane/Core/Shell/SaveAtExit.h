#pragma once

#include <functional>
#include <thread>

namespace Quorvane {

// Runs `save` when exit() ends the process while this object lives, on the thread that made it.
// A broken X connection (the display server ended, a remote session dropped) ends the program
// that way: Qt prints "The X11 connection broke" and calls exit(1) from inside the event loop,
// past every return path of the run, with the window's model still in memory. The exit status
// stays the one exit() was given. One instance at a time.
class SaveAtExit {
public:
    explicit SaveAtExit(std::function<void()> save);
    ~SaveAtExit();
    SaveAtExit(const SaveAtExit&) = delete;
    SaveAtExit& operator=(const SaveAtExit&) = delete;

private:
    static void runAtExit();

    std::function<void()> save_;
    std::thread::id thread_;
};

} // namespace Quorvane
