#pragma once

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
// counts as visible, so its timers and frames are not throttled.
class OffscreenWebPage final : public QObject {
    Q_OBJECT

public:
    static constexpr int pollInterval = 200; // milliseconds between readiness probes
    static constexpr int pollBudget = 60;

    explicit OffscreenWebPage(QSize size, QObject* parent = nullptr);
    ~OffscreenWebPage() override;

    // Loads the page; `ready` follows once it reports rendered (or the probe budget runs out),
    // `failed` when it does not load, or later when its render process ends.
    void load(const QString& html);
    QWebEngineView& view() { return *view_; }
    QWebEnginePage& page();
    void resize(QSize size);

    // Evaluates a script; the callback gets its value (invalid for none or an exception).
    void evaluate(const QString& script, std::function<void(const QVariant&)> callback);
    // Runs `body` as the body of an async function and hands its returned value, or the text of
    // what it threw, to the callback; gives up after `timeoutMs`.
    void runAsync(const QString& body,
        std::function<void(const QVariant& value, const std::optional<QString>& error)> callback,
        int timeoutMs = 120'000);

    // The probe script: the page's readiness flag when it has one, else whether it has loaded.
    static QString readinessScript();

signals:
    void ready();
    void failed(const QString& description);

private:
    void probe();

    std::unique_ptr<QWebEngineView> view_;
    QUrl url_;
    int pollsRemaining_ = 0;
    bool loaded_ = false;
    int asyncRuns_ = 0;
};

} // namespace Quorvane
