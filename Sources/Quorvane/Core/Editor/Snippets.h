#pragma once

#include "Quorvane/Core/Document/AppMode.h"

#include <QString>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

namespace Quorvane {

// A named piece of source text offered by the snippets menus. The body holds the caret marker
// "$|" at most once: where the caret goes after insertion.
struct Snippet {
    QUuid id;
    QString name;
    QString body;
    // Submenu names separated by "/"; empty pieces are dropped.
    std::optional<QString> group;

    bool operator==(const Snippet&) const = default;
};

size_t qHash(const Snippet& snippet, size_t seed = 0);

inline constexpr QStringView snippetCaretMarker = u"$|";

// The built-in tables. The base tables are built once and keep their ids; the derived lists are
// built anew, with fresh ids, on every call.
namespace Snippets {

const std::vector<Snippet>& shell();
const std::vector<Snippet>& html();
const std::vector<Snippet>& svg();
const std::vector<Snippet>& markdown();
const std::vector<Snippet>& mermaid();
const std::vector<Snippet>& zephkeys();
// The svg table under "SVG/…", the mermaid table under "Mermaid/…".
std::vector<Snippet> htmlSVG();
std::vector<Snippet> markdownMermaid();

} // namespace Snippets

// The snippets a mode offers, in menu order; empty for modes without a table.
std::vector<Snippet> snippets(AppMode mode);
bool hasSnippets(AppMode mode);

// One top-level group of the snippets menu.
struct SnippetMenuGroup {
    // Snippets with at most one group component, in table order.
    std::vector<Snippet> root;
    // Snippets with two or more components, by the second component.
    std::map<QString, std::vector<Snippet>> submenus;
};

// The menu's grouping by first group component ("" for none), keys in ascending order.
std::map<QString, SnippetMenuGroup> snippetMenuGroups(const std::vector<Snippet>& list);

// A body ready for the editor: the marker removed and the caret offset where the first one stood.
struct SnippetInsertion {
    QString text;
    std::optional<qsizetype> caretOffset;
};
SnippetInsertion snippetInsertion(const QString& body);

} // namespace Quorvane
