#include "Quorvane/Panes/WebEngineModule.h"

#include "Quorvane/Core/CommandBus.h"
#include "Quorvane/Core/QuorvaneMenuAction.h"
#include "Platform/Gio/GioDesktopApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QLabel>

#include <dlfcn.h>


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
        // Never closed: the engine's threads and the views it made live until the process ends.
        void* library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* reason = ::dlerror();
            reasons.append(reason ? QString::fromLocal8Bit(reason) : u"%1: cannot be loaded"_s.arg(path));
            continue;
        }
        auto entry = reinterpret_cast<EntryPoint>(::dlsym(library, WebEngineModule::entryPoint));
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
