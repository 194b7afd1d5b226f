/*
 * Takes file URLs apart and normalises them by working on the path's text, without needing the
 * file to exist.
 */
#include "Quorvane/Core/Document/FileURL.h"

#include <QDir>
#include <QFileInfo>

namespace Quorvane {

QUrl fileURL(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

QString lastPathComponent(const QUrl& url)
{
    QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    // Stops at one character, so "/" stays "/" while "/a/b//" gives "b".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 || path.size() == 1 ? path : path.mid(slash + 1);
}

QString pathExtension(const QUrl& url)
{
    const QString name = lastPathComponent(url);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a.tar.gz" gives "gz", ".zshrc" gives "zshrc" and "name." gives an empty string.
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QUrl standardizedFileURL(const QUrl& url)
{
    return url.isLocalFile() ? QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile())) : url;
}

} // namespace Quorvane
