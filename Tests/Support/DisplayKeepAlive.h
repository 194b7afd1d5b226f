#pragma once

struct _XDisplay;

namespace TestSupport {

// Holds a connection to $DISPLAY. An X server without -noreset resets when its last client
// leaves, refusing connections meanwhile; tests whose clipboard owners come and go keep one
// client connected throughout. available() is false when there is no display.
class DisplayKeepAlive {
public:
    DisplayKeepAlive();
    ~DisplayKeepAlive();
    DisplayKeepAlive(const DisplayKeepAlive&) = delete;
    DisplayKeepAlive& operator=(const DisplayKeepAlive&) = delete;

    bool available() const { return connection_ != nullptr; }

private:
    _XDisplay* connection_;
};

} // namespace TestSupport
