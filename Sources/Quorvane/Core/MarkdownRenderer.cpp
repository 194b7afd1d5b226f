#include "Quorvane/Core/MarkdownRenderer.h"

#include <QString>

#include <algorithm>
#include <array>

namespace Quorvane::MarkdownRenderer {

namespace {

constexpr std::array<QStringView, 4> mermaidFences{u"```mermaid", u"~~~mermaid", u"```mmd", u"~~~mmd"};
constexpr qsizetype longestFence = 10;

bool isHorizontalWhitespace(QChar character)
{
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

bool opensMermaidFence(QStringView line)
{
    qsizetype start = 0;
    while (start < line.size() && isHorizontalWhitespace(line[start]))
        ++start;
    // Only '`' and '~' lower-case to themselves, so most lines stop here without allocating.
    if (start == line.size() || (line[start] != u'`' && line[start] != u'~'))
        return false;
    // Lower-casing works character by character, so the head of the line is enough.
    const QString head = line.sliced(start).first(std::min(line.size() - start, longestFence)).toString().toLower();
    return std::any_of(mermaidFences.begin(), mermaidFences.end(),
                       [&head](QStringView fence) { return head.startsWith(fence); });
}

} // namespace

bool containsMermaidFence(QStringView markdown)
{
    qsizetype start = 0;
    while (start <= markdown.size()) {
        qsizetype end = markdown.indexOf(u'\n', start);
        if (end < 0)
            end = markdown.size();
        if (opensMermaidFence(markdown.sliced(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace Quorvane::MarkdownRenderer
