#pragma once

#include <QString>

namespace Quorvane {

// Asks the user a yes-or-no question in a modal warning alert.
class WindowPrompter {
public:
    virtual ~WindowPrompter() = default;

    // True only when the user chose `confirmTitle`, the first button.
    virtual bool confirm(const QString& message, const QString& informativeText, const QString& confirmTitle,
                         const QString& cancelTitle) = 0;
};

} // namespace Quorvane
