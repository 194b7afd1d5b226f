#pragma once

#include "Quorvane/Core/Export/WebPageExporter.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QWebEngineView;
class QWebEnginePage;

namespace Quorvane {

// One page laid out in a web view that is never on screen, for an export or a print job. The page
// comes from the preview's sealed profile (no network, no files), sees the light colour scheme and
// counts as visible, so its timers and frames are not throttled. Its own scripts run or not as the
// job says, in a page of its own: nothing of an earlier job's page (name, history) reaches it.
class OffscreenWebPage final : public QObject {
    Q_OBJECT

public:
    static constexpr int pollInterval = 200; // milliseconds between readiness probes
    static constexpr int pollBudget = 60;

    OffscreenWebPage(QSize size, PageScripts scripts, QObject* parent = nullptr);
    ~OffscreenWebPage() override;

    // Loads the page; `ready` follows once it reports rendered (or the probe budget runs out),
    // `failed` when it does not load, or later when its render process ends.
    void load(const QString& html);
    QWebEngineView& view() { return *view_; }
    QWebEnginePage& page();
    void resize(QSize size);

    // Evaluates one of the job's own scripts, in a world apart from the page's: it runs whether the
    // page's scripts do or not, and they can neither see it nor change the built-ins it uses. The
    // callback gets its value (invalid for none or an exception).
    void evaluate(const QString& script, std::function<void(const QVariant&)> callback);
    // Evaluates a script among the page's own, to read what the page says of itself; invalid when
    // its scripts are off.
    void evaluateInPage(const QString& script, std::function<void(const QVariant&)> callback);
    // Runs `body` as the body of an async function and hands its returned value, or the text of
    // what it threw, to the callback; gives up after `timeoutMs`.
    void runAsync(const QString& body,
        std::function<void(const QVariant& value, const std::optional<QString>& error)> callback,
        int timeoutMs = 120'000);

    // The probe: the page's readiness flag when its scripts run and it has one (`pageReadinessScript`,
    // among its scripts: null for none), else whether it has loaded (`loadedScript`, in the job's).
    static QString pageReadinessScript();
    static QString loadedScript();

signals:
    void ready();
    void failed(const QString& description);

private:
    void probe();
    void probed(bool ready);

    std::unique_ptr<QWebEngineView> view_;
    PageScripts scripts_;
    QUrl url_;
    int pollsRemaining_ = 0;
    bool loaded_ = false;
    int asyncRuns_ = 0;
};

} // namespace Quorvane
