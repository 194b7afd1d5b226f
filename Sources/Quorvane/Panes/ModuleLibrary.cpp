/*
 * Loads a shared library and looks up one symbol in it, turning each failure into a line of text
 * for the caller's list.
 */
#include "Quorvane/Panes/ModuleLibrary.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace Quorvane::ModuleLibrary {

void* entryOf(const QString& path, const char* entryPoint, QStringView kind, QStringList& reasons)
{
    if (!QFileInfo::exists(path)) {
        reasons.append(u"%1: not found"_s.arg(path));
        return nullptr;
    }
    // RTLD_NOW makes a library with an unresolved function fail here instead of at a later call;
    // RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    void* library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        reasons.append(reason ? QString::fromLocal8Bit(reason) : u"%1: cannot be loaded"_s.arg(path));
        return nullptr;
    }
    void* entry = ::dlsym(library, entryPoint);
    if (!entry)
        reasons.append(u"%1: not a Quorvane %2 library"_s.arg(path, kind));
    return entry;
}

QString otherVersion(const QString& path)
{
    return u"%1: made for another version of Quorvane"_s.arg(path);
}

} // namespace Quorvane::ModuleLibrary
