#include "Quorvane/Core/Shell/ForwardedOpenServer.h"

#include "Platform/LocalSocket.h"
#include "Platform/PeerCredentials.h"
#include "Quorvane/Core/Session/QuorvaneSessionStore.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace Quorvane {

namespace {

// A notification is a few hundred bytes; a path is at most 4 KiB.
constexpr qint64 largestNotification = 64 * 1024;
constexpr int senderTimeoutMilliseconds = 5000;

bool someoneServes(const QString& name)
{
    return Platform::LocalSocket::connectTo(
               QFile::encodeName(name).toStdString(), std::chrono::milliseconds(200))
               .get()
        >= 0;
}

// One sender's connection: read to its end, or dropped when it sends too much or too slowly.
class SenderConnection final : public QObject {
public:
    SenderConnection(
        Platform::FileDescriptor socket, QObject* parent, std::function<void(const QByteArray&)> received)
        : QObject(parent)
        , socket_(std::move(socket))
        , received_(std::move(received))
    {
        readable_ = new QSocketNotifier(socket_.get(), QSocketNotifier::Read, this);
        connect(readable_, &QSocketNotifier::activated, this, &SenderConnection::read);
        QTimer::singleShot(senderTimeoutMilliseconds, this, &QObject::deleteLater);
    }

    // The notifier goes before the descriptor it watches is closed.
    ~SenderConnection() override { delete readable_; }

private:
    void read()
    {
        char chunk[16 * 1024];
        for (;;) {
            const ssize_t count = ::recv(socket_.get(), chunk, sizeof chunk, 0);
            if (count > 0) {
                data_.append(chunk, count);
                if (data_.size() > largestNotification)
                    return finish(false);
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // The sender closes once it has written its one notification.
            return finish(count == 0);
        }
    }

    void finish(bool complete)
    {
        readable_->setEnabled(false);
        deleteLater();
        if (complete)
            received_(data_);
    }

    Platform::FileDescriptor socket_;
    std::function<void(const QByteArray&)> received_;
    QSocketNotifier* readable_ = nullptr;
    QByteArray data_;
};

} // namespace

std::unique_ptr<ForwardedOpenServer> ForwardedOpenServer::listenIfTakingPart(
    const InvocationPayload& payload, const Platform::PeerCredentials& peers)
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
    // The notifiers go before the descriptors they watch are closed.
    qDeleteAll(children());
    // As a closing listener does, the name goes with it.
    if (listener_.get() >= 0)
        ::unlink(QFile::encodeName(name_).constData());
}

bool ForwardedOpenServer::listen()
{
    const QString name = QuorvaneLaunchForwarder::serverName();
    // The socket is made apart and renamed over the name, so a live instance's socket would be
    // taken silently: ask first. A socket left by a crash refuses and is replaced.
    if (someoneServes(name))
        return false;
    listener_ = Platform::LocalSocket::listenForUser(QFile::encodeName(name).toStdString());
    if (listener_.get() < 0)
        return false;
    name_ = name;
    waiting_ = new QSocketNotifier(listener_.get(), QSocketNotifier::Read, this);
    connect(waiting_, &QSocketNotifier::activated, this, &ForwardedOpenServer::acceptConnections);
    return true;
}

void ForwardedOpenServer::setServing(bool serving)
{
    waiting_->setEnabled(serving);
}

void ForwardedOpenServer::acceptConnections()
{
    for (Platform::FileDescriptor socket = Platform::LocalSocket::acceptNext(listener_.get());
         socket.get() >= 0; socket = Platform::LocalSocket::acceptNext(listener_.get())) {
        // The socket's folder may be shared with other users: only this user's launches hand over
        // files to open.
        if (!peers_.peerIsOwnUser(socket.get()))
            continue;
        new SenderConnection(std::move(socket), this, [this](const QByteArray& received) {
            if (std::optional<ForwardedOpen> open = QuorvaneLaunchForwarder::decodeNotification(
                    std::string_view(received.constData(), static_cast<std::size_t>(received.size()))))
                emit forwardedOpen(*open);
        });
    }
}

} // namespace Quorvane
