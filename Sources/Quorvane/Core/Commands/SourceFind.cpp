/*
 * Finds a query's ranges in an editor text, turns ranges into list rows, and works out replaced
 * text, all on the calling thread. The three search functions differ only in the options they hand
 * to allHits, which collects the hits and decides what becomes of the error line. RowBuilder
 * carries its line count, current line and last match from row to row, so ranges should come in
 * text order. A single replacement matches again inside its own range, while replacingAll leaves
 * the searching to SourceReplaceAll.
 */
#include "Quorvane/Core/Commands/SourceFind.h"

#include "Quorvane/Core/Commands/SourceSearch.h"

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

// A view without a copy: the text must outlive it.
std::u16string_view utf16(QStringView text)
{
    return { reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()) };
}

QString fromUtf16(const std::u16string& text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Whole-word test from the units around a range; none where the text ends.
bool isWholeWord(std::optional<QChar> before, std::optional<QChar> after)
{
    // A word unit on either side is enough to fail: "cat" is no whole word in "cat_", but it is
    // one in "cat.".
    if (before && !before->isSurrogate() && isWordUnit(*before))
        return false;
    return !after || after->isSurrogate() || !isWordUnit(*after);
}

// None when the pattern does not compile. The limits are set before the regex is handed out, so no
// match runs without them.
std::optional<Platform::Regex> compiled(const SourceFindOptions& options)
{
    try {
        Platform::Regex regex(
            utf16(options.query), options.caseSensitive ? 0u : Platform::Regex::caseInsensitive);
        regex.setLimits(timeLimit, stackLimit);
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
    // Stops at start, so a text of newlines alone gives an empty view.
    while (end > start && LineBreaks::isNewline(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

bool isWordUnit(QChar unit)
{
    // Marks count so that a letter and its combining accent stay in one word: a hit ending just
    // before the accent is not whole.
    return unit == u'_' || unit.isLetterOrNumber() || unit.isMark();
}

bool isWholeWordRange(IndexRange range, QStringView text)
{
    // A missing neighbour counts as a border: in a text of three units, the range at 0 of length 3
    // has none on either side and is a whole word.
    const std::optional<QChar> before = range.location > 0 && range.location <= text.size()
        ? std::optional(text[range.location - 1])
        : std::nullopt;
    const qsizetype end = range.location + range.length;
    const std::optional<QChar> after
        = end >= 0 && end < text.size() ? std::optional(text[end]) : std::nullopt;
    return isWholeWord(before, after);
}

namespace {

// Every hit of a search run to its end on this thread.
Search allHits(const QString& text, const SourceFindOptions& options)
{
    Search search;
    Limits limits;
    Hits hits(text, options, limits);
    // The second callback answers false each time, so nothing cancels the run.
    hits.run([&search](IndexRange range) { search.ranges.push_back(range); }, [] { return false; });
    if (hits.error()) {
        // An error discards the hits gathered so far, whereas places given up keep them and only
        // add a message.
        search.ranges.clear();
        search.error = hits.error();
    } else if (hits.gaveUp() > 0) {
        search.error = expressionTookTooLongInPlaces.toString();
    } else {
        search.clearsError = options.regex;
    }
    return search;
}

} // namespace

std::vector<IndexRange> literalSourceMatches(const QString& text, const SourceFindOptions& options)
{
    SourceFindOptions literal = options;
    literal.regex = false;
    // Just the ranges are returned; a message from the search is dropped.
    return allHits(text, literal).ranges;
}

Search regexSourceMatches(const QString& text, const SourceFindOptions& options)
{
    SourceFindOptions pattern = options;
    pattern.regex = true;
    return allHits(text, pattern);
}

Search sourceMatches(const QString& text, const SourceFindOptions& options)
{
    return allHits(text, options);
}

namespace {

QString shownWhole(QStringView text)
{
    QString shown = text.toString();
    shown.replace(u'\t', u' ');
    // Each line feed grows to two characters, so the result can be longer than the text, and
    // lengths are measured on the result.
    shown.replace(u"\n"_s, u"\\n"_s);
    return shown;
}

} // namespace

QString displayText(QStringView text)
{
    // A longer text is cut after a start that shows more than 140 characters, however many units
    // each takes: cluster boundaries before the cut are those of the whole text.
    for (qsizetype taken = 1024;; taken *= 2) {
        // Tries the first 1024 units, then 2048 and so on, until the cut is certain or the whole
        // text is taken.
        const bool whole = taken >= text.size();
        QString shown = shownWhole(whole ? text : text.first(taken));
        // No more units than 140 means no more than 140 characters.
        if (whole && shown.size() <= 140)
            return shown;
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, shown);
        qsizetype count = 0;
        qsizetype cut137 = 0;
        for (qsizetype boundary = clusters.toNextBoundary(); boundary > 0;
             boundary = clusters.toNextBoundary()) {
            // The 141st character proves the text too long. For 300 letters, count 137 sets the
            // cut at 137 and count 141 returns 137 letters and "...", 140 in all; exactly 140
            // characters come back whole.
            ++count;
            if (count == 137)
                cut137 = boundary;
            // The last boundary of a cut start may not be one of the whole text.
            if (count > 140 && (whole || boundary < shown.size()))
                return shown.first(cut137) + u"..."_s;
        }
        // Reached by a text of more than 140 units but no more than 140 characters, such as 100
        // emoji of two units each.
        if (whole)
            return shown;
    }
}

SourceFindMatch RowBuilder::row(IndexRange range)
{
    const QString& text = text_;
    const QStringView view(text);
    // Clamped for reading the text only; the row's id and range keep the location as given.
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, text.size());
    // Lines are counted from the previous match on.
    if (location >= counted_)
        line_ += LineBreaks::lineStartsBetween(view, counted_, location);
    else
        line_ = SourceLineIndex::lineColumnByScan(text, location).line;
    counted_ = location;
    // The row's line and its context are the same line of the editor.
    if (currentLine_.location < 0 || location < currentLine_.location
        || location >= currentLine_.location + currentLine_.length) {
        // The initial location of -1 forces this for the first row. Further matches on the same
        // line reuse context_.
        currentLine_ = SourceLines::lineRange(text, { location, 0 });
        context_ = displayText(trimmedNewlines(view.sliced(currentLine_.location, currentLine_.length)));
    }
    SourceFindMatch row;
    // The id, "location-length", written in one go.
    char16_t digits[48];
    // Also tells the second number from the first: it is above 0 by then, since even a zero writes
    // one digit. A range at 12 of length 5 gives "12-5".
    std::size_t used = 0;
    for (const qsizetype number : { range.location, range.length }) {
        if (used > 0)
            digits[used++] = u'-';
        char16_t reversed[24];
        std::size_t count = 0;
        qsizetype rest = number < 0 ? 0 : number;
        // Digits come out lowest first, hence the buffer that is then read backwards.
        do {
            reversed[count++] = static_cast<char16_t>(u'0' + rest % 10);
            rest /= 10;
        } while (rest > 0);
        while (count > 0)
            digits[used++] = reversed[--count];
    }
    row.id = QString(reinterpret_cast<const QChar*>(digits), static_cast<qsizetype>(used));
    row.range = range;
    row.line = static_cast<int>(line_);
    const QStringView matched
        = view.sliced(location, std::clamp<qsizetype>(range.length, 0, text.size() - location));
    // The units are compared, not the positions. previousMatch_ points into text_, which is why
    // that text must not change between rows.
    if (previousShown_.isNull() || matched != previousMatch_) {
        previousMatch_ = matched;
        previousShown_ = displayText(matched);
    }
    row.matchText = previousShown_;
    row.context = context_;
    return row;
}

std::vector<SourceFindMatch> sourceFindMatches(const QString& text, const std::vector<IndexRange>& ranges)
{
    std::vector<SourceFindMatch> rows;
    rows.reserve(ranges.size());
    RowBuilder builder(text);
    for (const IndexRange& range : ranges)
        rows.push_back(builder.row(range));
    return rows;
}

QString replacementText(IndexRange range, const QString& text, const SourceFindOptions& options)
{
    // A literal replacement is never expanded as a template.
    if (!options.regex)
        return options.replacement;
    const std::optional<Platform::Regex> regex = compiled(options);
    const IndexRange inside = EditorSelection::clamped(range, text.size());
    if (!regex)
        return options.replacement;
    // The match's own range alone: bounds neither transparent nor anchoring the pattern elsewhere.
    const std::u16string_view piece = utf16(QStringView(text).sliced(inside.location, inside.length));
    try {
        // Without a match in the piece, or when a limit stops it, the replacement is used as
        // written.
        if (const std::optional<Platform::Regex::Match> match = regex->firstMatch(piece))
            return fromUtf16(regex->expandTemplate(piece, *match, utf16(options.replacement)));
    } catch (const Platform::RegexLimitError&) {
    }
    return options.replacement;
}

Replaced replacingAll(
    const QString& text, const std::vector<IndexRange>& listed, const SourceFindOptions& options)
{
    // The list only tells whether there is anything to do; it is not passed on, and the matches
    // come from the text and options. An empty list gives neither text nor error.
    if (listed.empty())
        return {};
    SourceReplaceAll replacing(text, options);
    replacing.run([] { return false; });
    if (replacing.error())
        return { std::nullopt, replacing.error() };
    const std::optional<SourceReplaceAll::Change> change = replacing.takeChange();
    // Nothing to change still counts as success and returns the text as it was.
    if (!change)
        return { text, std::nullopt };
    QString result = text;
    // All replacements arrive as one range with its new content, so a single replace applies them
    // and no offsets need shifting.
    result.replace(change->range.location, change->range.length, change->inserted);
    return { result, std::nullopt };
}

} // namespace Quorvane::SourceFind
