#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace Platform {

// The clipboard could not be reached: no display, or its owner did not answer.
class ClipboardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desktop's clipboard of text. Text is UTF-8 and round-trips byte for byte.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // The clipboard's text; nothing when no one offers text.
    virtual std::optional<std::string> text() const = 0;
    // Puts `text` on the clipboard; it stays there after this process has ended.
    virtual void setText(std::string text) = 0;
    // Leaves the clipboard with no owner, so it holds nothing.
    virtual void clear() = 0;
};

} // namespace Platform
