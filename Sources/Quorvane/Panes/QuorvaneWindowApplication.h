#pragma once

#include "Quorvane/Core/Shell/QuorvaneApp.h"

namespace Quorvane {

// The application with its document window: runs the window until the first result or until
// the window closes.
class QuorvaneWindowApplication final : public QuorvaneApplication {
public:
    QuorvaneWindowApplication(
        int& argc, char** argv, Platform::Clipboard& clipboard, const Platform::PeerCredentials& peers)
        : argc_(argc)
        , argv_(argv)
        , clipboard_(clipboard)
        , peers_(peers)
    {
    }

    std::optional<QuorvaneResult> run(const InvocationPayload& payload, bool servesForwardedOpens) override;
    void showLaunchErrorAlert(const InvocationError& error) override;

private:
    int& argc_;
    char** argv_;
    Platform::Clipboard& clipboard_;
    const Platform::PeerCredentials& peers_;
};

} // namespace Quorvane
