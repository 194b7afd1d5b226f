#include "Quorvane/WebEngine/PreviewWebView.h"

#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Core/Window/WindowPrompter.h"

#include <QApplication>
#include <QBuffer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

const QString pageScheme = QString::fromLatin1(PreviewWebView::scheme);
// A click or key press this recent makes a link activation the user's own.
constexpr qint64 userActionWindow = 1000;

bool isWebScheme(const QString& scheme)
{
    return scheme == u"http" || scheme == u"https";
}

// Answers each page URL with the bytes handed to it; anything else is not found.
class PageSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QUrl add(const QString& html)
    {
        const QString path = u"/%1"_s.arg(++counter_);
        pages_.insert(path, html.toUtf8());
        QUrl url;
        url.setScheme(pageScheme);
        url.setHost(u"preview"_s);
        url.setPath(path);
        return url;
    }

    void remove(const QUrl& url) { pages_.remove(url.path()); }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        const auto page = pages_.constFind(url.path());
        if (url.host() != u"preview" || page == pages_.constEnd() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(*page);
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html; charset=utf-8", buffer);
    }

private:
    QHash<QString, QByteArray> pages_;
    quint64 counter_ = 0;
};

// Only our own pages, inline data and in-page blobs: nothing from the network or the disk.
class LocalOnlyInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != pageScheme && scheme != u"data" && scheme != u"blob")
            info.block(true);
    }
};

PageSchemeHandler* pageHandler = nullptr;

// The view's page: asks the coordinator about every navigation and keeps the page's dialogs
// from ever blocking the window.
class PreviewWebPage : public QWebEnginePage {
public:
    PreviewWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
    {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    }

    std::function<bool(const QUrl&, NavigationType, bool)> policy;
    // The context menu's link commands; none: they do nothing.
    std::function<void(const QUrl&)> openLink;

    void triggerAction(WebAction action, bool checked = false) override
    {
        switch (action) {
        case OpenLinkInThisWindow:
        case OpenLinkInNewWindow:
        case OpenLinkInNewTab:
        case OpenLinkInNewBackgroundTab:
        case DownloadLinkToDisk: {
            // The engine would load the link itself, and runs a script address without asking.
            const auto* view = qobject_cast<const QWebEngineView*>(QWebEngineView::forPage(this));
            const QWebEngineContextMenuRequest* request = view ? view->lastContextMenuRequest() : nullptr;
            if (openLink && request && action != DownloadLinkToDisk)
                openLink(request->linkUrl());
            return;
        }
        default:
            QWebEnginePage::triggerAction(action, checked);
        }
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return policy ? policy(url, type, isMainFrame) : false;
    }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
};

// Stands in for a window a page asked for: it never shows, runs no script of its own, and goes away
// after its first navigation, or soon when none comes.
class ThrowawayWindow final : public QWebEngineView {
public:
    static constexpr int lifetime = 10'000; // milliseconds

    explicit ThrowawayWindow(QPointer<PreviewWebView> owner)
    {
        auto* page = new PreviewWebPage(&PreviewWebView::profile(), this);
        page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        page->policy = [this, owner](const QUrl& url, QWebEnginePage::NavigationType, bool isMainFrame) {
            if (isMainFrame && owner)
                owner->coordinator().acceptNewWindowNavigation(url);
            deleteLater();
            return false;
        };
        setPage(page);
        QTimer::singleShot(lifetime, this, &QObject::deleteLater);
    }
};

QString percentDecoded(const QString& text)
{
    const QByteArray decoded = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString result = utf8.decode(decoded);
    return utf8.hasError() ? text : result;
}

const QString maxYExpression =
    u"Math.max(document.documentElement ? document.documentElement.scrollHeight : 0, "
    "document.body ? document.body.scrollHeight : 0) - window.innerHeight"_s;

} // namespace

// ---- The locked-down engine ----

void PreviewWebView::registerScheme()
{
    if (QWebEngineUrlScheme::schemeByName(scheme).name() == scheme)
        return;
    QWebEngineUrlScheme pageURLScheme(scheme);
    pageURLScheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    pageURLScheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(pageURLScheme);
}

QWebEngineProfile& PreviewWebView::profile()
{
    static QWebEngineProfile* shared = [] {
        auto* made = new QWebEngineProfile(qApp); // off the record: no name
        made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        made->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        made->setSpellCheckEnabled(false);
        QWebEngineSettings* settings = made->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
        settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
        settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        const auto insertGuard = [made](const QString& name, QWebEngineScript::ScriptWorldId world,
                                        const QString& source) {
            QWebEngineScript script;
            script.setName(name);
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setWorldId(world);
            script.setRunsOnSubFrames(true);
            script.setSourceCode(source);
            made->scripts()->insert(script);
        };
        // In a world of its own, so the page's scripts can neither see nor change it; before them,
        // so its listeners come first.
        insertGuard(u"quorvane-link-guard"_s, QWebEngineScript::ApplicationWorld, linkGuardScript());
        // The engine runs a script address given to window.open in the new window before anyone
        // is asked; only web addresses get a window (whose navigation then goes to the browser).
        insertGuard(u"quorvane-open-guard"_s, QWebEngineScript::MainWorld, windowOpenGuardScript());
        pageHandler = new PageSchemeHandler(made);
        made->installUrlSchemeHandler(scheme, pageHandler);
        made->setUrlRequestInterceptor(new LocalOnlyInterceptor(made));
        QObject::connect(made, &QWebEngineProfile::downloadRequested, made,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        return made;
    }();
    return *shared;
}

QUrl PreviewWebView::servePage(const QString& html)
{
    profile();
    return pageHandler->add(html);
}

void PreviewWebView::withdrawPage(const QUrl& url)
{
    if (pageHandler)
        pageHandler->remove(url);
}

QWebEnginePage* PreviewWebView::makeOffscreenPage(QObject* parent)
{
    auto* page = new PreviewWebPage(&profile(), parent);
    page->policy = [](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
        if (isMainFrame)
            return url.scheme() == pageScheme && type != QWebEnginePage::NavigationTypeLinkClicked;
        return url.scheme() == u"about" || url.scheme() == u"data" || url.scheme() == u"blob";
    };
    return page;
}

QString PreviewWebView::linkGuardScript()
{
    // Script addresses, data, files and other programs' schemes all stop here; web links go on to
    // the navigation policy (the browser), links within the page to the fragment scroll. Every link
    // of the event's path is looked at, with both of an SVG link's addresses and its animated one.
    return u"(function () {\n  'use strict';\n  var pageScheme = "_s + Coordinator::javaScriptStringLiteral(pageScheme + u':')
           + uR"(;
  var svgNamespace = 'http://www.w3.org/2000/svg';
  var xlinkNamespace = 'http://www.w3.org/1999/xlink';
  var getAttribute = Element.prototype.getAttribute;
  var getAttributeNS = Element.prototype.getAttributeNS;
  var apply = Reflect.apply;
  function goesNowhereElse(address) {
    if (address === null || address === undefined) { return true; }
    var url;
    try { url = new URL(String(address), document.baseURI); } catch (error) { return false; }
    return url.protocol === 'http:' || url.protocol === 'https:' || url.protocol === pageScheme;
  }
  function isLink(node) {
    if (!node || node.nodeType !== 1) { return false; }
    var name = node.localName;
    return node.namespaceURI === svgNamespace ? name === 'a' : (name === 'a' || name === 'area');
  }
  function linkIsSafe(link) {
    var addresses = [apply(getAttribute, link, ['href']), apply(getAttributeNS, link, [xlinkNamespace, 'href'])];
    if (link.namespaceURI === svgNamespace && link.href && typeof link.href.animVal === 'string') {
      addresses.push(link.href.animVal);
    }
    for (var i = 0; i < addresses.length; i++) {
      if (!goesNowhereElse(addresses[i])) { return false; }
    }
    return true;
  }
  function guardLinks(event) {
    if (event.type === 'keydown' && event.key !== 'Enter') { return; }
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      if (isLink(path[i]) && !linkIsSafe(path[i])) {
        event.preventDefault();
        return;
      }
    }
  }
  function guardForms(event) {
    var form = event.target;
    if (!form || form.nodeType !== 1) { return; }
    var submitter = event.submitter;
    var action = submitter ? apply(getAttribute, submitter, ['formaction']) : null;
    if (action === null) { action = apply(getAttribute, form, ['action']); }
    if (!goesNowhereElse(action)) { event.preventDefault(); }
  }
  window.addEventListener('click', guardLinks, true);
  window.addEventListener('auxclick', guardLinks, true);
  window.addEventListener('keydown', guardLinks, true);
  window.addEventListener('submit', guardForms, true);
})();
)"_s;
}

QString PreviewWebView::windowOpenGuardScript()
{
    return uR"((function () {
  'use strict';
  var open = window.open;
  var apply = Reflect.apply;
  var Address = URL;
  window.open = function (address) {
    var url;
    try { url = new Address(String(address === undefined ? '' : address), document.baseURI); } catch (error) { return null; }
    if (url.protocol !== 'http:' && url.protocol !== 'https:') { return null; }
    return apply(open, this, arguments);
  };
})();
)"_s;
}

PreviewWebView::PreviewWebView(const QString& html, std::weak_ptr<RenderedFindState> findState,
                               const std::optional<QString>& initialFragment, Services services, QWidget* parent)
    : QWebEngineView(parent)
{
    auto* page = new PreviewWebPage(&profile(), this);
    setPage(page);
    coordinator_ = std::make_unique<Coordinator>(*this, std::move(services));
    page->policy = [this](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
        return coordinator_->acceptNavigation(url, type, isMainFrame);
    };
    page->openLink = [this](const QUrl& url) { coordinator_->openLinkFromMenu(url); };
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) { showRenderProcessEnded(status); });
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok && notice_)
            notice_->deleteLater();
    });
    coordinator_->setFindState(std::move(findState));
    coordinator_->wireFindState();
    coordinator_->attach(html, initialFragment);
}

PreviewWebView::~PreviewWebView()
{
    // The page goes first, so no navigation reaches a coordinator that is gone.
    if (auto* previewPage = static_cast<PreviewWebPage*>(page())) {
        previewPage->policy = nullptr;
        previewPage->openLink = nullptr;
        disconnect(previewPage, nullptr, this, nullptr);
    }
}

void PreviewWebView::update(const QString& html, std::weak_ptr<RenderedFindState> findState)
{
    coordinator_->setFindState(std::move(findState));
    coordinator_->wireFindState();
    coordinator_->scheduleReload(html);
}

QWidget* PreviewWebView::renderProcessNotice() const
{
    return notice_;
}

void PreviewWebView::showRenderProcessEnded(QWebEnginePage::RenderProcessTerminationStatus status)
{
    if (notice_)
        return;
    QString how;
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus: how = u"ended"_s; break;
    case QWebEnginePage::AbnormalTerminationStatus: how = u"ended abnormally"_s; break;
    case QWebEnginePage::CrashedTerminationStatus: how = u"crashed"_s; break;
    case QWebEnginePage::KilledTerminationStatus: how = u"was killed"_s; break;
    }
    // Over the page, which the engine leaves blank; the rest of the window goes on as it was.
    auto* notice = new QWidget(this);
    notice->setObjectName(u"renderProcessEnded"_s);
    notice->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(notice);
    layout->addStretch();
    auto* label = new QLabel(u"The page is gone: the web engine process that showed it %1."_s.arg(how), notice);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* button = new QPushButton(u"Load Page Again"_s, notice);
    button->setObjectName(u"loadPageAgain"_s);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(button, &QPushButton::clicked, this, [this] { coordinator_->loadAgain(); });
    notice->setGeometry(rect());
    notice->show();
    notice->raise();
    notice_ = notice;
}

void PreviewWebView::resizeEvent(QResizeEvent* event)
{
    QWebEngineView::resizeEvent(event);
    if (notice_)
        notice_->setGeometry(rect());
}

QWebEngineView* PreviewWebView::createWindow(QWebEnginePage::WebWindowType)
{
    // Hidden and parentless: it deletes itself after the page's first navigation in it.
    return new ThrowawayWindow(QPointer<PreviewWebView>(this));
}

// ---- Coordinator ----

PreviewWebView::Coordinator::Coordinator(PreviewWebView& view, Services services)
    : webView_(&view), services_(std::move(services))
{
    pending_.setSingleShot(true);
    pending_.setInterval(debounce);
    connect(&pending_, &QTimer::timeout, this, [this] {
        if (!webView_)
            return;
        captureScrollRatio([this] { loadLastHTML(); });
    });
    connect(&view, &QWebEngineView::loadFinished, this, &Coordinator::didFinish);
    const double stored = services_.storedZoom ? services_.storedZoom() : 1.0;
    applyZoom(stored);
    if (services_.observeZoom) {
        services_.observeZoom(this, [this](const QVariant& zoom) {
            const bool number = zoom.typeId() == QMetaType::Double || zoom.typeId() == QMetaType::Int
                                || zoom.typeId() == QMetaType::Float;
            applyZoom(number ? zoom.toDouble() : (services_.storedZoom ? services_.storedZoom() : 1.0));
        });
    }
    // Clicks and keys in the page arrive at the engine's own child widget.
    qApp->installEventFilter(this);
}

PreviewWebView::Coordinator::~Coordinator()
{
    if (const std::shared_ptr<RenderedFindState> state = findState_.lock())
        state->detach(*this);
    if (pageHandler && currentURL_.isValid())
        pageHandler->remove(currentURL_);
}

bool PreviewWebView::Coordinator::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonRelease || type == QEvent::KeyPress) && webView_) {
        // Compared by address only: the engine sends keys to its own objects while it tears them
        // down (when a render process ends), and those can no longer be asked anything.
        const QList<QWidget*> inside = webView_->findChildren<QWidget*>();
        if (watched == webView_.data() || std::find(inside.begin(), inside.end(), watched) != inside.end())
            lastUserAction_.start();
    }
    return QObject::eventFilter(watched, event);
}

bool PreviewWebView::Coordinator::userActedRecently() const
{
    return lastUserAction_.isValid() && lastUserAction_.elapsed() <= userActionWindow;
}

void PreviewWebView::Coordinator::applyZoom(double zoom)
{
    zoom_ = (zoom > 0 && std::isfinite(zoom)) ? zoom : 1.0;
    if (webView_)
        webView_->setZoomFactor(zoom_);
}

void PreviewWebView::Coordinator::attach(const QString& initialHTML, const std::optional<QString>& initialFragment)
{
    lastHTML_ = initialHTML;
    launchFragment_ = normalizedFragment(initialFragment);
    wireFindState();
    loadLastHTML();
}

void PreviewWebView::Coordinator::scheduleReload(const QString& html)
{
    if (html == lastHTML_)
        return;
    lastHTML_ = html;
    pending_.start();
}

void PreviewWebView::Coordinator::loadAgain()
{
    pending_.stop();
    loadLastHTML();
}

void PreviewWebView::Coordinator::loadLastHTML()
{
    if (!webView_)
        return;
    profile();
    const QUrl previous = currentURL_;
    currentURL_ = pageHandler->add(lastHTML_);
    if (previous.isValid())
        pageHandler->remove(previous);
    ++loadCount_;
    webView_->load(currentURL_);
}

void PreviewWebView::Coordinator::captureScrollRatio(std::function<void()> completion)
{
    QPointer<Coordinator> self(this);
    webView_->page()->runJavaScript(captureScrollScript(), [self, completion](const QVariant& result) {
        if (!self)
            return;
        const int type = result.typeId();
        if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong) {
            const double ratio = result.toDouble();
            self->pendingScrollRatio_ = std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.0;
        }
        completion();
    });
}

void PreviewWebView::Coordinator::didFinish(bool)
{
    if (!webView_)
        return;
    // The engine may reset the zoom on a new document.
    webView_->setZoomFactor(zoom_);
    if (!applyLaunchFragmentIfNeeded())
        restorePendingScroll();
}

bool PreviewWebView::Coordinator::applyLaunchFragmentIfNeeded()
{
    if (initialFragmentApplied_ || !launchFragment_ || launchFragment_->isEmpty())
        return false;
    initialFragmentApplied_ = true;
    const QString fragment = *launchFragment_;
    scrollToFragment(fragment);
    QPointer<Coordinator> self(this);
    for (const int delay : {250, 800}) {
        QTimer::singleShot(delay, this, [self, fragment] {
            if (self && self->webView_)
                self->scrollToFragment(fragment);
        });
    }
    return true;
}

void PreviewWebView::Coordinator::restorePendingScroll()
{
    if (!pendingScrollRatio_)
        return;
    const double ratio = *pendingScrollRatio_;
    const QString script = restoreScrollScript(ratio);
    webView_->page()->runJavaScript(script);
    QPointer<Coordinator> self(this);
    for (const int delay : {250, 800}) {
        QTimer::singleShot(delay, this, [self, ratio, script, delay] {
            if (!self || !self->webView_ || self->pendingScrollRatio_ != ratio)
                return;
            self->webView_->page()->runJavaScript(script);
            if (delay == 800)
                self->pendingScrollRatio_.reset();
        });
    }
}

void PreviewWebView::Coordinator::scrollToFragment(const QString& fragment)
{
    if (webView_)
        webView_->page()->runJavaScript(scrollToFragmentScript(percentDecoded(fragment)));
}

void PreviewWebView::Coordinator::openWebLink(const QUrl& url)
{
    if (services_.linkOpener)
        services_.linkOpener->openWebLink(url);
}

bool PreviewWebView::Coordinator::acceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type,
                                                   bool isMainFrame)
{
    const QString scheme = url.scheme();
    if (const std::optional<QString> fragment = fragmentIdentifier(url); fragment && !isWebScheme(scheme)) {
        // An in-page link, or a fragment of a page of ours.
        if (isMainFrame)
            scrollToFragment(*fragment);
        return false;
    }
    if (type == QWebEnginePage::NavigationTypeLinkClicked) {
        // A script's navigation can look like a click: only one right after the user's input counts.
        if (isMainFrame && isWebScheme(scheme) && userActedRecently())
            openWebLink(url);
        return false;
    }
    if (isMainFrame)
        return url == currentURL_;
    // Frames inside the page may hold inline content only; the request filter stops the rest.
    return scheme == u"about" || scheme == u"data" || scheme == u"blob";
}

bool PreviewWebView::Coordinator::acceptNewWindowNavigation(const QUrl& url)
{
    if (isWebScheme(url.scheme()) && userActedRecently())
        openWebLink(url);
    return false;
}

void PreviewWebView::Coordinator::openLinkFromMenu(const QUrl& url)
{
    if (isWebScheme(url.scheme()))
        openWebLink(url);
}

// ---- Rendered find ----

void PreviewWebView::Coordinator::setFindState(std::weak_ptr<RenderedFindState> findState)
{
    if (const std::shared_ptr<RenderedFindState> previous = findState_.lock())
        previous->detach(*this);
    findState_ = std::move(findState);
}

void PreviewWebView::Coordinator::wireFindState()
{
    if (const std::shared_ptr<RenderedFindState> state = findState_.lock())
        state->attach(*this);
}

void PreviewWebView::Coordinator::openFind()
{
    promptRenderedFind();
}

void PreviewWebView::Coordinator::findNext()
{
    if (lastFindQuery_.isEmpty())
        promptRenderedFind();
    else
        runRenderedFind(lastFindQuery_, true);
}

bool PreviewWebView::Coordinator::isFocused() const
{
    if (!webView_)
        return false;
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != webView_->window())
        return false;
    for (const QWidget* widget = focused; widget; widget = widget->parentWidget()) {
        if (widget == webView_)
            return true;
    }
    return false;
}

void PreviewWebView::Coordinator::scrollToTop()
{
    if (!webView_)
        return;
    webView_->setFocus();
    webView_->page()->runJavaScript(u"window.scrollTo(0, 0);"_s);
}

void PreviewWebView::Coordinator::scrollToBottom()
{
    if (!webView_)
        return;
    webView_->setFocus();
    webView_->page()->runJavaScript(scrollToBottomScript());
}

void PreviewWebView::Coordinator::promptRenderedFind()
{
    if (!services_.prompter)
        return;
    const std::optional<QString> answer = services_.prompter->requestText(
        u"Find in rendered view"_s, QString(), u"Find"_s, u"Cancel"_s, lastFindQuery_, u"Search rendered text"_s);
    if (!answer)
        return;
    const QString query = answer->trimmed();
    if (query.isEmpty())
        return;
    lastFindQuery_ = query;
    runRenderedFind(query, false);
}

void PreviewWebView::Coordinator::runRenderedFind(const QString& query, bool advance)
{
    if (!webView_)
        return;
    webView_->setFocus();
    webView_->page()->runJavaScript(renderedFindScript(query, advance));
}

// ---- Texts and scripts ----

std::optional<QString> PreviewWebView::Coordinator::normalizedFragment(const std::optional<QString>& fragment)
{
    if (!fragment)
        return std::nullopt;
    QString trimmed = fragment->trimmed();
    if (trimmed.startsWith(u'#'))
        trimmed.remove(0, 1);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> PreviewWebView::Coordinator::fragmentIdentifier(const QUrl& url)
{
    QString text;
    if (url.hasFragment() && !url.fragment(QUrl::FullyEncoded).isEmpty()) {
        text = url.fragment(QUrl::FullyEncoded);
    } else {
        const QString absolute = url.toString(QUrl::FullyEncoded);
        if (const qsizetype hash = absolute.indexOf(u'#'); hash >= 0)
            text = absolute.mid(hash + 1);
        else if (const qsizetype escaped = absolute.indexOf(u"%23"_s, 0, Qt::CaseInsensitive); escaped >= 0)
            text = absolute.mid(escaped + 3);
    }
    text = percentDecoded(text);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString PreviewWebView::Coordinator::javaScriptStringLiteral(const QString& text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(json);
    if (utf8.hasError() || decoded.size() < 2)
        return u"''"_s;
    // The JSON writer leaves U+2028 and U+2029 as they are; older script parsers end a line there.
    QString literal = decoded.mid(1, decoded.size() - 2);
    literal.replace(QChar(0x2028), u"\\u2028"_s).replace(QChar(0x2029), u"\\u2029"_s);
    return literal.size() < 2 ? u"''"_s : literal;
}

QString PreviewWebView::Coordinator::captureScrollScript()
{
    return u"(function () {\n"
           "  var y = window.scrollY || (document.documentElement && document.documentElement.scrollTop)"
           " || (document.body && document.body.scrollTop) || 0;\n"
           "  var maxY = "_s
           + maxYExpression + u";\n  return maxY > 0 ? y / maxY : 0;\n})();"_s;
}

QString PreviewWebView::Coordinator::restoreScrollScript(double ratio)
{
    const QString number = std::isfinite(ratio) ? QString::number(ratio, 'f', 6) : u"0"_s;
    return u"(function () {\n  var maxY = "_s + maxYExpression + u";\n  if (maxY > 0) { window.scrollTo(0, Math.max(0, maxY * "_s
           + number + u")); }\n})();"_s;
}

QString PreviewWebView::Coordinator::scrollToBottomScript()
{
    return u"(function () {\n  var maxY = "_s + maxYExpression + u";\n  window.scrollTo(0, Math.max(0, maxY));\n})();"_s;
}

QString PreviewWebView::Coordinator::scrollToFragmentScript(const QString& fragment)
{
    return u"(function () {\n  var id = "_s + javaScriptStringLiteral(fragment) + u";\n"_s
           + PreviewDocument::headingTargetScript + uR"(  if (target) { target.scrollIntoView({ behavior: 'smooth', block: 'start' }); }
})();)"_s;
}

QString PreviewWebView::Coordinator::renderedFindScript(const QString& query, bool advance)
{
    return u"(function () {\n  var query = "_s + javaScriptStringLiteral(query) + u";\n  var advance = "_s
           + (advance ? u"true"_s : u"false"_s) + uR"(;
  var state = window.quorvaneFindState || { query: '', index: -1 };
  var old = document.body ? document.body.querySelectorAll('mark.quorvane-find-hit') : [];
  for (var o = 0; o < old.length; o++) {
    var parent = old[o].parentNode;
    if (!parent) { continue; }
    parent.replaceChild(document.createTextNode(old[o].textContent), old[o]);
    parent.normalize();
  }
  if (!document.getElementById('quorvane-find-style')) {
    var style = document.createElement('style');
    style.id = 'quorvane-find-style';
    style.textContent = 'mark.quorvane-find-hit{background:#fff176;color:#111827;padding:0 1px;border-radius:2px}mark.quorvane-find-current{background:#ff9800;color:#111827}';
    (document.head || document.documentElement).appendChild(style);
  }
  var needle = query.toLowerCase();
  var nodes = [];
  if (document.body && needle.length > 0) {
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null);
    var node;
    while ((node = walker.nextNode())) {
      var parentElement = node.parentElement;
      if (!node.nodeValue || !node.nodeValue.trim() || !parentElement) { continue; }
      if (parentElement.closest('svg')) { continue; }
      var tag = parentElement.tagName.toLowerCase();
      if (tag === 'script' || tag === 'style' || tag === 'mark') { continue; }
      if (node.nodeValue.toLowerCase().indexOf(needle) >= 0) { nodes.push(node); }
    }
  }
  var hits = [];
  for (var n = 0; n < nodes.length; n++) {
    var text = nodes[n].nodeValue;
    var lower = text.toLowerCase();
    var fragment = document.createDocumentFragment();
    var start = 0;
    var at = lower.indexOf(needle, start);
    while (at >= 0) {
      if (at > start) { fragment.appendChild(document.createTextNode(text.slice(start, at))); }
      var mark = document.createElement('mark');
      mark.className = 'quorvane-find-hit';
      mark.textContent = text.slice(at, at + query.length);
      fragment.appendChild(mark);
      hits.push(mark);
      start = at + query.length;
      at = lower.indexOf(needle, start);
    }
    if (start < text.length) { fragment.appendChild(document.createTextNode(text.slice(start))); }
    nodes[n].parentNode.replaceChild(fragment, nodes[n]);
  }
  if (hits.length === 0) {
    window.quorvaneFindState = { query: query, index: -1 };
    return 0;
  }
  var next = (state.query === query && advance) ? state.index + 1 : 0;
  if (next >= hits.length) { next = 0; }
  for (var h = 0; h < hits.length; h++) { hits[h].classList.remove('quorvane-find-current'); }
  hits[next].classList.add('quorvane-find-current');
  hits[next].scrollIntoView({ behavior: 'smooth', block: 'center' });
  window.quorvaneFindState = { query: query, index: next };
  return hits.length;
})();)"_s;
}

} // namespace Quorvane
