#include "Quorvane/Panes/DesktopModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace Quorvane::DesktopModuleLoader {

namespace {

using EntryPoint = DesktopModule* (*)(int interfaceVersion);

} // namespace

Result load(const QStringList& candidates)
{
    QStringList reasons;
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path)) {
            reasons.append(u"%1: not found"_s.arg(path));
            continue;
        }
        // Never closed: what it made (dialogs, GIO's state) may live until the process ends.
        void* library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* reason = ::dlerror();
            reasons.append(reason ? QString::fromLocal8Bit(reason) : u"%1: cannot be loaded"_s.arg(path));
            continue;
        }
        auto entry = reinterpret_cast<EntryPoint>(::dlsym(library, DesktopModule::entryPoint));
        if (!entry) {
            reasons.append(u"%1: not a Quorvane desktop library"_s.arg(path));
            continue;
        }
        if (DesktopModule* module = entry(DesktopModule::interfaceVersion))
            return {module, {}};
        reasons.append(u"%1: made for another version of Quorvane"_s.arg(path));
    }
    if (reasons.isEmpty())
        reasons.append(u"no place to look for %1"_s.arg(QString::fromLatin1(DesktopModule::fileName)));
    return {nullptr, reasons.join(u"; "_s)};
}

namespace {

const Result& loaded()
{
    static const Result result = [] {
        // A test that links the library has it already.
        if (auto entry = reinterpret_cast<EntryPoint>(::dlsym(RTLD_DEFAULT, DesktopModule::entryPoint))) {
            if (DesktopModule* module = entry(DesktopModule::interfaceVersion))
                return Result{module, {}};
        }
        const QString name = QString::fromLatin1(DesktopModule::fileName);
        const QDir folder(QCoreApplication::applicationDirPath());
        // Beside the executable (the build tree), then the install tree's library directory.
        return load({QDir::cleanPath(folder.filePath(name)),
                     QDir::cleanPath(folder.filePath(QStringLiteral(QUORVANE_WEBENGINE_MODULE_DIR) + u'/' + name))});
    }();
    return result;
}

} // namespace

DesktopModule* module()
{
    return loaded().module;
}

QString error()
{
    return loaded().error;
}

} // namespace Quorvane::DesktopModuleLoader

namespace Quorvane {

bool DesktopItemRevealer::showItems(const std::vector<std::string>& uris)
{
    if (!revealer_) {
        DesktopModule* desktop = DesktopModuleLoader::module();
        if (!desktop)
            return false;
        revealer_ = desktop->makeItemRevealer();
    }
    return revealer_->showItems(uris);
}

} // namespace Quorvane
