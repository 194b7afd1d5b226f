#pragma once

#include "Quorvane/Core/Document/InvocationPayload.h"
#include "Quorvane/Core/Shell/QuorvaneLaunchForwarder.h"

#include "Platform/FileDescriptor.h"

#include <QObject>
#include <QString>

#include <memory>

namespace Platform {
class PeerCredentials;
}

class QSocketNotifier;

namespace Quorvane {

// The receiving side of forwarded opens: the local socket that a second launch hands its file to.
class ForwardedOpenServer final : public QObject {
    Q_OBJECT

public:
    // Serves only a launch that takes part in the session, so a file opened from the shell never
    // lands in a transient window whose Paste Back would hand it back. None for any other launch,
    // when another live instance serves already, or when the socket cannot be made. Needs the
    // application object. `peers` must outlive the server: a connection whose sender is not this
    // user's process is dropped unread.
    static std::unique_ptr<ForwardedOpenServer> listenIfTakingPart(
        const InvocationPayload& payload, const Platform::PeerCredentials& peers);

    ~ForwardedOpenServer() override;

    // While off, launches wait in the socket's queue unanswered: the window's own questions while
    // it is built turn the event loop, and an open taken then would find no window to open in.
    void setServing(bool serving);

signals:
    // One per well-formed notification from this user's process; anything else is dropped.
    void forwardedOpen(const Quorvane::ForwardedOpen& open);

private:
    explicit ForwardedOpenServer(const Platform::PeerCredentials& peers)
        : peers_(peers)
    {
    }
    bool listen();
    void acceptConnections();

    const Platform::PeerCredentials& peers_;
    Platform::FileDescriptor listener_;
    QSocketNotifier* waiting_ = nullptr;
    QString name_;
};

} // namespace Quorvane
