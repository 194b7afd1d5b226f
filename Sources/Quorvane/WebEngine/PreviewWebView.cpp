#include "Quorvane/WebEngine/PreviewWebView.h"

#include "Quorvane/Core/Preview/PreviewDocument.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <array>

using namespace Qt::StringLiterals;

// The locked-down engine every preview shares, and the view itself.
namespace Quorvane {

namespace {

const QString pageScheme = QString::fromLatin1(PreviewWebView::scheme);

// How long a clicked link waits for its navigation, in milliseconds: the navigation comes at once,
// the host's question a moment later.
constexpr int clickedLinkLifetime = 3000;

// Where the diagram library's modules come from: the program hands it over.
std::function<QByteArray(const QString&)>& moduleReader()
{
    static std::function<QByteArray(const QString&)> reader;
    return reader;
}

// Answers each page URL with the bytes handed to it, and paths below the module folder of a page's
// origin with the bundled diagram library's modules (each read once per process) for that page;
// anything else is not found. Every page is an origin of its own, a host drawn at random: what one
// page stores (IndexedDB, caches, cookies) no other page can reach, and no later page has its
// origin.
class PageSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QUrl add(const QByteArray& utf8)
    {
        QString host;
        do {
            std::array<quint32, 4> random {};
            QRandomGenerator::system()->fillRange(random.data(), random.size());
            host = u"p"_s;
            for (const quint32 part : random)
                host += QString::number(part, 16).rightJustified(8, u'0');
        } while (pages_.contains(host));
        pages_.insert(host, utf8);
        QUrl url;
        url.setScheme(pageScheme);
        url.setHost(host);
        url.setPath(u"/"_s);
        return url;
    }

    void remove(const QUrl& url) { pages_.remove(url.host()); }
    qsizetype count() const { return pages_.size(); }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        const auto page = pages_.constFind(url.host());
        if (page == pages_.constEnd() || job->requestMethod() != "GET" || url.hasQuery()
            || url.hasFragment()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        if (url.path().startsWith(PreviewDocument::mermaidModuleServedFolder)) {
            serveModule(
                job, url.path(QUrl::FullyDecoded).mid(PreviewDocument::mermaidModuleServedFolder.size()));
            return;
        }
        if (url.path() != u"/") {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        reply(job, "text/html; charset=utf-8", *page);
    }

private:
    static void reply(QWebEngineUrlRequestJob* job, const QByteArray& contentType, const QByteArray& bytes)
    {
        auto* buffer = new QBuffer(job);
        buffer->setData(bytes); // shared, not copied
        buffer->open(QIODevice::ReadOnly);
        job->reply(contentType, buffer);
    }

    // Only a script of one of our pages gets one, and only a module file the reader names as one:
    // the path is the decoded one, so an escaped separator or dot is refused too.
    void serveModule(QWebEngineUrlRequestJob* job, const QString& file)
    {
        const QUrl initiator = job->initiator();
        if (initiator.scheme() != pageScheme || initiator.host() != job->requestUrl().host()) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        auto module = modules_.constFind(file);
        if (module == modules_.constEnd()) {
            const QByteArray bytes = moduleReader() ? moduleReader()(file) : QByteArray();
            if (bytes.isEmpty()) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            module = modules_.insert(file, bytes);
        }
        // Module scripts are refused under any type but a script one.
        reply(job, "text/javascript; charset=utf-8", *module);
    }

    QHash<QString, QByteArray> pages_; // by host
    QHash<QString, QByteArray> modules_;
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

constexpr const char* engineFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

// The program's arguments after "--webEngineArgs", which the engine reads when its flag variable
// is not set.
QStringList webEngineArguments()
{
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i].compare(u"--webEngineArgs"_s, Qt::CaseInsensitive) == 0)
            return arguments.mid(i + 1);
    }
    return {};
}

// Holds the engine's flag variable at `flags` while the engine starts, and puts it back after:
// programs the window starts later (a browser built on the same engine among them) must not
// inherit the switches.
class EngineFlagsDuringStart {
public:
    explicit EngineFlagsDuringStart(const QString& flags)
    {
        if (qEnvironmentVariableIsSet(engineFlagsVariable))
            previous_ = qgetenv(engineFlagsVariable);
        qputenv(engineFlagsVariable, flags.toLocal8Bit());
    }
    ~EngineFlagsDuringStart()
    {
        if (previous_)
            qputenv(engineFlagsVariable, *previous_);
        else
            qunsetenv(engineFlagsVariable);
    }
    EngineFlagsDuringStart(const EngineFlagsDuringStart&) = delete;
    EngineFlagsDuringStart& operator=(const EngineFlagsDuringStart&) = delete;

private:
    std::optional<QByteArray> previous_;
};

// The view's page: asks the coordinator about every navigation and keeps the page's dialogs
// from ever blocking the window.
class PreviewWebPage : public QWebEnginePage {
public:
    PreviewWebPage(QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent)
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
    void javaScriptAlert(const QUrl&, const QString&) override { }
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override
    {
    }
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

} // namespace

// ---- The locked-down engine ----

void PreviewWebView::registerScheme()
{
    // Views draw in software, inside the window's own raster surface. An OpenGL-drawn view makes
    // Qt replace its shown window with a native window of another surface type: the window
    // vanishes and comes back under a new id.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (QWebEngineUrlScheme::schemeByName(scheme).name() == scheme)
        return;
    QWebEngineUrlScheme pageURLScheme(scheme);
    pageURLScheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    pageURLScheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(pageURLScheme);
}

QStringList PreviewWebView::sealedEngineSwitches()
{
    return {
        // No host candidates and no STUN: WebRTC sends only through the proxy, over TCP.
        u"--force-webrtc-ip-handling-policy=disable_non_proxied_udp"_s,
        // Nor does it answer for, or ask after, names on the local network: its multicast DNS
        // would join the group on every interface and announce that on the network.
        u"--disable-features=WebRtcHideLocalIpsWithMdns"_s,
        // Connecting to the broadcast address fails in the kernel, before any packet leaves.
        u"--proxy-server=http://255.255.255.255:1"_s,
        // Loopback addresses go through the proxy too (the engine would reach them directly).
        u"--proxy-bypass-list=<-loopback>"_s,
        u"--host-resolver-rules=MAP * ~NOTFOUND"_s,
    };
}

QString PreviewWebView::engineFlagsWith(const QStringList& switches, const std::optional<QString>& variable,
    const QStringList& webEngineArguments)
{
    // The engine splits the variable at blanks outside double quotes, and drops the quotes.
    QStringList parts;
    if (variable)
        parts.append(*variable);
    else {
        for (const QString& argument : webEngineArguments)
            parts.append(argument.contains(u' ') ? u'"' + argument + u'"' : argument);
    }
    // The engine keeps only the last value of a switch: a feature list of ours takes in the user's.
    const QStringList given = variable ? QProcess::splitCommand(*variable) : webEngineArguments;
    for (QString engineSwitch : switches) {
        if (engineSwitch.startsWith(u"--disable-features=")
            || engineSwitch.startsWith(u"--enable-features=")) {
            const QString name = engineSwitch.left(engineSwitch.indexOf(u'=') + 1);
            QStringList features;
            for (const QString& earlier : given) {
                if (earlier.startsWith(name))
                    features.append(earlier.mid(name.size()).split(u',', Qt::SkipEmptyParts));
            }
            if (!features.isEmpty()) {
                features.append(engineSwitch.mid(name.size()).split(u',', Qt::SkipEmptyParts));
                features.removeDuplicates();
                engineSwitch = name + features.join(u',');
            }
        }
        parts.append(engineSwitch.contains(u' ') ? u'"' + engineSwitch + u'"' : engineSwitch);
    }
    parts.removeAll(QString());
    return parts.join(u' ');
}

QWebEngineProfile& PreviewWebView::profile()
{
    static QWebEngineProfile* shared = [] {
        const std::optional<QString> variable = qEnvironmentVariableIsSet(engineFlagsVariable)
            ? std::optional(qEnvironmentVariable(engineFlagsVariable))
            : std::nullopt;
        QWebEngineProfile* made = nullptr;
        {
            // The engine starts with its first profile, and reads its switches then.
            const EngineFlagsDuringStart flags(
                engineFlagsWith(sealedEngineSwitches(), variable, webEngineArguments()));
            made = new QWebEngineProfile(qApp); // off the record: no name
        }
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
        const auto insertGuard
            = [made](const QString& name, QWebEngineScript::ScriptWorldId world, const QString& source) {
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
    return servePage(html.toUtf8());
}

QUrl PreviewWebView::servePage(const QByteArray& utf8)
{
    profile();
    return pageHandler->add(utf8);
}

qsizetype PreviewWebView::servedPageCount()
{
    return pageHandler ? pageHandler->count() : 0;
}

void PreviewWebView::withdrawPage(const QUrl& url)
{
    if (pageHandler)
        pageHandler->remove(url);
}

void PreviewWebView::useMermaidModules(std::function<QByteArray(const QString& file)> read)
{
    moduleReader() = std::move(read);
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
    return u"(function () {\n  'use strict';\n  var pageScheme = "_s
        + Coordinator::javaScriptStringLiteral(pageScheme + u':') + uR"(;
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
  // The web address of a link the user clicked, until its navigation takes it: the only one the
  // browser may open. Kept here, where the page's scripts cannot reach; a click a script makes is
  // not trusted and records nothing.
  var clicked = null;
  var now = performance.now.bind(performance);
  function addressOf(link) {
    var address = link.namespaceURI === svgNamespace
      ? (link.href && typeof link.href.animVal === 'string' && link.href.animVal
         ? link.href.animVal
         : (apply(getAttribute, link, ['href']) || apply(getAttributeNS, link, [xlinkNamespace, 'href'])))
      : apply(getAttribute, link, ['href']);
    if (address === null || address === undefined) { return null; }
    try {
      var url = new URL(String(address), document.baseURI);
      return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
    } catch (error) { return null; }
  }
  function guardLinks(event) {
    if (event.type === 'keydown' && event.key !== 'Enter') { return; }
    var byUser = event.type !== 'keydown' && event.isTrusted;
    if (byUser) { clicked = null; }
    var path = event.composedPath();
    var first = null;
    for (var i = 0; i < path.length; i++) {
      if (!isLink(path[i])) { continue; }
      if (!linkIsSafe(path[i])) {
        event.preventDefault();
        return;
      }
      if (!first) { first = path[i]; }
    }
    var address = byUser && first ? addressOf(first) : null;
    if (address) { clicked = { address: address, at: now() }; }
  }
  // The host asks whether a navigation to `address` is the user's clicked link; yes at most once.
  Object.defineProperty(window, 'quorvaneTakeClickedLink', {
    value: function (address) {
      var taken = clicked;
      var url;
      try { url = new URL(String(address)).href; } catch (error) { return false; }
      if (!taken || taken.address !== url || now() - taken.at > )"_s
        + QString::number(clickedLinkLifetime) + uR"() { return false; }
      clicked = null;
      return true;
    }
  });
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

namespace {

QByteArray utf8Page(const QString& html)
{
    QByteArray page = html.toUtf8();
    page.squeeze(); // the conversion leaves room for three bytes a character
    return page;
}

} // namespace

PreviewWebView::PreviewWebView(const QString& html, std::weak_ptr<RenderedFindState> findState,
    const std::optional<QString>& initialFragment, Services services, QWidget* parent)
    : PreviewWebView(utf8Page(html), std::move(findState), initialFragment, std::move(services), parent)
{
}

PreviewWebView::PreviewWebView(const QByteArray& page, std::weak_ptr<RenderedFindState> findState,
    const std::optional<QString>& initialFragment, Services services, QWidget* parent)
    : QWebEngineView(parent)
    , runsPageScripts_(services.runsPageScripts)
{
    setPage(makePage());
    coordinator_ = std::make_unique<Coordinator>(*this, std::move(services));
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok && notice_)
            notice_->deleteLater();
    });
    coordinator_->setFindState(std::move(findState));
    coordinator_->wireFindState();
    coordinator_->attach(page, initialFragment);
}

QWebEnginePage* PreviewWebView::makePage()
{
    auto* webPage = new PreviewWebPage(&profile(), this);
    // Before the first load: the page's own scripts, in every frame of it. The view's scripts run
    // in a world of their own, which this leaves on.
    webPage->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, runsPageScripts_);
    webPage->policy = [this](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
        return coordinator_ && coordinator_->acceptNavigation(url, type, isMainFrame);
    };
    webPage->openLink = [this](const QUrl& url) {
        if (coordinator_)
            coordinator_->openLinkFromMenu(url);
    };
    connect(webPage, &QWebEnginePage::renderProcessTerminated, this,
        [this, webPage](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            if (webPage == page())
                showRenderProcessEnded(status);
        });
    return webPage;
}

void PreviewWebView::replacePage()
{
    auto* previous = static_cast<PreviewWebPage*>(page());
    setPage(makePage());
    if (previous) {
        previous->policy = nullptr;
        previous->openLink = nullptr;
        disconnect(previous, nullptr, this, nullptr);
        previous->deleteLater();
    }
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

void PreviewWebView::updateFromUtf8(const QByteArray& page, std::weak_ptr<RenderedFindState> findState)
{
    coordinator_->setFindState(std::move(findState));
    coordinator_->wireFindState();
    coordinator_->scheduleReload(page);
}

void PreviewWebView::setAside()
{
    coordinator_->setFindState({});
    hide();
    // A hidden page keeps its document but runs no timers or animations while it waits.
    page()->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
}

void PreviewWebView::bringBack(std::weak_ptr<RenderedFindState> findState)
{
    page()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    coordinator_->setFindState(std::move(findState));
    coordinator_->wireFindState();
    show();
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
    case QWebEnginePage::NormalTerminationStatus:
        how = u"ended"_s;
        break;
    case QWebEnginePage::AbnormalTerminationStatus:
        how = u"ended abnormally"_s;
        break;
    case QWebEnginePage::CrashedTerminationStatus:
        how = u"crashed"_s;
        break;
    case QWebEnginePage::KilledTerminationStatus:
        how = u"was killed"_s;
        break;
    }
    // Over the page, which the engine leaves blank; the rest of the window goes on as it was.
    auto* notice = new QWidget(this);
    notice->setObjectName(u"renderProcessEnded"_s);
    notice->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(notice);
    layout->addStretch();
    auto* label
        = new QLabel(u"The page is gone: the web engine process that showed it %1."_s.arg(how), notice);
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

bool PreviewWebView::offersInContextMenu(QWebEnginePage::WebAction action, const QUrl& link)
{
    switch (action) {
    case QWebEnginePage::Back:
    case QWebEnginePage::Forward:
    case QWebEnginePage::SavePage:
    case QWebEnginePage::ViewSource:
    case QWebEnginePage::InspectElement:
    case QWebEnginePage::DownloadLinkToDisk:
    case QWebEnginePage::DownloadImageToDisk:
    case QWebEnginePage::DownloadMediaToDisk:
    case QWebEnginePage::OpenLinkInThisWindow:
    case QWebEnginePage::OpenLinkInNewTab:
    case QWebEnginePage::OpenLinkInNewBackgroundTab:
        return false;
    case QWebEnginePage::OpenLinkInNewWindow:
        return link.scheme() == u"http" || link.scheme() == u"https";
    default:
        return true;
    }
}

QMenu* PreviewWebView::createContextMenu()
{
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    if (!request)
        return nullptr;
    const QUrl link = request->linkUrl();
    QMenu* menu = createStandardContextMenu();
    const auto webActionOf = [this](const QAction* entry) -> std::optional<QWebEnginePage::WebAction> {
        for (int action = 0; action < QWebEnginePage::WebActionCount; ++action) {
            if (pageAction(static_cast<QWebEnginePage::WebAction>(action)) == entry)
                return static_cast<QWebEnginePage::WebAction>(action);
        }
        return std::nullopt;
    };
    for (QAction* entry : menu->actions()) {
        const std::optional<QWebEnginePage::WebAction> action
            = entry->isSeparator() ? std::nullopt : webActionOf(entry);
        if (!action)
            continue;
        const bool offered = offersInContextMenu(*action, link);
        if (offered && *action == QWebEnginePage::OpenLinkInNewWindow) {
            auto* open = new QAction(u"Open link in browser"_s, menu);
            connect(open, &QAction::triggered, this, [this, link] { coordinator_->openLinkFromMenu(link); });
            menu->insertAction(entry, open);
        }
        if (!offered || *action == QWebEnginePage::OpenLinkInNewWindow)
            menu->removeAction(entry);
    }
    // No separator at either end or next to another.
    QAction* previous = nullptr;
    for (QAction* entry : menu->actions()) {
        if (entry->isSeparator() && (!previous || previous->isSeparator()))
            menu->removeAction(entry);
        else
            previous = entry;
    }
    if (previous && previous->isSeparator())
        menu->removeAction(previous);
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

void PreviewWebView::contextMenuEvent(QContextMenuEvent* event)
{
    // The engine's menu deletes itself once closed.
    if (QMenu* menu = createContextMenu())
        menu->popup(event->globalPos());
}

QWebEngineView* PreviewWebView::createWindow(QWebEnginePage::WebWindowType)
{
    // Hidden and parentless: it deletes itself after the page's first navigation in it.
    return new ThrowawayWindow(QPointer<PreviewWebView>(this));
}
} // namespace Quorvane
