#include "Quorvane/Panes/WebEngineModule.h"

#include "Quorvane/Core/CommandBus.h"
#include "Quorvane/Core/QuorvaneMenuAction.h"
#include "Platform/Gio/GioDesktopApplications.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <dlfcn.h>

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
        Platform::GioDesktopApplications applications;
        DesktopBrowserLinkOpener(applications).openWebLink(url);
    }
};

QOpenGLContext* sharedContext = nullptr;

void dropSharedContext()
{
    if (QOpenGLContext::globalShareContext() == sharedContext)
        qt_gl_set_global_share_context(nullptr);
    delete sharedContext;
    sharedContext = nullptr;
}

// The context the engine's views and their window share, as the engine makes it when a program
// links it and asks for it before the application exists. Made here, before the engine's library
// is mapped (the library checks for it as it loads), so that only a launch that shows a page pays
// for the OpenGL driver.
void prepareSharedOpenGLContext()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || QOpenGLContext::globalShareContext())
        return;
    sharedContext = new QOpenGLContext;
    sharedContext->setFormat(QSurfaceFormat::defaultFormat());
    sharedContext->create();
    qAddPostRoutine(dropSharedContext);
    qt_gl_set_global_share_context(sharedContext);
}

QString moduleName()
{
    return QString::fromLatin1(WebEngineModule::fileName);
}

} // namespace

void DesktopBrowserLinkOpener::openWebLink(const QUrl& url)
{
    const std::string scheme = url.scheme().toStdString();
    const std::optional<Platform::DesktopApplication> browser = applications_.defaultApplicationForScheme(scheme);
    if (!browser)
        return;
    try {
        applications_.launch(browser->id, {url.toString(QUrl::FullyEncoded).toStdString()});
    } catch (const Platform::LaunchError&) {
        // A browser that does not start leaves the preview as it is.
    }
}

PreviewWebServices::ZoomObserver PreviewWebServices::zoomOf(CommandBus& bus)
{
    return [&bus](const QObject* context, std::function<void(const QVariant&)> handler) {
        return bus.observe(QuorvaneMenuAction::zoomChanged, context,
                           [handler = std::move(handler)](const CommandNotification& notification) {
                               handler(notification.object);
                           });
    };
}

namespace WebEngineModuleLoader {

QStringList candidatePaths(const QString& executableDirectory)
{
    const QDir folder(executableDirectory);
    return {QDir::cleanPath(folder.filePath(moduleName())),
            QDir::cleanPath(folder.filePath(QStringLiteral(QUORVANE_WEBENGINE_MODULE_DIR) + u'/' + moduleName()))};
}

Result load(const QStringList& candidates)
{
    QStringList reasons;
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path)) {
            reasons.append(u"%1: not found"_s.arg(path));
            continue;
        }
        // Never unloaded: the engine's threads and the views it made outlive any one caller.
        QLibrary library(path);
        if (!library.load()) {
            reasons.append(library.errorString());
            continue;
        }
        auto entry = reinterpret_cast<EntryPoint>(library.resolve(WebEngineModule::entryPoint));
        if (!entry) {
            reasons.append(u"%1: not a Quorvane web engine library"_s.arg(path));
            continue;
        }
        if (WebEngineModule* module = entry(WebEngineModule::interfaceVersion))
            return {module, {}};
        reasons.append(u"%1: made for another version of Quorvane"_s.arg(path));
    }
    if (reasons.isEmpty())
        reasons.append(u"no place to look for %1"_s.arg(moduleName()));
    return {nullptr, reasons.join(u"; "_s)};
}

namespace {

const Result& loaded()
{
    static const Result result = [] {
        // A test that links the library has it already.
        if (auto entry = reinterpret_cast<EntryPoint>(::dlsym(RTLD_DEFAULT, WebEngineModule::entryPoint))) {
            if (WebEngineModule* module = entry(WebEngineModule::interfaceVersion))
                return Result{module, {}};
        }
        prepareSharedOpenGLContext();
        return load(candidatePaths(QCoreApplication::applicationDirPath()));
    }();
    return result;
}

} // namespace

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

QString unavailableText(const QString& reason)
{
    return u"The page cannot be shown: Quorvane's web engine library could not be loaded (%1)."_s.arg(reason);
}

QWidget* makePreviewView(const QString& html, std::weak_ptr<RenderedFindState> findState,
                         const std::optional<QString>& initialFragment, PreviewWebServices services, QWidget* parent,
                         PreviewWebHost** host)
{
    *host = nullptr;
    WebEngineModule* web = module();
    if (!web) {
        auto* label = new QLabel(unavailableText(error()), parent);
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
    *host = web->makePreviewView(html, std::move(findState), initialFragment, std::move(services), parent);
    return (*host)->widget();
}

} // namespace WebEngineModuleLoader

} // namespace Quorvane
