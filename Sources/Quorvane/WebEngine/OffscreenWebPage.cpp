#include "Quorvane/WebEngine/OffscreenWebPage.h"

#include "Quorvane/WebEngine/PreviewWebView.h"

#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace Quorvane {

OffscreenWebPage::OffscreenWebPage(QSize size, PageScripts scripts, QObject* parent)
    : QObject(parent)
    , view_(std::make_unique<QWebEngineView>())
    , scripts_(scripts)
{
    // Never shown on the desktop, yet visible to the engine. The engine maps the view's window
    // all the same, so that window is also kept from the window manager, which would pull a
    // window parked outside every screen back onto one, and parked there.
    view_->setAttribute(Qt::WA_DontShowOnScreen);
    view_->setAttribute(Qt::WA_ShowWithoutActivating);
    view_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
        | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    view_->move(-10000, -10000);
    view_->setPage(PreviewWebView::makeOffscreenPage(view_.get()));
    // Before the first load, in every frame: the engine decides what runs, not the page's markup.
    view_->page()->settings()->setAttribute(
        QWebEngineSettings::JavascriptEnabled, scripts == PageScripts::run);
    view_->page()->settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    view_->resize(size);
    view_->show();
    // The job's scripts would wait for answers that never come.
    connect(view_->page(), &QWebEnginePage::renderProcessTerminated, this,
        [this] { emit failed(u"The web engine process that laid the page out ended."_s); });
    connect(view_.get(), &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (loaded_)
            return;
        loaded_ = true;
        if (!ok) {
            emit failed(u"The page could not be loaded."_s);
            return;
        }
        probe();
    });
}

OffscreenWebPage::~OffscreenWebPage()
{
    // The page's process ends with it; that is no failure of a job.
    disconnect(view_->page(), nullptr, this, nullptr);
    if (url_.isValid())
        PreviewWebView::withdrawPage(url_);
}

QWebEnginePage& OffscreenWebPage::page()
{
    return *view_->page();
}

void OffscreenWebPage::load(const QString& html)
{
    if (url_.isValid())
        PreviewWebView::withdrawPage(url_);
    url_ = PreviewWebView::servePage(html);
    pollsRemaining_ = pollBudget;
    loaded_ = false;
    view_->load(url_);
}

void OffscreenWebPage::resize(QSize size)
{
    view_->resize(size);
}

QString OffscreenWebPage::pageReadinessScript()
{
    return u"(function () { return typeof window.quorvanePreviewReady === 'boolean' ? "
           u"window.quorvanePreviewReady : null; })();"_s;
}

QString OffscreenWebPage::loadedScript()
{
    return u"document.readyState === 'complete'"_s;
}

void OffscreenWebPage::probe()
{
    QPointer<OffscreenWebPage> self(this);
    const auto loaded = [self] {
        if (self) {
            self->evaluate(loadedScript(), [self](const QVariant& value) {
                if (self)
                    self->probed(value.typeId() == QMetaType::Bool && value.toBool());
            });
        }
    };
    if (scripts_ == PageScripts::off) {
        loaded();
        return;
    }
    // The flag is the page's word on its own readiness; at worst a page says it early, or keeps
    // the job waiting until the polls run out.
    evaluateInPage(pageReadinessScript(), [self, loaded](const QVariant& flag) {
        if (!self)
            return;
        if (flag.typeId() == QMetaType::Bool)
            self->probed(flag.toBool());
        else
            loaded();
    });
}

void OffscreenWebPage::probed(bool ready)
{
    if (ready || pollsRemaining_ <= 0) {
        emit this->ready();
        return;
    }
    --pollsRemaining_;
    QPointer<OffscreenWebPage> self(this);
    QTimer::singleShot(pollInterval, this, [self] {
        if (self)
            self->probe();
    });
}

void OffscreenWebPage::evaluate(const QString& script, std::function<void(const QVariant&)> callback)
{
    view_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(callback));
}

void OffscreenWebPage::evaluateInPage(const QString& script, std::function<void(const QVariant&)> callback)
{
    view_->page()->runJavaScript(script, QWebEngineScript::MainWorld, std::move(callback));
}

void OffscreenWebPage::runAsync(const QString& body,
    std::function<void(const QVariant&, const std::optional<QString>&)> callback, int timeoutMs)
{
    // A script's result cannot wait for a promise: the function stores its outcome in a global of
    // the job's world, which is polled.
    const QString slot = u"__quorvaneAsyncResult%1"_s.arg(++asyncRuns_);
    const QString start = u"(function () {\n  window."_s + slot + u" = undefined;\n  (async function () {\n"_s
        + body + u"\n  })().then(function (value) { window."_s + slot
        + u" = { ok: true, value: value }; }, function (error) { window."_s + slot
        + u" = { ok: false, error: String(error && error.message ? error.message : error) }; });\n"
          "  return true;\n})();"_s;
    const QString poll = u"(function () { var r = window."_s + slot
        + u"; if (r === undefined) { return null; } window."_s + slot + u" = undefined; return r; })();"_s;
    auto deadline = std::make_shared<qint64>(timeoutMs / 50);
    auto shared = std::make_shared<std::function<void(const QVariant&, const std::optional<QString>&)>>(
        std::move(callback));
    QPointer<OffscreenWebPage> self(this);
    // Each pending step holds the poll; the poll holds itself only weakly.
    auto check = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakCheck = check;
    *check = [self, poll, deadline, shared, weakCheck] {
        const std::shared_ptr<std::function<void()>> strong = weakCheck.lock();
        if (!self || !strong)
            return;
        self->evaluate(poll, [self, deadline, shared, strong](const QVariant& result) {
            if (!self)
                return;
            if (result.typeId() == QMetaType::QVariantMap) {
                const QVariantMap map = result.toMap();
                if (map.value(u"ok"_s).toBool())
                    (*shared)(map.value(u"value"_s), std::nullopt);
                else
                    (*shared)({}, map.value(u"error"_s).toString());
                return;
            }
            if (--*deadline < 0) {
                (*shared)({}, u"The page script did not finish."_s);
                return;
            }
            QTimer::singleShot(50, self, [strong] { (*strong)(); });
        });
    };
    evaluate(start, [self, shared, check](const QVariant& started) {
        if (!self)
            return;
        if (started.typeId() != QMetaType::Bool) {
            (*shared)({}, u"The page script could not run."_s);
            return;
        }
        (*check)();
    });
}

} // namespace Quorvane
