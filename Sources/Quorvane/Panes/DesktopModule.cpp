/*
 * Finds the desktop library's entry point, asks it for a module of this interface version and
 * keeps the outcome for the life of the process. module() and error() both read that one stored
 * Result, so they always agree. DesktopItemRevealer goes through module() at its first request and
 * then holds on to the revealer it was given.
 */
#include "Quorvane/Panes/DesktopModule.h"

#include "Quorvane/Panes/ModuleLibrary.h"

#include <QCoreApplication>
#include <QDir>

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
        auto entry = reinterpret_cast<EntryPoint>(
            ModuleLibrary::entryOf(path, DesktopModule::entryPoint, u"desktop", reasons));
        if (!entry)
            continue;
        if (DesktopModule* module = entry(DesktopModule::interfaceVersion))
            return { module, {} };
        // A null module means the entry point was found but refused this interface version; the
        // search goes on with the next candidate.
        reasons.append(ModuleLibrary::otherVersion(path));
    }
    if (reasons.isEmpty())
        reasons.append(u"no place to look for %1"_s.arg(QString::fromLatin1(DesktopModule::fileName)));
    return { nullptr, reasons.join(u"; "_s) };
}

namespace {

const Result& loaded()
{
    // A function-local static runs this once, even with concurrent first callers. A failure is
    // stored too, so a library installed later is not noticed until restart.
    static const Result result = [] {
        // A test that links the library has it already.
        if (auto entry = reinterpret_cast<EntryPoint>(::dlsym(RTLD_DEFAULT, DesktopModule::entryPoint))) {
            if (DesktopModule* module = entry(DesktopModule::interfaceVersion))
                return Result { module, {} };
        }
        const QString name = QString::fromLatin1(DesktopModule::fileName);
        const QDir folder(QCoreApplication::applicationDirPath());
        // Beside the executable (the build tree), then the install tree's library directory.
        return load({ QDir::cleanPath(folder.filePath(name)),
            QDir::cleanPath(folder.filePath(QStringLiteral(QUORVANE_WEBENGINE_MODULE_DIR) + u'/' + name)) });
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
    // Without a module revealer_ stays empty, so each later call returns false again.
    if (!revealer_) {
        DesktopModule* desktop = DesktopModuleLoader::module();
        if (!desktop)
            return false;
        revealer_ = desktop->makeItemRevealer();
    }
    return revealer_->showItems(uris);
}

} // namespace Quorvane
