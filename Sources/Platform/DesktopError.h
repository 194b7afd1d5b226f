#pragma once

#include <stdexcept>

namespace Platform {

// The desktop could not be reached (no display), or it does not offer what was asked.
class DesktopError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Platform
