#include "Quorvane/Core/Commands/SourceFind.h"

#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Editor/LineBreaks.h"
#include "Quorvane/Core/Editor/SourceLineIndex.h"
#include "Quorvane/Core/Editor/SourceLines.h"

#include "Platform/CanonicalSearch.h"
#include "Platform/Regex.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <string_view>

using namespace Qt::StringLiterals;

namespace Quorvane::SourceFind {

namespace {

std::u16string_view utf16(QStringView text)
{
    return { reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()) };
}

QString fromUtf16(const std::u16string& text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

bool isWordUnit(QChar unit)
{
    return unit == u'_' || unit.isLetterOrNumber() || unit.isMark();
}

// Whole-word test from the units around a range; none where the text ends.
bool isWholeWord(std::optional<QChar> before, std::optional<QChar> after)
{
    if (before && !before->isSurrogate() && isWordUnit(*before))
        return false;
    return !after || after->isSurrogate() || !isWordUnit(*after);
}

std::optional<Platform::Regex> compiled(const SourceFindOptions& options)
{
    try {
        Platform::Regex regex(
            utf16(options.query), options.caseSensitive ? 0u : Platform::Regex::caseInsensitive);
        regex.setLimits(timeLimit, stackLimit, runLimit);
        return regex;
    } catch (const Platform::RegexError&) {
        return std::nullopt;
    }
}

QStringView trimmedNewlines(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && LineBreaks::isNewline(text[start].unicode()))
        ++start;
    while (end > start && LineBreaks::isNewline(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

bool isWholeWordRange(IndexRange range, QStringView text)
{
    const std::optional<QChar> before = range.location > 0 && range.location <= text.size()
        ? std::optional(text[range.location - 1])
        : std::nullopt;
    const qsizetype end = range.location + range.length;
    const std::optional<QChar> after
        = end >= 0 && end < text.size() ? std::optional(text[end]) : std::nullopt;
    return isWholeWord(before, after);
}

std::vector<IndexRange> literalSourceMatches(const QString& text, const SourceFindOptions& options)
{
    std::vector<IndexRange> ranges;
    Platform::visitCanonicalMatches(utf16(text), utf16(options.query), options.caseSensitive,
        [&](std::int64_t location, std::int64_t length) {
            const IndexRange range { location, length };
            if (!options.wholeWord || isWholeWordRange(range, text))
                ranges.push_back(range);
        });
    return ranges;
}

Search regexSourceMatches(const QString& text, const SourceFindOptions& options)
{
    Search search;
    const std::optional<Platform::Regex> regex = compiled(options);
    if (!regex) {
        search.error = invalidExpression.toString();
        return search;
    }
    search.clearsError = true;
    try {
        regex->visitMatches(utf16(text), [&](const Platform::Regex::Range& match) {
            const IndexRange range { match.location, match.length };
            if (range.length > 0 && (!options.wholeWord || isWholeWordRange(range, text)))
                search.ranges.push_back(range);
        });
    } catch (const Platform::RegexLimitError&) {
        search.ranges.clear();
        search.error = expressionTookTooLong.toString();
        search.clearsError = false;
    }
    return search;
}

Search sourceMatches(const QString& text, const SourceFindOptions& options)
{
    if (options.regex)
        return regexSourceMatches(text, options);
    return { literalSourceMatches(text, options), std::nullopt, false };
}

QString displayText(QStringView text)
{
    QString shown = text.toString();
    shown.replace(u'\t', u' ');
    shown.replace(u"\n"_s, u"\\n"_s);
    // No more units than 140 means no more than 140 characters.
    if (shown.size() <= 140)
        return shown;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, shown);
    qsizetype count = 0;
    qsizetype cut137 = 0;
    for (qsizetype boundary = clusters.toNextBoundary(); boundary > 0; boundary = clusters.toNextBoundary()) {
        ++count;
        if (count == 137)
            cut137 = boundary;
        if (count > 140)
            return shown.first(cut137) + u"..."_s;
    }
    return shown;
}

std::vector<SourceFindMatch> sourceFindMatches(const QString& text, const std::vector<IndexRange>& ranges)
{
    std::vector<SourceFindMatch> rows;
    rows.reserve(ranges.size());
    qsizetype line = 1;
    qsizetype counted = 0;
    IndexRange currentLine { -1, 0 };
    QString context;
    // Matches of one query often read the same: their shown text is shared, not built again.
    QStringView previousMatch;
    QString previousShown;
    const QStringView view(text);
    char16_t digits[48];
    for (const IndexRange& range : ranges) {
        const qsizetype location = std::clamp<qsizetype>(range.location, 0, text.size());
        // Lines are counted from the previous match on, so the list costs one pass over the text.
        if (location >= counted)
            line += LineBreaks::lineStartsBetween(view, counted, location);
        else
            line = SourceLineIndex::lineColumnByScan(text, location).line;
        counted = location;
        // The row's line and its context are the same line of the editor.
        if (currentLine.location < 0 || location < currentLine.location
            || location >= currentLine.location + currentLine.length) {
            currentLine = SourceLines::lineRange(text, { location, 0 });
            context = displayText(trimmedNewlines(view.sliced(currentLine.location, currentLine.length)));
        }
        SourceFindMatch row;
        // The id, "location-length", written in one go.
        std::size_t used = 0;
        for (const qsizetype number : { range.location, range.length }) {
            if (used > 0)
                digits[used++] = u'-';
            char16_t reversed[24];
            std::size_t count = 0;
            qsizetype rest = number < 0 ? 0 : number;
            do {
                reversed[count++] = static_cast<char16_t>(u'0' + rest % 10);
                rest /= 10;
            } while (rest > 0);
            while (count > 0)
                digits[used++] = reversed[--count];
        }
        row.id = QString(reinterpret_cast<const QChar*>(digits), static_cast<qsizetype>(used));
        row.range = range;
        row.line = static_cast<int>(line);
        const QStringView matched
            = view.sliced(location, std::clamp<qsizetype>(range.length, 0, text.size() - location));
        if (previousShown.isNull() || matched != previousMatch) {
            previousMatch = matched;
            previousShown = displayText(matched);
        }
        row.matchText = previousShown;
        row.context = context;
        rows.push_back(std::move(row));
    }
    return rows;
}

QString replacementText(IndexRange range, const QString& text, const SourceFindOptions& options)
{
    if (!options.regex)
        return options.replacement;
    const std::optional<Platform::Regex> regex = compiled(options);
    const IndexRange inside = EditorSelection::clamped(range, text.size());
    if (!regex)
        return options.replacement;
    // The match's own range alone: bounds neither transparent nor anchoring the pattern elsewhere.
    const std::u16string_view piece = utf16(QStringView(text).sliced(inside.location, inside.length));
    try {
        if (const std::optional<Platform::Regex::Match> match = regex->firstMatch(piece))
            return fromUtf16(regex->expandTemplate(piece, *match, utf16(options.replacement)));
    } catch (const Platform::RegexLimitError&) {
    }
    return options.replacement;
}

Replaced replacingAll(
    const QString& text, const std::vector<IndexRange>& listed, const SourceFindOptions& options)
{
    if (listed.empty())
        return {};
    if (options.regex) {
        if (const std::optional<Platform::Regex> regex = compiled(options)) {
            try {
                if (!options.wholeWord)
                    return { fromUtf16(regex->replacingMatches(utf16(text), utf16(options.replacement))),
                        std::nullopt };
                const std::vector<Platform::Regex::Match> matches = regex->allMatches(utf16(text));
                // From the last match back: each whole-word test sees the text after it as
                // already rewritten. Pieces are gathered backwards and joined once.
                std::vector<QString> pieces;
                qsizetype copiedFrom = text.size();
                std::optional<QChar> headOfRewritten; // first unit of the rewritten text at copiedFrom
                if (copiedFrom < text.size())
                    headOfRewritten = text[copiedFrom];
                for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
                    const IndexRange range { match->range.location, match->range.length };
                    if (range.length == 0)
                        continue;
                    const qsizetype end = range.location + range.length;
                    const std::optional<QChar> after
                        = end < copiedFrom ? std::optional(text[end]) : headOfRewritten;
                    const std::optional<QChar> before
                        = range.location > 0 ? std::optional(text[range.location - 1]) : std::nullopt;
                    if (!isWholeWord(before, after))
                        continue;
                    const QString expansion
                        = fromUtf16(regex->expandTemplate(utf16(text), *match, utf16(options.replacement)));
                    pieces.push_back(text.sliced(end, copiedFrom - end));
                    pieces.push_back(expansion);
                    headOfRewritten = !expansion.isEmpty() ? std::optional(expansion[0])
                        : end < copiedFrom                 ? std::optional(text[end])
                                                           : headOfRewritten;
                    copiedFrom = range.location;
                }
                QString result = text.first(copiedFrom);
                for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
                    result += *piece;
                return { result, std::nullopt };
            } catch (const Platform::RegexLimitError&) {
                return { std::nullopt, expressionTookTooLong.toString() };
            }
        }
    }
    // The listed ranges, in order and apart, each replaced by the replacement as written.
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const IndexRange& range : listed) {
        const IndexRange inside = EditorSelection::clamped(range, text.size());
        if (inside.location < copied)
            continue;
        result += QStringView(text).sliced(copied, inside.location - copied);
        result += options.replacement;
        copied = inside.location + inside.length;
    }
    result += QStringView(text).sliced(copied);
    return { result, std::nullopt };
}

} // namespace Quorvane::SourceFind
