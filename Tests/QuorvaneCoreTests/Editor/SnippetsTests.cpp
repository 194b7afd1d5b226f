/*
 * Checks the snippet lists offered per editor mode, the caret marker inside snippet bodies and the
 * grouping that builds the menu. The base tables feed snippets(mode), which for Markdown and HTML
 * appends a second table under a group prefix, so the counts, indexes and ids tested here hang
 * together. Many expected values are fixed positions and totals, so adding, removing or moving a
 * table entry means updating them here too.
 */
#include "QtPrinting.h"
#include "Quorvane/Core/Editor/Snippets.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

std::vector<QUuid> idsOf(const std::vector<Snippet>& list)
{
    std::vector<QUuid> ids;
    for (const Snippet& snippet : list)
        ids.push_back(snippet.id);
    return ids;
}

} // namespace

TEST(Snippets, TablesHaveTheirCountsAndEveryBaseEntryAGroup)
{
    // Markdown's 55 are 25 entries of its own plus Mermaid's 30, and HTML's 36 are 17 of its own
    // plus SVG's 19. A new Mermaid or SVG entry therefore changes two rows.
    const std::pair<AppMode, std::size_t> counts[] = {
        { AppMode::shell, 8 },
        { AppMode::svg, 19 },
        { AppMode::mermaid, 30 },
        { AppMode::zephkeys, 50 },
        { AppMode::markdown, 55 },
        { AppMode::html, 36 },
        { AppMode::json, 0 },
        { AppMode::xml, 0 },
        { AppMode::plain, 0 },
        { AppMode::automatic, 0 },
        { AppMode::swift, 0 },
    };
    for (const auto& [mode, count] : counts) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        EXPECT_EQ(snippets(mode).size(), count);
        EXPECT_EQ(hasSnippets(mode), count > 0);
    }
    for (const auto* table : { &Snippets::shell(), &Snippets::html(), &Snippets::svg(), &Snippets::markdown(),
             &Snippets::mermaid(), &Snippets::zephkeys() })
        for (const Snippet& snippet : *table) {
            EXPECT_TRUE(snippet.group && !snippet.group->isEmpty()) << snippet.name.toStdString();
            EXPECT_LE(snippet.body.count(snippetCaretMarker), 1) << snippet.name.toStdString();
        }
}

TEST(Snippets, DerivedListsFollowTheBaseTablesUnderTheirPrefix)
{
    const std::vector<Snippet> markdown = snippets(AppMode::markdown);
    // Index 25 is the first place after Markdown's own entries, so it must hold Mermaid's entry 0,
    // with its body unchanged and its group moved under "Mermaid/".
    EXPECT_EQ(markdown[25].name, u"Init Directive"_s);
    EXPECT_EQ(markdown[25].group, u"Mermaid/Directives/Config"_s);
    EXPECT_EQ(markdown[25].body, Snippets::mermaid()[0].body);
    const std::vector<Snippet> html = snippets(AppMode::html);
    EXPECT_EQ(html[17].name, u"svg"_s);
    EXPECT_EQ(html[17].group, u"SVG/Document"_s);
    EXPECT_EQ(html[17].body,
        u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"180\" viewBox=\"0 0 320 180\">\n  $|\n</svg>"_s);
    EXPECT_EQ(html[20].group, u"SVG/Transforms"_s);
}

TEST(Snippets, BaseIdsStayWhileDerivedIdsAreFreshOnEveryRead)
{
    EXPECT_EQ(idsOf(Snippets::svg()), idsOf(Snippets::svg()));
    const std::vector<QUuid> first = idsOf(snippets(AppMode::markdown));
    const std::vector<QUuid> second = idsOf(snippets(AppMode::markdown));
    // Entries 0 to 24 keep their ids between reads, while those from 25 on get new ones. The id of
    // a derived entry therefore can't be used to find it in a later read.
    for (std::size_t index = 0; index < first.size(); ++index)
        EXPECT_EQ(first[index] == second[index], index < 25) << index;
    const std::vector<QUuid> all = idsOf(snippets(AppMode::html));
    // The set drops duplicates, so equal sizes mean that no id occurs twice within one read.
    EXPECT_EQ(QSet<QUuid>(all.begin(), all.end()).size(), qsizetype(all.size()));
}

TEST(Snippets, BodiesWithoutTheMarkerAreInsertedWhole)
{
    const auto unmarked = [](const std::vector<Snippet>& table) {
        QStringList names;
        for (const Snippet& snippet : table)
            if (!snippet.body.contains(snippetCaretMarker))
                names << snippet.name;
        return names;
    };
    EXPECT_EQ(unmarked(Snippets::html()), (QStringList { u"Line Break"_s, u"Horizontal Rule"_s }));
    EXPECT_EQ(unmarked(Snippets::zephkeys()).size(), 46);
    EXPECT_EQ(Snippets::zephkeys()[5].name, u"Ctrl+Shift+Z — redo"_s);
    EXPECT_EQ(Snippets::markdown()[3].body, u"`$|`"_s);
    EXPECT_EQ(Snippets::markdown()[22].body, u"```swift\n$|\n```"_s);

    const SnippetInsertion halves = snippetInsertion(u"<b>$|</b>"_s);
    EXPECT_EQ(halves.text, u"<b></b>"_s);
    EXPECT_EQ(halves.caretOffset, 3);
    // With two markers the first one places the caret, at offset 1 after "a", and both are taken
    // out of the text.
    const SnippetInsertion twice = snippetInsertion(u"a$|b$|c"_s);
    EXPECT_EQ(twice.text, u"abc"_s);
    EXPECT_EQ(twice.caretOffset, 1);
    EXPECT_EQ(snippetInsertion(u"<br>"_s).caretOffset, std::nullopt);
}

TEST(Snippets, MenuGroupsSplitTheGroupPath)
{
    const auto make = [](const char16_t* name, std::optional<QString> group) {
        return Snippet { QUuid::createUuid(), QString::fromUtf16(name), QString(), std::move(group) };
    };
    // Empty path parts are skipped, so "//" counts as no group and "Shapes//Basic" as
    // "Shapes/Basic". Menus go two levels deep: "Shapes/Basic/Rect" lands in the Basic submenu.
    const std::vector<Snippet> table {
        make(u"t", u"Text"_s),
        make(u"basic", u"Shapes/Basic"_s),
        make(u"none", std::nullopt),
        make(u"shape", u"Shapes"_s),
        make(u"deep", u"Shapes/Basic/Rect"_s),
        make(u"slashes", u"//"_s),
        make(u"gaps", u"Shapes//Basic"_s),
    };
    const std::map<QString, SnippetMenuGroup> groups = snippetMenuGroups(table);
    ASSERT_EQ(groups.size(), 3u);
    // The steps through the map rely on its sorted keys: the empty name first, then "Shapes", then
    // "Text".
    auto group = groups.begin();
    EXPECT_EQ(group->first, QString());
    ASSERT_EQ(group->second.root.size(), 2u);
    EXPECT_EQ(group->second.root[0].name, u"none"_s);
    EXPECT_EQ(group->second.root[1].name, u"slashes"_s);
    ++group;
    EXPECT_EQ(group->first, u"Shapes"_s);
    ASSERT_EQ(group->second.root.size(), 1u);
    EXPECT_EQ(group->second.root[0].name, u"shape"_s);
    ASSERT_EQ(group->second.submenus.size(), 1u);
    const std::vector<Snippet>& basic = group->second.submenus.at(u"Basic"_s);
    // Basic holds "basic", "deep" and "gaps", in table order.
    ASSERT_EQ(basic.size(), 3u);
    EXPECT_EQ(basic[1].name, u"deep"_s);
    ++group;
    EXPECT_EQ(group->first, u"Text"_s);

    const std::map<QString, SnippetMenuGroup> mermaid = snippetMenuGroups(Snippets::mermaid());
    EXPECT_EQ(mermaid.at(u"Advanced"_s).submenus.at(u"Git & Requirements"_s).size(), 2u);
}
