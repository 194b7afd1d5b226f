/*
 * Cuts node paths into steps, each paired with the whole path up to it. The two JSON functions
 * share one walker, so for the same path the path bar's partials and the tree's prefixes match
 * step by step. XML paths are simply split at slashes.
 */
#include "Quorvane/Core/Inspectors/StructurePaths.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace Quorvane::StructurePaths {

namespace {

// Walks a JSONPath the way both the path bar and the tree's prefixes cut it: `step` gets each
// step's text (a bracketed step whole, a dotted name without its dot) and whether it was dotted.
template <typename Char, typename Step> void forEachJSONStep(std::basic_string_view<Char> path, Step step)
{
    // The characters searched for are ASCII, so walking UTF-8 bytes or UTF-16 units never splits a
    // character.
    std::size_t index = 0;
    const std::size_t size = path.size();
    if (size > 0 && path[0] == Char('$'))
        index = 1;
    while (index < size) {
        // Text that belongs to neither a dotted nor a bracketed step is skipped, such as a bare
        // name at the start.
        while (index < size && path[index] != Char('.') && path[index] != Char('['))
            ++index;
        if (index >= size)
            return;
        // In "$.a[2]" the dot at 1 ends at 3 and gives "a"; the bracket at 3 ends at 6 and gives
        // "[2]". The end lies past the index each time, so the loop moves on.
        std::size_t end = index + 1;
        if (path[index] == Char('[')) {
            while (end < size && path[end] != Char(']'))
                ++end;
            // A bracket that is never closed takes the rest of the path.
            end = end < size ? end + 1 : size;
            step(path.substr(index, end - index), false);
        } else {
            while (end < size && path[end] != Char('.') && path[end] != Char('['))
                ++end;
            step(path.substr(index + 1, end - index - 1), true);
        }
        index = end;
    }
}

} // namespace

std::vector<PathSegment> parseJSONPathSegments(QStringView path)
{
    std::vector<PathSegment> segments;
    if (path.isEmpty())
        return segments;
    QString partial;
    if (path.front() == u'$') {
        partial = u"$"_s;
        segments.push_back({ u"$"_s, QString(), partial });
    }
    const std::u16string_view units(
        reinterpret_cast<const char16_t*>(path.utf16()), static_cast<std::size_t>(path.size()));
    forEachJSONStep(units, [&](std::u16string_view text, bool dotted) {
        const QString label = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
        // The separator goes back into the partial, though the label leaves it out.
        partial += dotted ? u"."_s + label : label;
        segments.push_back({ label, dotted ? u"."_s : QString(), partial });
    });
    return segments;
}

std::vector<PathSegment> parseXMLPathSegments(QStringView path)
{
    std::vector<PathSegment> segments;
    QString partial;
    for (const QString& piece : path.toString().split(u'/', Qt::SkipEmptyParts)) {
        // A partial starts with a slash even when the path did not, and repeated slashes fold into
        // one.
        partial += u'/' + piece;
        segments.push_back({ piece, u"/"_s, partial });
    }
    return segments;
}

// An empty path gives no prefixes; otherwise they come shortest first.
std::vector<std::string> pathPrefixes(std::string_view path)
{
    std::vector<std::string> prefixes;
    if (path.empty())
        return prefixes;
    std::string prefix;
    if (path.front() == '$') {
        prefix = "$";
        prefixes.push_back(prefix);
    }
    forEachJSONStep(path, [&](std::string_view text, bool dotted) {
        if (dotted)
            prefix += '.';
        prefix += text;
        prefixes.push_back(prefix);
    });
    return prefixes;
}

} // namespace Quorvane::StructurePaths
