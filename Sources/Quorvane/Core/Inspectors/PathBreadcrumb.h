#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace Quorvane {

// What the path breadcrumb of the current file shows and offers, without its widgets.
namespace PathBreadcrumb {

// One segment: a folder, or the file itself (the last).
struct Segment {
    QString title; // the component's name; "/" for the root
    QString path; // the full path up to and including it

    bool operator==(const Segment&) const = default;
};

// The folders from the root down, then the file; none for a URL that is not a local file.
std::vector<Segment> segments(const QUrl& file);

// The target's path below the base folder, joined with "/"; none when the target is not inside
// it (the base itself, a sibling that only shares a name prefix, or anywhere else).
std::optional<QString> relativePath(const QUrl& base, const QUrl& target);

// The tool tip of the breadcrumb; empty for no file.
QString toolTip(const std::optional<QUrl>& file);

// One entry of the "File Path" menu.
struct MenuEntry {
    enum class Action { openFile, reveal, separator, copy };
    Action action = Action::copy;
    QString title;
    QString text; // what a copy item copies

    bool operator==(const MenuEntry&) const = default;
};

// The menu of a folder click, in order; `home` and `currentDirectory` are folder paths.
std::vector<MenuEntry> menuEntries(const QUrl& file, const QString& home, const QString& currentDirectory);

} // namespace PathBreadcrumb

} // namespace Quorvane
