#pragma once

#include <string>
#include <vector>

struct _XDisplay;

namespace TestSupport {

// A focused top-level window that records the key presses it receives.
class KeyRecordingWindow {
public:
    // Throws std::runtime_error when the display cannot be opened or the window gets no focus.
    explicit KeyRecordingWindow(const std::string& displayName);
    ~KeyRecordingWindow();
    KeyRecordingWindow(const KeyRecordingWindow&) = delete;
    KeyRecordingWindow& operator=(const KeyRecordingWindow&) = delete;

    // The presses of other than modifier keys received so far, each as its keysym's name and the modifiers
    // held: "H+shift", "Return", "c+ctrl+alt".
    std::vector<std::string> keyPresses();

private:
    _XDisplay* display_;
    unsigned long window_ = 0;
    std::vector<std::string> presses_;
};

} // namespace TestSupport
