#pragma once

#include <QString>
#include <QStringList>

namespace Quorvane::ModuleLibrary {

// Opens the library at `path` and finds its `entryPoint`. On failure returns null and appends why
// to `reasons`, naming the library a `kind` ("desktop", "web engine") where it is not one.
// A library opened is never closed: what its module made lives until the process ends.
void* entryOf(const QString& path, const char* entryPoint, QStringView kind, QStringList& reasons);

// Why a library whose entry point refused this program's interface version was passed over.
QString otherVersion(const QString& path);

} // namespace Quorvane::ModuleLibrary
