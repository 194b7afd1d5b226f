#include "Quorvane/Core/Shell/ForwardedOpenServer.h"

#include "Quorvane/Core/Session/QuorvaneSessionStore.h"
#include "Platform/PeerCredentials.h"

#include <QLocalSocket>
#include <QTimer>

namespace Quorvane {

namespace {

// A notification is a few hundred bytes; a path is at most 4 KiB.
constexpr qint64 largestNotification = 64 * 1024;
constexpr int senderTimeoutMilliseconds = 5000;

bool someoneServes(const QString& name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    return probe.waitForConnected(200);
}

} // namespace

std::unique_ptr<ForwardedOpenServer> ForwardedOpenServer::listenIfTakingPart(const InvocationPayload& payload,
                                                                            const Platform::PeerCredentials& peers)
{
    if (!takesPartInSession(payload))
        return nullptr;
    std::unique_ptr<ForwardedOpenServer> server(new ForwardedOpenServer(peers));
    if (!server->listen())
        return nullptr;
    return server;
}

ForwardedOpenServer::~ForwardedOpenServer()
{
    server_.close();
}

bool ForwardedOpenServer::listen()
{
    const QString name = QuorvaneLaunchForwarder::serverName();
    // Listening with access options renames a new socket over the name, so a live instance's
    // socket would be taken silently: ask first. A socket left by a crash refuses and is replaced.
    if (someoneServes(name))
        return false;
    QLocalServer::removeServer(name);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &ForwardedOpenServer::acceptConnections);
    return server_.listen(name);
}

void ForwardedOpenServer::acceptConnections()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        // The socket's folder may be shared with other users: only this user's launches hand over
        // files to open.
        if (!peers_.peerIsOwnUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [socket, received] {
            received->append(socket->readAll());
            if (received->size() > largestNotification)
                socket->abort();
        });
        // The sender closes once it has written its one notification.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, received] {
            received->append(socket->readAll());
            socket->deleteLater();
            if (received->size() > largestNotification)
                return;
            if (std::optional<ForwardedOpen> open
                = QuorvaneLaunchForwarder::decodeNotification(std::string_view(received->constData(),
                                                                               static_cast<std::size_t>(received->size()))))
                emit forwardedOpen(*open);
        });
        QTimer::singleShot(senderTimeoutMilliseconds, socket, &QLocalSocket::abort);
    }
}

} // namespace Quorvane
