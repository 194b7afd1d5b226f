#include "Quorvane/Core/Shell/QuorvaneLaunchForwarder.h"

#include "Platform/JsonReader.h"
#include "Platform/JsonWriter.h"
#include "Platform/LocalSocket.h"
#include "Platform/PeerCredentials.h"
#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Session/QuorvaneSessionStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace Quorvane::QuorvaneLaunchForwarder {

namespace {

constexpr std::chrono::milliseconds socketTimeout { 1000 };
constexpr std::chrono::milliseconds receiverHeadStart { 120 };
// How often a launch that lost the instance lock looks for the winner's socket.
constexpr std::chrono::milliseconds lockPoll { 20 };

bool forwards(const InvocationPayload& payload)
{
    const bool fileSource = payload.invocationSource == InvocationSource::file
        || payload.invocationSource == InvocationSource::inputFile;
    return payload.launchedViaCLI && !payload.ephemeralSession && fileSource && payload.sourceFileURL;
}

std::optional<QString> optionalString(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get_ref<const std::string&>());
}

} // namespace

QString serverName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(u'/'))
        return runtime + u'/' + bundleIdentifier.toString();
    return QDir::tempPath() + u'/' + bundleIdentifier.toString() + u'-' + QString::number(::getuid());
}

QString instanceLockName()
{
    return serverName() + u".lock"_s;
}

std::string notificationJSON(const InvocationPayload& payload, qint64 senderPID)
{
    nlohmann::json userInfo = {
        { "path",
            payload.sourceFileURL ? payload.sourceFileURL->toLocalFile().toStdString() : std::string() },
        { "senderPID", senderPID },
    };
    // The hex view a launch falls back to for a file it could not read as text is its own choice:
    // the running window opens the file as Ctrl+O does, and asks before it shows bytes.
    if (payload.mode != u"auto" && (!isHexModeName(payload.mode) || payload.modeGiven))
        userInfo["mode"] = payload.mode.toStdString();
    if (payload.initialFragment && !payload.initialFragment->isEmpty())
        userInfo["fragment"] = payload.initialFragment->toStdString();
    const nlohmann::json notification = {
        { "name", notificationName.toString().toStdString() },
        { "object", bundleIdentifier.toString().toStdString() },
        { "userInfo", userInfo },
    };
    return Platform::JsonWriter::write(notification, { .escapeSlashes = false });
}

std::optional<ForwardedOpen> decodeNotification(std::string_view json)
{
    nlohmann::json notification;
    try {
        notification = Platform::readJson(json, 8);
    } catch (const Platform::JsonReadError&) {
        return std::nullopt;
    }
    if (!notification.is_object() || optionalString(notification, "name") != notificationName
        || optionalString(notification, "object") != bundleIdentifier)
        return std::nullopt;
    const auto userInfo = notification.find("userInfo");
    if (userInfo == notification.end() || !userInfo->is_object())
        return std::nullopt;
    std::optional<QString> path = optionalString(*userInfo, "path");
    if (!path)
        return std::nullopt;
    ForwardedOpen open { std::move(*path), optionalString(*userInfo, "mode"),
        optionalString(*userInfo, "fragment"), {} };
    if (const auto pid = userInfo->find("senderPID"); pid != userInfo->end() && pid->is_number_integer())
        open.senderPID = pid->get<qint64>();
    return open;
}

bool forwardToRunningInstanceIfNeeded(
    const InvocationPayload& payload, const Platform::PeerCredentials& peers)
{
    if (!forwards(payload))
        return false;
    const QString name = serverName();
    // In a shared temporary folder another user's socket could stand under our name.
    if (const QFileInfo socketFile(name); socketFile.exists() && socketFile.ownerId() != peers.ownUserID())
        return false;
    const Platform::FileDescriptor socket
        = Platform::LocalSocket::connectTo(QFile::encodeName(name).toStdString(), socketTimeout);
    if (socket.get() < 0)
        return false;
    // The file's owner says little (another user may have put it there first, or swapped it since):
    // the process that listens must be this user's, or it learns nothing of the open.
    if (!peers.peerIsOwnUser(socket.get()))
        return false;
    // From here the open belongs to the running instance: a failed write is lost, not retried
    // in a window of our own.
    const std::string message = notificationJSON(payload, QCoreApplication::applicationPid());
    Platform::LocalSocket::writeAll(socket.get(), message, socketTimeout);
    // The receiver reads to the end of the stream: closing is the end of the notification.
    ::shutdown(socket.get(), SHUT_WR);
    std::this_thread::sleep_for(receiverHeadStart);
    return true;
}

LaunchChoice chooseRunningInstance(const InvocationPayload& payload, const Platform::PeerCredentials& peers,
    std::chrono::milliseconds patience)
{
    if (!takesPartInSession(payload))
        return {};
    const std::string lockName = QFile::encodeName(instanceLockName()).toStdString();
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        Platform::FileLock lock = Platform::FileLock::tryTake(lockName);
        if (lock.held())
            return { LaunchRole::runningInstance, std::move(lock) };
        if (lock.state() == Platform::FileLock::State::unavailable) {
            if (forwardToRunningInstanceIfNeeded(payload, peers))
                return { LaunchRole::forwarded, {} };
            return { LaunchRole::runningInstance, {} };
        }
        // The holder may still be starting: its socket comes up before its window does.
        if (!forwards(payload))
            return {};
        if (forwardToRunningInstanceIfNeeded(payload, peers))
            return { LaunchRole::forwarded, {} };
        if (std::chrono::steady_clock::now() >= deadline)
            return {};
        std::this_thread::sleep_for(lockPoll);
    }
}

} // namespace Quorvane::QuorvaneLaunchForwarder
