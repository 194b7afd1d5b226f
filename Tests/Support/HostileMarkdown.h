/*
 * Makes long texts by repeating a short piece until roughly the requested size is reached.
 * hostileMarkdownShapes() returns names paired with generators, and no text is built until a
 * caller runs make with a size, so one list serves small and large runs alike.
 */
#pragma once

// Markdown shapes that made backtracking passes rescan the rest of the text from every opener:
// the renderer's and highlighter's tests and benchmarks run them at full size.

#include <QString>
#include <QStringView>

#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

inline QString repeated(QStringView piece, qsizetype times)
{
    // The full length is reserved at once so that appending does not reallocate along the way.
    // Zero times gives an empty string.
    QString out;
    out.reserve(piece.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct MarkdownShape {
    std::string name;
    // Sizes are in UTF-16 units. Division rounds down and fixed heads or tails come on top:
    // links_without_a_target_end makes two pieces, 10 units, for a size of 12.
    std::function<QString(qsizetype)> make; // about `size` units of hostile Markdown
};

inline std::vector<MarkdownShape> hostileMarkdownShapes()
{
    using namespace Qt::StringLiterals;
    return {
        { "brackets", [](qsizetype n) { return u"# t\n\n"_s + repeated(u"[", n) + u"]x](y)"_s; } },
        { "footnote_openers", [](qsizetype n) { return repeated(u"[^", n / 2) + u" ]"_s; } },
        { "image_openers", [](qsizetype n) { return repeated(u"![", n / 2) + u"]x](y)"_s; } },
        { "link_heads", [](qsizetype n) { return repeated(u"](", n / 2); } },
        { "links_without_a_target_end", [](qsizetype n) { return repeated(u"[a](b", n / 5); } },
        { "asterisks", [](qsizetype n) { return repeated(u"*", n); } },
        { "underscores", [](qsizetype n) { return repeated(u"_a", n / 2); } },
        { "backticks", [](qsizetype n) { return repeated(u"`", n); } },
        { "angle_brackets", [](qsizetype n) { return repeated(u"<", n); } },
        { "svg_openers", [](qsizetype n) { return repeated(u"<svg ", n / 5); } },
        { "quote_markers", [](qsizetype n) { return repeated(u"> ", n / 2); } },
        { "backslashes", [](qsizetype n) { return repeated(u"\\", n); } },
        { "escaped_quotes", [](qsizetype n) { return u"\""_s + repeated(u"\\\"", n / 2); } },
        { "comment_openers", [](qsizetype n) { return repeated(u"<!--", n / 4); } },
        { "declaration_openers", [](qsizetype n) { return repeated(u"<?a", n / 3); } },
        { "hyphenated_words", [](qsizetype n) { return repeated(u"a-", n / 2); } },
        { "long_link_title", [](qsizetype n) { return u"[a](b \""_s + repeated(u"t", n) + u"\")"_s; } },
        { "unclosed_fence", [](qsizetype n) { return u"```\n"_s + repeated(u"```x\n", n / 5); } },
        { "addresses", [](qsizetype n) { return repeated(u"http://", n / 7); } },
        { "table_cells",
            [](qsizetype n) {
                const qsizetype columns = 100;
                QString table
                    = u"|"_s + repeated(u"a|", columns) + u"\n|"_s + repeated(u"---|", columns) + u'\n';
                // A body row is a bar, 100 cells of three units and a newline, 302 units in all,
                // so a size of 3020 gives ten rows. The header and delimiter rows are extra, and
                // below 302 they are all there is.
                return table + repeated(u"|"_s + repeated(u"[b|", columns) + u'\n', n / (3 * columns + 2));
            } },
        { "nested_list",
            [](qsizetype n) {
                QString list;
                for (qsizetype line = 0; list.size() < n; ++line)
                    list += QString(line / 4, u'\t') + QString(line % 4, u' ') + u"- a\n"_s;
                return list;
            } },
    };
}

} // namespace TestSupport
