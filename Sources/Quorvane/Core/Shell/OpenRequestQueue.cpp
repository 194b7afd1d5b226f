#include "Quorvane/Core/Shell/OpenRequestQueue.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Settings/SettingsKeys.h"
#include "Quorvane/Core/Settings/SettingsStore.h"

#include "Platform/DescriptorPath.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

QVariantMap PendingOpenRequest::userInfo() const
{
    QVariantMap info;
    if (mode)
        info.insert(u"mode"_s, *mode);
    if (fragment)
        info.insert(u"fragment"_s, *fragment);
    return info;
}

OpenRequestQueue::OpenRequestQueue(
    InvocationPayload payload, CommandBus& bus, SettingsStore& settings, QObject* parent)
    : QObject(parent)
    , payload_(std::move(payload))
    , bus_(bus)
    , settings_(settings)
{
    bus_.observe(QuorvaneMenuAction::contentReady, this, [this](const CommandNotification&) {
        isContentReady_ = true;
        // On the next turn: the window goes on with its launch tab (the deferred read starts on
        // the active tab) before an opened file takes its place in front.
        QTimer::singleShot(0, this, [this] {
            flushPendingOpenURLs();
            flushPendingReloadFile();
        });
    });
}

void OpenRequestQueue::handleForwardedOpen(const ForwardedOpen& open)
{
    if (open.path.isEmpty())
        return;
    // A descriptor's path (/dev/stdin, /dev/fd/N) meant the sender's own pipe or file: here it
    // names one of this process's.
    if (Platform::descriptorPath(QFile::encodeName(open.path).toStdString()))
        return;
    pendingOpenRequests_.push_back({ fileURL(open.path), open.mode, open.fragment });
    flushPendingOpenURLs();
    // Even a request that opens nothing new (the launch file) brings the window forward.
    emit activationRequested();
}

void OpenRequestQueue::flushPendingOpenURLs()
{
    if (!isContentReady_)
        return;
    // Taken whole first: an open may run the event loop (an alert) and bring a new request.
    const std::vector<PendingOpenRequest> requests = std::exchange(pendingOpenRequests_, {});
    const std::optional<QUrl> launchFile = payload_.sourceFileURL
        ? std::optional<QUrl>(standardizedFileURL(*payload_.sourceFileURL))
        : std::nullopt;
    for (const PendingOpenRequest& request : requests) {
        // Once its tab is closed, the launch file opens again like any other.
        if (launchFile && standardizedFileURL(request.url) == *launchFile && showsFile_
            && showsFile_(*launchFile))
            continue;
        bus_.post(QuorvaneMenuAction::openFile, request.url, request.userInfo());
    }
}

void OpenRequestQueue::flushPendingReloadFile()
{
    if (!isContentReady_)
        return;
    const std::optional<QVariant> stored = settings_.value(SettingsKeys::pendingReloadFilePath);
    if (!stored || stored->typeId() != QMetaType::QString)
        return;
    settings_.remove(SettingsKeys::pendingReloadFilePath);
    const QString path = stored->toString();
    if (QFileInfo::exists(path))
        bus_.post(QuorvaneMenuAction::openFile, fileURL(path));
}

void OpenRequestQueue::menuOpenRecent(const QUrl& file)
{
    if (file.isLocalFile())
        bus_.post(QuorvaneMenuAction::openFile, file);
}

void OpenRequestQueue::menuClearRecent()
{
    settings_.remove(SettingsKeys::recentFiles);
}

} // namespace Quorvane
