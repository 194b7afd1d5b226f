#pragma once

#include "Quorvane/Core/Document/InvocationPayload.h"
#include "Quorvane/Core/Shell/QuorvaneLaunchForwarder.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace Quorvane {

class CommandBus;
class SettingsStore;

// One file open that waits for the window's content to be ready.
struct PendingOpenRequest {
    QUrl url;
    std::optional<QString> mode; // an AppMode raw value or "hex"
    std::optional<QString> fragment;

    // "mode" and "fragment", each only when present.
    QVariantMap userInfo() const;

    bool operator==(const PendingOpenRequest&) const = default;
};

// The application's side of file opens that come from outside the window: forwarded opens of a
// second launch, the file to reopen after an update, and Open Recent. They reach the window only
// as the open command, and the queued ones only once its content has reported ready.
class OpenRequestQueue final : public QObject {
    Q_OBJECT

public:
    OpenRequestQueue(
        InvocationPayload payload, CommandBus& bus, SettingsStore& settings, QObject* parent = nullptr);

    const std::vector<PendingOpenRequest>& pendingOpenRequests() const { return pendingOpenRequests_; }

    // Queues the file a second launch handed over, flushes, and asks for the window to come forward.
    void handleForwardedOpen(const ForwardedOpen& open);
    // Posts the open command for each queued request in order, once the content is ready (the
    // first time one turn of the event loop after the window reported it); the launch's own file
    // is dropped while a tab shows it.
    void flushPendingOpenURLs();
    // Answers whether a tab of the window shows a file now. Until it is set no tab counts as
    // showing one, and the launch file opens as any other.
    void setShowsFile(std::function<bool(const QUrl&)> showsFile) { showsFile_ = std::move(showsFile); }
    // Once the content is ready, reopens the file remembered under "QuorvanePendingReloadFilePath"
    // (removed first) when it still exists.
    void flushPendingReloadFile();
    // Open Recent's items: the file opens at once, unqueued. Clear Menu forgets the list.
    void menuOpenRecent(const QUrl& file);
    void menuClearRecent();

signals:
    // The main window should be raised and activated.
    void activationRequested();

private:
    const InvocationPayload payload_;
    CommandBus& bus_;
    SettingsStore& settings_;
    std::vector<PendingOpenRequest> pendingOpenRequests_;
    std::function<bool(const QUrl&)> showsFile_;
    bool isContentReady_ = false;
};

} // namespace Quorvane
