#pragma once

#include "Platform/InputTrust.h"

#include <string>

namespace Platform {

// Input can be sent when the X display opens and offers the XTEST extension.
class X11InputTrust final : public InputTrust {
public:
    // An empty name means the display named by $DISPLAY.
    explicit X11InputTrust(std::string displayName = {});

    std::optional<std::string> obstacle() const override;

private:
    std::string displayName_;
};

} // namespace Platform
