#include "Quorvane/Panes/WebEngineModule.h"

#include "Platform/DesktopApplications.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/LongTextPreparation.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Panes/DesktopModule.h"
#include "Quorvane/Panes/ModuleLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QOpenGLContext>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSurfaceFormat>
#include <QTimer>

#include <atomic>
#include <dlfcn.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

QT_BEGIN_NAMESPACE
// Qt's setter of the context every OpenGL context may share with; the web engine reads it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

using EntryPoint = WebEngineModule* (*)(int interfaceVersion);

std::optional<WebEngineModuleLoader::Result> overridden;

// The desktop's applications as they are at the click.
class DesktopBrowser final : public PreviewLinkOpener {
public:
    void openWebLink(const QUrl& url) override
    {
        DesktopModule* desktop = DesktopModuleLoader::module();
        if (!desktop)
            return;
        const std::unique_ptr<Platform::DesktopApplications> applications
            = desktop->makeDesktopApplications();
        DesktopBrowserLinkOpener(*applications).openWebLink(url);
    }
};

QString moduleName()
{
    return QString::fromLatin1(WebEngineModule::fileName);
}

QOpenGLContext* sharedContext = nullptr;

void dropSharedContext()
{
    if (QOpenGLContext::globalShareContext() == sharedContext)
        qt_gl_set_global_share_context(nullptr);
    delete sharedContext;
    sharedContext = nullptr;
}

// The context the engine's views and their window share, as the engine makes it when a program
// links it and asks for it before the application exists. Named here, before the engine's library
// is mapped (the library checks for it as it loads, and warns when there is none), so that only a
// window that shows a page pays for the OpenGL driver: asked for in main, the application makes it
// at every launch.
void nameSharedOpenGLContext()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || QOpenGLContext::globalShareContext())
        return;
    sharedContext = new QOpenGLContext;
    sharedContext->setFormat(QSurfaceFormat::defaultFormat());
    qAddPostRoutine(dropSharedContext);
    qt_gl_set_global_share_context(sharedContext);
}

// Made, with the driver, only when the first page needs it; nothing draws with it before.
void prepareSharedOpenGLContext()
{
    nameSharedOpenGLContext();
    if (sharedContext && !sharedContext->isValid())
        sharedContext->create();
}

// The engine's libraries take a few hundred milliseconds to map and relocate. A window that will
// show a page has them mapped on a worker while it builds; the first page then finds them loaded.
// One library at a time: the loader's lock is held for each, and the window's own plugin loads
// wait for it. Nothing of Qt runs on the worker but the libraries' static initialisers, and the
// engine's only checks for the shared context, named before the worker starts.
class LibraryPreloader {
public:
    ~LibraryPreloader() { finish(); }

    void start(const QString& modulePath)
    {
        if (started_)
            return;
        started_ = true;
        std::vector<QByteArray> files;
        // Qt's libraries that the engine's maps, in the order they depend on each other, from the
        // folder of the Qt the program runs on; the module's own load maps whatever is left.
        Dl_info info {};
        if (::dladdr(reinterpret_cast<void*>(&qVersion), &info) != 0 && info.dli_fname) {
            const QString qtFolder = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
            for (const char* name : { "libQt6Qml.so.6", "libQt6QmlModels.so.6", "libQt6OpenGL.so.6",
                     "libQt6Network.so.6", "libQt6Positioning.so.6", "libQt6WebChannel.so.6",
                     "libQt6Quick.so.6", "libQt6WebEngineCore.so.6", "libQt6QuickWidgets.so.6",
                     "libQt6WebEngineWidgets.so.6", "libQt6PrintSupport.so.6", "libQt6Pdf.so.6" }) {
                const QString path = qtFolder + u'/' + QLatin1StringView(name);
                if (QFileInfo::exists(path))
                    files.push_back(QFile::encodeName(path));
            }
            // The OpenGL driver that the shared context loads, with its compiler library: one file
            // under every driver's name where the drivers are built as one, found by its identity
            // when the context asks for another name.
            if (const QString driver = qtFolder + u"/dri/swrast_dri.so"_s; QFileInfo::exists(driver))
                files.push_back(QFile::encodeName(driver));
        }
        files.push_back(QFile::encodeName(modulePath));
        worker_ = std::thread([this, files = std::move(files)] {
            // The first page's list of modules to fetch ahead, read from the files, off the way too.
            PreviewDocument::servedMermaidModulePreloads(true);
            // Kept loaded, as the module is once the first page loads it.
            for (const QByteArray& file : files)
                ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
            done_ = true;
        });
    }

    // Started and not yet done: a load now would wait for the worker.
    bool mapping() const { return started_ && !done_; }

    void finish()
    {
        if (worker_.joinable())
            worker_.join();
    }

private:
    bool started_ = false;
    std::atomic<bool> done_ = false;
    std::thread worker_;
};

LibraryPreloader& libraryPreloader()
{
    static LibraryPreloader preloader;
    return preloader;
}

// Added after the shared context's own routine, so it runs before it: the engine's library may
// still be looking at the context as it loads.
void finishPreloading()
{
    libraryPreloader().finish();
}

} // namespace

void DesktopBrowserLinkOpener::openWebLink(const QUrl& url)
{
    const std::string scheme = url.scheme().toStdString();
    const std::optional<Platform::DesktopApplication> browser
        = applications_.defaultApplicationForScheme(scheme);
    if (!browser)
        return;
    try {
        applications_.launch(browser->id, { url.toString(QUrl::FullyEncoded).toStdString() });
    } catch (const Platform::LaunchError&) {
        // A browser that does not start leaves the preview as it is.
    }
}

PreviewWebServices::ZoomObserver PreviewWebServices::zoomOf(CommandBus& bus)
{
    return [&bus](const QObject* context, std::function<void(const QVariant&)> handler) {
        return bus.observe(QuorvaneMenuAction::zoomChanged, context,
            [handler = std::move(handler)](
                const CommandNotification& notification) { handler(notification.object); });
    };
}

namespace WebEngineModuleLoader {

QStringList candidatePaths(const QString& executableDirectory)
{
    const QDir folder(executableDirectory);
    return { QDir::cleanPath(folder.filePath(moduleName())),
        QDir::cleanPath(
            folder.filePath(QStringLiteral(QUORVANE_WEBENGINE_MODULE_DIR) + u'/' + moduleName())) };
}

namespace {

std::optional<QString> environmentValue(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

// Whether the engine's command line carries its switch that turns the sandbox off: "--no-sandbox"
// or "-no-sandbox", with or without a value, before a lone "--".
bool hasNoSandboxSwitch(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument == u"--"_s)
            return false;
        QStringView name(argument);
        if (name.startsWith(u"--"))
            name = name.mid(2);
        else if (name.startsWith(u'-'))
            name = name.mid(1);
        else
            continue;
        if (const qsizetype equals = name.indexOf(u'='); equals >= 0)
            name = name.left(equals);
        if (name == u"no-sandbox")
            return true;
    }
    return false;
}

} // namespace

SandboxFacts SandboxFacts::current()
{
    SandboxFacts facts;
    uid_t realUser = 0, effectiveUser = 0, savedUser = 0;
    gid_t realGroup = 0, effectiveGroup = 0, savedGroup = 0;
    if (::getresuid(&realUser, &effectiveUser, &savedUser) != 0
        || ::getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0) {
        facts.mixedIds = true;
    } else {
        facts.root = realUser == 0 || effectiveUser == 0 || savedUser == 0;
        facts.mixedIds = realUser != effectiveUser || realUser != savedUser || realGroup != effectiveGroup
            || realGroup != savedGroup;
    }
    facts.disableSandbox = environmentValue("QTWEBENGINE_DISABLE_SANDBOX");
    facts.chromiumFlags = environmentValue("QTWEBENGINE_CHROMIUM_FLAGS");
    if (QCoreApplication::instance()) {
        const QStringList arguments = QCoreApplication::arguments();
        const qsizetype marker = arguments.indexOf(
            QRegularExpression(u"^--webEngineArgs$"_s, QRegularExpression::CaseInsensitiveOption));
        if (marker >= 0)
            facts.webEngineArguments = arguments.mid(marker + 1);
    }
    return facts;
}

std::optional<QString> sandboxRefusal(const SandboxFacts& facts)
{
    if (!facts.root && !facts.mixedIds)
        return std::nullopt;
    if (facts.disableSandbox)
        return std::nullopt;
    // The variable's flags replace the arguments after --webEngineArgs when it is set.
    if (facts.chromiumFlags ? hasNoSandboxSwitch(QProcess::splitCommand(*facts.chromiumFlags))
                            : hasNoSandboxSwitch(facts.webEngineArguments))
        return std::nullopt;
    const QString who = facts.root ? u"Quorvane runs as root"_s
                                   : u"Quorvane runs with real and effective user or group ids that differ"_s;
    return who
        + u", where the web engine does not start with its sandbox on. To show pages without the sandbox, "
          "start Quorvane with the environment variable QTWEBENGINE_DISABLE_SANDBOX=1 (or with --no-sandbox "
          "in "
          "QTWEBENGINE_CHROMIUM_FLAGS)."_s;
}

Result load(const QStringList& candidates, const SandboxFacts& facts)
{
    // Checked before the library is mapped: the engine's own check would end the whole window.
    if (std::optional<QString> refusal = sandboxRefusal(facts))
        return { nullptr, *refusal, true };
    QStringList reasons;
    for (const QString& path : candidates) {
        auto entry = reinterpret_cast<EntryPoint>(
            ModuleLibrary::entryOf(path, WebEngineModule::entryPoint, u"web engine", reasons));
        if (!entry)
            continue;
        if (WebEngineModule* module = entry(WebEngineModule::interfaceVersion)) {
            module->useMermaidModules(&PreviewDocument::mermaidModuleBytes);
            return { module, {} };
        }
        reasons.append(ModuleLibrary::otherVersion(path));
    }
    if (reasons.isEmpty())
        reasons.append(u"no place to look for %1"_s.arg(moduleName()));
    return { nullptr, reasons.join(u"; "_s) };
}

namespace {

bool loadStarted = false;

const Result& loaded()
{
    static const Result result = [] {
        loadStarted = true;
        const SandboxFacts facts = SandboxFacts::current();
        if (std::optional<QString> refusal = sandboxRefusal(facts))
            return Result { nullptr, *refusal, true };
        // A test that links the library has it already.
        if (auto entry = reinterpret_cast<EntryPoint>(::dlsym(RTLD_DEFAULT, WebEngineModule::entryPoint))) {
            if (WebEngineModule* module = entry(WebEngineModule::interfaceVersion)) {
                module->useMermaidModules(&PreviewDocument::mermaidModuleBytes);
                return Result { module, {} };
            }
        }
        prepareSharedOpenGLContext();
        libraryPreloader().finish();
        return load(candidatePaths(QCoreApplication::applicationDirPath()), facts);
    }();
    return result;
}

} // namespace

void preload()
{
    if (overridden || loadStarted || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (sandboxRefusal(SandboxFacts::current()))
        return;
    // A test that links the library has it already.
    if (::dlsym(RTLD_DEFAULT, WebEngineModule::entryPoint))
        return;
    // Asked here first: the application's folder is then known, and the worker only reads it.
    for (const QString& path : candidatePaths(QCoreApplication::applicationDirPath())) {
        if (QFileInfo::exists(path)) {
            nameSharedOpenGLContext();
            qAddPostRoutine(finishPreloading);
            libraryPreloader().start(path);
            return;
        }
    }
}

namespace {

// The engine's start, one step at a turn of the window's loop, each well within a keystroke's
// time: the libraries mapped on a worker, the shared OpenGL context, the library's own load, then
// the engine (its first profile, which forks this process for its helpers).
class EngineStart {
public:
    bool done() const { return done_; }

    void begin()
    {
        if (done_ || stepping_)
            return;
        // A test's stand-in module has nothing to start, for now: the real one may follow it.
        if (overridden)
            return endWaiting();
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())
            || sandboxRefusal(SandboxFacts::current()))
            return finish();
        stepping_ = true;
        preload();
        next();
    }

    void whenDone(QObject* context, std::function<void()> then)
    {
        if (done_) {
            then();
            return;
        }
        waiting_.push_back({ context, std::move(then) });
        begin();
    }

private:
    // A step never follows another in the same turn: a timer of no delay would run at once,
    // before the window's input.
    void next(int milliseconds = 10)
    {
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), [this] { step(); });
    }

    void step()
    {
        if (overridden) {
            stepping_ = false;
            return endWaiting();
        }
        if (libraryPreloader().mapping())
            return next(20);
        if (!contextMade_) {
            contextMade_ = true;
            prepareSharedOpenGLContext();
            return next();
        }
        if (!loadStarted) {
            loaded();
            return next();
        }
        if (WebEngineModule* module = loaded().module)
            module->startEngine();
        finish();
    }

    void finish()
    {
        done_ = true;
        stepping_ = false;
        endWaiting();
    }

    void endWaiting()
    {
        for (auto& [context, then] : std::exchange(waiting_, {})) {
            if (context)
                then();
        }
    }

    bool done_ = false;
    bool stepping_ = false;
    bool contextMade_ = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting_;
};

EngineStart& engineStart()
{
    static EngineStart start;
    return start;
}

} // namespace

bool readyForPage()
{
    if (overridden)
        return true;
    engineStart().begin();
    return engineStart().done();
}

void startEngine(QObject* context, std::function<void()> started)
{
    engineStart().whenDone(context, std::move(started));
}

void startEngineBeforeLongTexts()
{
    LongTextPreparation::set(&startEngine);
}

WebEngineModule* module()
{
    return overridden ? overridden->module : loaded().module;
}

QString error()
{
    return overridden ? overridden->error : loaded().error;
}

void overrideForTesting(std::optional<Result> result)
{
    overridden = std::move(result);
}

QString unavailableText(const Result& result)
{
    if (result.sandboxRefused)
        return u"The page cannot be shown: "_s + result.error;
    return u"The page cannot be shown: Quorvane's web engine library could not be loaded (%1)."_s.arg(
        result.error);
}

QString unavailableText()
{
    return unavailableText(overridden ? *overridden : loaded());
}

QWidget* makePreviewView(const QString& html, std::weak_ptr<RenderedFindState> findState,
    const std::optional<QString>& initialFragment, PreviewWebServices services, QWidget* parent,
    PreviewWebHost** host)
{
    QByteArray page = html.toUtf8();
    page.squeeze(); // the conversion leaves room for three bytes a character
    return makePreviewView(page, std::move(findState), initialFragment, std::move(services), parent, host);
}

QWidget* makePreviewView(const QByteArray& page, std::weak_ptr<RenderedFindState> findState,
    const std::optional<QString>& initialFragment, PreviewWebServices services, QWidget* parent,
    PreviewWebHost** host)
{
    *host = nullptr;
    WebEngineModule* web = module();
    if (!web) {
        auto* label = new QLabel(unavailableText(), parent);
        label->setObjectName(u"webEngineUnavailable"_s);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setMargin(24);
        return label;
    }
    if (!services.linkOpener) {
        static DesktopBrowser browser;
        services.linkOpener = &browser;
    }
    *host = web->makePreviewView(page, std::move(findState), initialFragment, std::move(services), parent);
    return (*host)->widget();
}

} // namespace WebEngineModuleLoader

} // namespace Quorvane
