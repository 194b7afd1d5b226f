#pragma once

// Waiting on a real preview page in the web-view tests: the engine answers through the event loop.

#include "Quorvane/WebEngine/PreviewWebView.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>

#include <vector>

namespace Quorvane::PreviewPageWaiting {

inline constexpr int deadline = 45000; // milliseconds; the engine may be slow under the sanitizers

inline void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Condition> bool waitUntil(Condition condition, int milliseconds = deadline)
{
    const QDeadlineTimer timer(milliseconds);
    while (!condition()) {
        if (timer.hasExpired())
            return false;
        spin(20);
    }
    return true;
}

// What `script` answers in the page's `world`, or nothing once the deadline has passed.
inline QVariant evaluate(QWebEnginePage& page, const QString& script, quint32 world)
{
    QEventLoop loop;
    QVariant result;
    bool answered = false;
    page.runJavaScript(script, world, [&](const QVariant& value) {
        result = value;
        answered = true;
        loop.quit();
    });
    QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
    if (!answered)
        loop.exec();
    return result;
}

class RecordingLinkOpener final : public PreviewLinkOpener {
public:
    std::vector<QUrl> opened;
    void openWebLink(const QUrl& url) override { opened.push_back(url); }
};

} // namespace Quorvane::PreviewPageWaiting
