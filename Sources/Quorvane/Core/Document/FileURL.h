#pragma once

#include <QString>
#include <QUrl>

namespace Quorvane {

// A local file's URL; a relative path is taken from the current directory.
QUrl fileURL(const QString& path);
// The last component of the URL's path, trailing slashes ignored.
QString lastPathComponent(const QUrl& url);
// What follows the final dot of the last path component; empty when it has no dot.
QString pathExtension(const QUrl& url);
// The file URL with "." and ".." segments and repeated slashes resolved, so two spellings of one
// path compare equal; links are not followed.
QUrl standardizedFileURL(const QUrl& url);

} // namespace Quorvane
