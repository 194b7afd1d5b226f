#pragma once

#include "Platform/Clipboard.h"

#include <string>

namespace Platform {

// The X11 CLIPBOARD selection. Each call opens its own connection to the display.
// Text that is set is served by a detached keeper process, which first offers it to a running
// clipboard manager and otherwise serves it itself until another client takes the selection.
class X11Clipboard final : public Clipboard {
public:
    // An empty name means the display named by $DISPLAY.
    explicit X11Clipboard(std::string displayName = {});

    std::optional<std::string> text() const override;
    void setText(std::string text) override;
    void clear() override;

private:
    std::string displayName_;
};

} // namespace Platform
