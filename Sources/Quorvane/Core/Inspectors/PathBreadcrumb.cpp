/*
 * Works out the segments, tool tip and menu entries for a file's path from the path text alone.
 * Both segments and relativePath build on the same component split, so they agree on what a folder
 * step is; menuEntries uses relativePath to decide which relative copies to offer.
 */
#include "Quorvane/Core/Inspectors/PathBreadcrumb.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Quorvane::PathBreadcrumb {

namespace {

// The standardized path's components; the first of an absolute path is "/".
QStringList components(const QUrl& url)
{
    // Cleaning is purely textual and leaves symbolic links unresolved: "/a/./b/../c" gives "/",
    // "a" and "c".
    const QString path = QDir::cleanPath(url.toLocalFile());
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (path.startsWith(u'/'))
        parts.prepend(u"/"_s);
    return parts;
}

} // namespace

std::vector<Segment> segments(const QUrl& file)
{
    if (!file.isLocalFile())
        return {};
    std::vector<Segment> result;
    QString path;
    for (const QString& component : components(file)) {
        // The root already ends in a slash, so the next component is added without another: "/",
        // then "/a", then "/a/c".
        if (component == u"/")
            path = u"/"_s;
        else
            path = path.endsWith(u'/') ? path + component : path + u'/' + component;
        result.push_back({ component, path });
    }
    return result;
}

std::optional<QString> relativePath(const QUrl& base, const QUrl& target)
{
    const QStringList baseParts = components(base);
    const QStringList targetParts = components(target);
    // The target needs at least one component more than the base, which also keeps the indexing
    // below within both lists.
    if (targetParts.size() <= baseParts.size())
        return std::nullopt;
    for (qsizetype index = 0; index < baseParts.size(); ++index) {
        // Comparing whole components keeps "/a/bc" from counting as inside "/a/b".
        if (baseParts[index] != targetParts[index])
            return std::nullopt;
    }
    return targetParts.mid(baseParts.size()).join(u'/');
}

QString toolTip(const std::optional<QUrl>& file)
{
    if (!file)
        return {};
    return u"File: "_s + file->toLocalFile()
        + u"\nClick the file name to copy the full path, or click the breadcrumb for open/reveal/copy options."_s;
}

std::vector<MenuEntry> menuEntries(const QUrl& file, const QString& home, const QString& currentDirectory)
{
    using Action = MenuEntry::Action;
    const QString path = file.toLocalFile();
    // Only copy entries carry a text; for "/a/b.txt" they copy the full path, "b.txt" and "/a".
    // Opening and revealing leave the text empty, so whoever runs them needs the file itself.
    std::vector<MenuEntry> entries {
        { Action::openFile, u"Open File"_s, {} },
        { Action::reveal, u"Reveal in File Manager"_s, {} },
        { Action::separator, {}, {} },
        { Action::copy, u"Copy Full Path"_s, path },
        { Action::copy, u"Copy File Name"_s, QFileInfo(path).fileName() },
        { Action::copy, u"Copy Folder Path"_s, QFileInfo(path).path() },
    };
    // The relative entries appear only for a file below the folder in question, so the menu's
    // length varies.
    if (const std::optional<QString> relative = relativePath(QUrl::fromLocalFile(home), file))
        entries.push_back({ Action::copy, u"Copy Path Relative to Home"_s, *relative });
    if (const std::optional<QString> relative = relativePath(QUrl::fromLocalFile(currentDirectory), file);
        relative && *relative != path)
        entries.push_back({ Action::copy, u"Copy Path Relative to Current Directory"_s, *relative });
    return entries;
}

} // namespace Quorvane::PathBreadcrumb
