#pragma once

#include "Quorvane/Core/InvocationPayload.h"
#include "Quorvane/Core/QuorvaneLaunchForwarder.h"

#include <QLocalServer>
#include <QObject>

#include <memory>

namespace Quorvane {

// The receiving side of forwarded opens: the local socket that a second launch hands its file to.
class ForwardedOpenServer final : public QObject {
    Q_OBJECT

public:
    // Serves only a launch that takes part in the session, so a file opened from the shell never
    // lands in a transient window whose Paste Back would hand it back. None for any other launch,
    // when another live instance serves already, or when the socket cannot be made. Needs the
    // application object.
    static std::unique_ptr<ForwardedOpenServer> listenIfTakingPart(const InvocationPayload& payload);

    ~ForwardedOpenServer() override;

signals:
    // One per well-formed notification; anything else that arrives is dropped.
    void forwardedOpen(const Quorvane::ForwardedOpen& open);

private:
    ForwardedOpenServer() = default;
    bool listen();
    void acceptConnections();

    QLocalServer server_{this};
};

} // namespace Quorvane
