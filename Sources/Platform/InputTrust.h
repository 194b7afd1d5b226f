#pragma once

#include <optional>
#include <string>

namespace Platform {

// Whether this process may send synthesised keyboard and pointer input to the desktop.
class InputTrust {
public:
    virtual ~InputTrust() = default;

    // Nothing when input can be sent; otherwise what stands in the way, as a sentence for the user.
    virtual std::optional<std::string> obstacle() const = 0;
};

} // namespace Platform
