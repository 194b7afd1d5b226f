#pragma once

#include "Quorvane/Core/Document/InvocationPayload.h"

#include "Platform/FileLock.h"

#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {
class PeerCredentials;
}

namespace Quorvane {

// A file open handed over by a second launch.
struct ForwardedOpen {
    QString path;
    std::optional<QString> mode; // an AppMode raw value or "hex"; none for auto
    std::optional<QString> fragment; // never empty
    std::optional<qint64> senderPID; // informative only

    bool operator==(const ForwardedOpen&) const = default;
};

// The sending side of the hand-over: a command-line file open goes to the running instance
// that takes part in the session, over a local socket named after the bundle identifier.
namespace QuorvaneLaunchForwarder {

inline constexpr QStringView bundleIdentifier = u"com.dunmere.Quorvane";
inline constexpr QStringView notificationName = u"com.dunmere.Quorvane.forwardOpen";

// $XDG_RUNTIME_DIR/com.dunmere.Quorvane, else com.dunmere.Quorvane-<uid> in the temporary folder.
QString serverName();
// The server name with ".lock": held for its whole life by the launch whose window serves the
// session, taken before it listens.
QString instanceLockName();

// The notification as the wire carries it: one JSON object with "name", "object" and "userInfo"
// ("path" and "senderPID" always, "mode" unless it is exactly "auto" or a hex view the launch chose
// itself, "fragment" unless empty).
std::string notificationJSON(const InvocationPayload& payload, qint64 senderPID);
// None unless the text is that notification with a string "path"; a "mode" or "fragment" that is
// not a string is ignored.
std::optional<ForwardedOpen> decodeNotification(std::string_view json);

// Only a non-ephemeral command-line launch of a file (a path, --file or --input-file) forwards.
// True when a running instance took the open: the caller then exits 0, after the 120 ms that
// leave the receiver time to come to the front. False when this process must run the app; so
// also when the socket's listener is not this user's process (`peers` tells).
bool forwardToRunningInstanceIfNeeded(
    const InvocationPayload& payload, const Platform::PeerCredentials& peers);

// What a launch is to the running instance once it has looked for one.
enum class LaunchRole {
    forwarded, // a running instance took the open: exit 0
    runningInstance, // this launch's window is the one that serves the session and forwarded opens
    ownWindow, // a window that serves no forwarded opens
};

struct LaunchChoice {
    LaunchRole role = LaunchRole::ownWindow;
    // Held by the running instance until the process ends.
    Platform::FileLock instanceLock;
};

// A launch's choice between handing its file over and running a window, made atomic by the
// instance lock, so that launches started together make one window. A launch that takes part in the session
// and gets the lock is the running instance. One that finds the lock held forwards its file as soon as the
// holder listens (its window comes up meanwhile), or becomes the instance if the holder ends first; after
// `patience` without either it opens a window of its own. An argument-less launch beside a running instance
// opens its own window without waiting. Without a usable lock (a folder that cannot hold it) the choice is
// the one of forwardToRunningInstanceIfNeeded alone.
LaunchChoice chooseRunningInstance(const InvocationPayload& payload, const Platform::PeerCredentials& peers,
    std::chrono::milliseconds patience = std::chrono::seconds(20));

} // namespace QuorvaneLaunchForwarder

} // namespace Quorvane
