#pragma once

#include "Quorvane/Core/Shell/InvocationPayload.h"

#include <QString>
#include <QStringView>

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
    std::optional<QString> mode;     // an AppMode raw value or "hex"; none for auto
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
bool forwardToRunningInstanceIfNeeded(const InvocationPayload& payload, const Platform::PeerCredentials& peers);

} // namespace QuorvaneLaunchForwarder

} // namespace Quorvane
