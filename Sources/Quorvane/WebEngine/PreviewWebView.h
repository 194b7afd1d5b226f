#pragma once

#include "Quorvane/Core/Editor/RenderedFindState.h"
#include "Quorvane/Panes/WebEngineModule.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QWebEngineProfile;

namespace Quorvane {

// One rendered page in a locked-down web view. Pages are served from a scheme of our own, each at
// an origin of its own, so no page reads what another stored; the page reaches neither the network
// nor the disk, opens no windows and shows no dialogs; the only navigations are our own loads,
// in-page fragments and the user's clicks on web links, which go to the browser, once a click:
// a navigation a script makes goes nowhere. A clicked link or a sent form of any other scheme does nothing:
// the engine runs `javascript:` addresses itself, without asking, so a guard in every page stops those clicks
// before the engine sees them. The coordinator keeps the reader's place across reloads and fills
// the find hooks. When the page's render process ends, the view says so and offers to load the
// page again. Every load after the first gets a page of its own, so nothing a page left in its
// browsing context (its window name, its history) reaches the next.
class PreviewWebView final : public QWebEngineView, public PreviewWebHost {
    Q_OBJECT

public:
    // What the view needs from its window; without a link opener clicked web links are dropped.
    using Services = PreviewWebServices;

    class Coordinator;

    // The scheme pages are served from. Registered before the engine makes its first profile;
    // registering it again does nothing. Views made after it draw in software.
    static constexpr const char* scheme = "quorvane-preview";
    static void registerScheme();
    // The one off-the-record profile of every preview, with its scheme handler and request filter.
    // Making it starts the engine, with `sealedEngineSwitches()`.
    static QWebEngineProfile& profile();
    // The engine's switches that close what the request filter never sees: WebRTC sends nothing
    // but through a proxy and keeps off multicast DNS, the engine's own connections (WebRTC over
    // TCP, WebTransport) all go to a proxy that cannot be reached, and no host name is resolved.
    // Every page comes from our own scheme, which needs none of them.
    static QStringList sealedEngineSwitches();
    // The engine's flag variable that starts it with `switches` last (they win over earlier ones):
    // after the variable's own value when it is set, else after the program's arguments for the
    // engine (which the variable replaces once set). A feature list of ours also holds the
    // features the user listed, since the engine keeps only the last list.
    static QString engineFlagsWith(const QStringList& switches, const std::optional<QString>& variable,
        const QStringList& webEngineArguments);
    // Serves a page from the scheme, at a new origin of its own, until it is withdrawn; the URL to
    // load it from. The bytes are shared with the caller, not copied.
    static QUrl servePage(const QString& html);
    static QUrl servePage(const QByteArray& utf8);
    static void withdrawPage(const QUrl& url);
    // How many pages the scheme serves now.
    static qsizetype servedPageCount();
    // Where the scheme gets the diagram library's modules it serves below the module folder, by
    // their path relative to it (the reader refuses any other file); each is read at its first
    // request and kept.
    static void useMermaidModules(std::function<QByteArray(const QString& file)> read);
    // A page of the locked-down profile for offscreen jobs: its main frame goes only to pages of
    // the scheme (never by a link), its frames hold inline content only.
    static QWebEnginePage* makeOffscreenPage(QObject* parent);
    // The guard every page of the profile runs, in a script world of its own, before the page's
    // own scripts: it cancels clicks (and Enter) on links, and sent forms, that would go anywhere
    // but the web or this page, and keeps the web address of the link the user last clicked for
    // the host to take, once (`quorvaneTakeClickedLink`).
    static QString linkGuardScript();
    // The page's window.open, wrapped so that it opens web addresses only.
    static QString windowOpenGuardScript();

    PreviewWebView(const QString& html, std::weak_ptr<RenderedFindState> findState,
        const std::optional<QString>& initialFragment, Services services, QWidget* parent = nullptr);
    // The page as UTF-8, kept as it is.
    PreviewWebView(const QByteArray& page, std::weak_ptr<RenderedFindState> findState,
        const std::optional<QString>& initialFragment, Services services, QWidget* parent = nullptr);
    ~PreviewWebView() override;

    QWidget* widget() override { return this; }
    // The owner's update: hands over the hooks again and reloads when the page changed.
    void update(const QString& html, std::weak_ptr<RenderedFindState> findState) override;
    void updateFromUtf8(const QByteArray& page, std::weak_ptr<RenderedFindState> findState) override;
    void setAside() override;
    void bringBack(std::weak_ptr<RenderedFindState> findState) override;

    Coordinator& coordinator() { return *coordinator_; }

    // The notice shown while the page's render process is gone; none while the page is there.
    QWidget* renderProcessNotice() const;

    // Whether the context menu keeps the engine's entry for `action` on a click on `link` (empty for
    // none). Saving and downloads (the profile refuses them), the page's source, the history (no
    // page but the current one loads) and opening a link anywhere but the browser lead nowhere here.
    static bool offersInContextMenu(QWebEnginePage::WebAction action, const QUrl& link);
    // The engine's menu for the last context-menu request, with only what works here; a web link's
    // "Open link in browser" stands where the engine offers to open it. None when nothing is left.
    QMenu* createContextMenu();

protected:
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A page of the view's profile with the view's settings, asking the coordinator about its
    // navigations.
    QWebEnginePage* makePage();
    // Puts a new page in the view, and lets the last one go.
    void replacePage();
    void showRenderProcessEnded(QWebEnginePage::RenderProcessTerminationStatus status);

    bool runsPageScripts_;
    std::unique_ptr<Coordinator> coordinator_;
    QPointer<QWidget> notice_;
};

class PreviewWebView::Coordinator final : public QObject, public RenderedPreviewPort {
    Q_OBJECT

public:
    static constexpr int debounce = 200; // milliseconds

    // The launch fragment without blanks and one leading "#"; none when nothing remains.
    static std::optional<QString> normalizedFragment(const std::optional<QString>& fragment);
    // The fragment a navigation points at, percent-decoded; none when it has none.
    static std::optional<QString> fragmentIdentifier(const QUrl& url);
    // The text as a double-quoted script string literal; '' when it cannot be written.
    static QString javaScriptStringLiteral(const QString& text);
    // The page scripts, exposed for tests.
    static QString captureScrollScript();
    static QString restoreScrollScript(double ratio);
    static QString scrollToFragmentScript(const QString& fragment);
    static QString scrollToBottomScript();
    static QString renderedFindScript(const QString& query, bool advance);

    Coordinator(PreviewWebView& view, Services services);
    ~Coordinator() override;

    void attach(const QByteArray& initialPage, const std::optional<QString>& initialFragment);
    void scheduleReload(const QString& html);
    // The page as UTF-8, kept as it is: shared, not converted or copied.
    void scheduleReload(const QByteArray& page);
    // Loads the newest page now, in a new render process when the last one ended.
    void loadAgain();
    // Attaches the coordinator to `findState` as the window's rendered page, letting go of the last one.
    void setFindState(std::weak_ptr<RenderedFindState> findState);
    void wireFindState();

    void openFind() override;
    void findNext() override;
    bool isFocused() const override;
    void scrollToTop() override;
    void scrollToBottom() override;

    void promptRenderedFind();
    void runRenderedFind(const QString& query, bool advance);

    // Navigation policy: whether the page may go to `url`.
    bool acceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);
    // A page's request for a new window: a web link the user clicked reaches the browser.
    bool acceptNewWindowNavigation(const QUrl& url);
    // The context menu's link commands: a web link goes to the browser, any other does nothing.
    void openLinkFromMenu(const QUrl& url);

    const QString& lastFindQuery() const { return lastFindQuery_; }
    std::optional<double> pendingScrollRatio() const { return pendingScrollRatio_; }
    int loadCount() const { return loadCount_; }
    // The page last loaded or scheduled, as served: the view's one copy of it.
    const QByteArray& lastPage() const { return lastPage_; }

private:
    void loadLastHTML();
    // Runs one of the view's own scripts in the page.
    void runInPage(const QString& script, std::function<void(const QVariant&)> completion = {});
    void captureScrollRatio(std::function<void()> completion);
    void didFinish(bool ok);
    bool applyLaunchFragmentIfNeeded();
    void restorePendingScroll();
    void scrollToFragment(const QString& fragment);
    void applyZoom(double zoom);
    void openWebLink(const QUrl& url);
    // Opens `url` in the browser when it is the address of the link the user clicked last in the
    // page, whose click has not opened it yet.
    void openIfClickedLink(const QUrl& url);

    QPointer<PreviewWebView> webView_;
    Services services_;
    QByteArray lastPage_; // UTF-8, shared with the scheme while it serves it
    QTimer pending_;
    std::weak_ptr<RenderedFindState> findState_;
    QString lastFindQuery_;
    std::optional<double> pendingScrollRatio_;
    std::optional<QString> launchFragment_;
    bool initialFragmentApplied_ = false;
    double zoom_ = 1.0;
    QUrl currentURL_;
    int loadCount_ = 0;
};

} // namespace Quorvane
