#pragma once

#include "Quorvane/Core/Editor/RenderedFindState.h"
#include "Quorvane/Core/Export/WebPageExporter.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QPrinter;
class QWidget;

namespace Platform {
class DesktopApplications;
}

namespace Quorvane {

class CommandBus;
class WindowPrompter;

// The web engine, and everything that shows or prints a page through it, lives in a library of its
// own that the program loads the first time a page is needed: a window that never shows one never
// maps the engine. This header is all the program and the library share; it holds no code the
// library would have to link.

// Where a clicked web link goes: the user's browser.
class PreviewLinkOpener {
public:
    virtual ~PreviewLinkOpener() = default;
    virtual void openWebLink(const QUrl& url) = 0;
};

// The desktop's default application for the link's scheme, started with the link as its only
// argument (no shell). A link nothing handles is dropped.
class DesktopBrowserLinkOpener final : public PreviewLinkOpener {
public:
    explicit DesktopBrowserLinkOpener(Platform::DesktopApplications& applications)
        : applications_(applications)
    {
    }
    void openWebLink(const QUrl& url) override;

private:
    Platform::DesktopApplications& applications_;
};

// Asks the user how to print; tests answer it themselves.
class PrintDialogRunner {
public:
    virtual ~PrintDialogRunner() = default;
    // True when the user confirmed; the printer then holds their choices.
    virtual bool run(QPrinter& printer) = 0;
};

// What a preview web view needs from its window.
struct PreviewWebServices {
    // Calls the handler with the zoom announcement's value until `context` goes; none: no zoom follows.
    using ZoomObserver = std::function<QMetaObject::Connection(
        const QObject* context, std::function<void(const QVariant& zoom)> handler)>;
    ZoomObserver observeZoom;
    std::function<double()> storedZoom; // the stored editor zoom, 0 meaning 1.0
    WindowPrompter* prompter = nullptr; // the find prompt
    PreviewLinkOpener* linkOpener = nullptr; // none: clicked web links go to the desktop's browser
    // Whether the page's own scripts run; a drawing's page runs none (the view's own do all the same).
    bool runsPageScripts = true;

    // The zoom announcements of the window's command bus.
    static ZoomObserver zoomOf(CommandBus& bus);
};

// A rendered page in a locked-down web view, as its pane sees it.
class PreviewWebHost {
public:
    virtual ~PreviewWebHost() = default;
    // The view itself; its parent owns it.
    virtual QWidget* widget() = 0;
    // Hands over the hooks again and reloads when the page changed.
    virtual void update(const QString& html, std::weak_ptr<RenderedFindState> findState) = 0;
    // The same with the page as UTF-8, made elsewhere: the view keeps these bytes as they are.
    virtual void updateFromUtf8(const QByteArray& page, std::weak_ptr<RenderedFindState> findState) = 0;
    // Kept, hidden, for a return to its tab: it lets go of the window's hooks and its page stops
    // running until it is brought back, as it was, with the hooks handed over again.
    virtual void setAside() = 0;
    virtual void bringBack(std::weak_ptr<RenderedFindState> findState) = 0;
};

// The library's side. Its first use registers the page scheme and starts the engine.
class WebEngineModule {
public:
    // Raised whenever this header changes in a way the library must follow.
    static constexpr int interfaceVersion = 8;
    // The library's one exported function: `WebEngineModule* quorvaneWebEngineModule(int interfaceVersion)`,
    // none when the versions differ.
    static constexpr const char* entryPoint = "quorvaneWebEngineModule";
    // The library's file name, beside the program in the build tree.
    static constexpr const char* fileName = "libQuorvaneWebEngine.so";

    virtual ~WebEngineModule() = default;
    // The page as UTF-8: the view keeps these bytes as they are.
    virtual PreviewWebHost* makePreviewView(const QByteArray& page,
        std::weak_ptr<RenderedFindState> findState, const std::optional<QString>& initialFragment,
        PreviewWebServices services, QWidget* parent)
        = 0;
    virtual std::unique_ptr<WebPageExporter> makeExporter(PrintDialogRunner& dialog) = 0;
    // Where the engine gets the diagram library's modules it serves to its pages (the library links
    // none of the program's code): the bytes of a file named relative to the module folder, empty
    // for one that is not a module. The loader hands it over before any page.
    virtual void useMermaidModules(std::function<QByteArray(const QString& file)> read) = 0;
    // Starts the engine, and with it the helper processes it forks from this one.
    virtual void startEngine() = 0;
};

// Finds and loads the library once; later calls give the same answer.
namespace WebEngineModuleLoader {

struct Result {
    WebEngineModule* module = nullptr;
    QString error; // why there is no module, for the user
    // The engine would have ended the process at its start (its sandbox does not run as root);
    // `error` then says how the user can allow it.
    bool sandboxRefused = false;
};

// What the engine's sandbox looks at when it starts. The engine ends the whole process, with no
// way to catch it, when the sandbox is on and the process runs as root, or with real, effective
// and saved ids that differ.
struct SandboxFacts {
    bool root = false; // the real, effective or saved user id is 0
    bool mixedIds = false; // the real, effective and saved user (or group) ids are not all one
    std::optional<QString> disableSandbox; // QTWEBENGINE_DISABLE_SANDBOX, when set (any value turns it off)
    std::optional<QString> chromiumFlags; // QTWEBENGINE_CHROMIUM_FLAGS, when set
    QStringList webEngineArguments; // the program's arguments after --webEngineArgs

    // This process's ids, environment and arguments.
    static SandboxFacts current();
};

// Why the engine cannot start here, with how to allow it; none when it can.
std::optional<QString> sandboxRefusal(const SandboxFacts& facts);

// The library already in the process (a test linked it), else the first candidate that loads; none
// with `error()` saying why.
WebEngineModule* module();
QString error();
// Starts mapping the library and the engine's on a worker, for a window about to show its first
// page; `module()` waits for it. Nothing when the library is loaded or overridden, or the engine
// would refuse to start.
void preload();
// Whether the first page may be made now without this thread mapping the engine's libraries,
// waiting for a worker that maps them, or starting the engine. Starts the engine a step at a turn
// when it is still to start; true once it has, and when there is nothing to start (overridden,
// or not to be had).
bool readyForPage();
// Starts the engine so, and calls `started` once it has (or cannot), unless `context` went first.
void startEngine(QObject* context, std::function<void()> started);
// Makes the engine's start the process's preparation for long texts: the engine's start forks
// the process, which costs the window's thread in proportion to the memory a long text takes.
void startEngineBeforeLongTexts();
// Where the program looks, in order: beside the executable (the build tree), then the install
// tree's library directory.
QStringList candidatePaths(const QString& executableDirectory);
// The first candidate that loads, or why none did. Nothing is loaded when the engine would refuse
// to start under `facts`.
Result load(const QStringList& candidates, const SandboxFacts& facts = SandboxFacts::current());
// Replaces what `module()` answers; tests use it to see a window without the library.
void overrideForTesting(std::optional<Result> result);

// A view for a pane or window; a label with the reason when the library cannot be had. A missing
// link opener becomes the desktop's browser.
QWidget* makePreviewView(const QString& html, std::weak_ptr<RenderedFindState> findState,
    const std::optional<QString>& initialFragment, PreviewWebServices services, QWidget* parent,
    PreviewWebHost** host);
// The same with the page as UTF-8.
QWidget* makePreviewView(const QByteArray& page, std::weak_ptr<RenderedFindState> findState,
    const std::optional<QString>& initialFragment, PreviewWebServices services, QWidget* parent,
    PreviewWebHost** host);
// The text shown in place of a page when the library cannot be had, for `result` or for what
// `module()` answers.
QString unavailableText(const Result& result);
QString unavailableText();

} // namespace WebEngineModuleLoader

} // namespace Quorvane
