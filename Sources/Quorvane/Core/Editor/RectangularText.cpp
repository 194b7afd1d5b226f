/*
 * Copies, cuts and pastes column selections, where each selected range is one row of a rectangle,
 * as functions of plain values. block() filters and orders the raw ranges; rows() and cut() take
 * such a block and give its pieces and the text that is left. paste() goes the other way and
 * spreads rows over consecutive lines at one column. The payload turns rows into JSON bytes for
 * the clipboard and back, and decode() refuses a payload as a whole rather than returning part of
 * it.
 */
#include "Quorvane/Core/Editor/RectangularText.h"

#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Editor/LineBreaks.h"
#include "Quorvane/Core/Editor/SourceLines.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

QByteArray RectangularPasteboardPayload::encoded() const
{
    nlohmann::json rows = nlohmann::json::array();
    for (const QString& line : lines)
        rows.push_back(line.toStdString());
    const nlohmann::json object = { { "version", version }, { "lines", std::move(rows) } };
    return QByteArray::fromStdString(object.dump());
}

std::optional<RectangularPasteboardPayload> RectangularPasteboardPayload::decode(const QByteArray& data)
{
    // With exceptions switched off, malformed input parses to a discarded value, which is not an
    // object, so bad JSON leaves by the same check as a bare array or number.
    const nlohmann::json object = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    const auto version = object.find("version");
    const auto lines = object.find("lines");
    // The integer test stands before the comparison because 1.0 would compare equal to 1. Each
    // end() test comes before its iterator is dereferenced.
    if (version == object.end() || !version->is_number_integer() || *version != 1 || lines == object.end()
        || !lines->is_array() || lines->empty())
        return std::nullopt;
    RectangularPasteboardPayload payload;
    for (const nlohmann::json& line : *lines) {
        if (!line.is_string())
            return std::nullopt;
        payload.lines.append(QString::fromStdString(line.get<std::string>()));
    }
    return payload;
}

namespace RectangularText {

namespace {

bool isTerminator(QChar ch)
{
    return LineBreaks::isLineBreak(ch.unicode());
}

std::vector<IndexRange> nonEmptyClamped(const QString& text, const std::vector<IndexRange>& ranges)
{
    std::vector<IndexRange> kept;
    for (const IndexRange& range : ranges) {
        // A range whose location lies outside the text is dropped, not pulled to the nearest end.
        if (range.location < 0 || range.location > text.size())
            continue;
        const IndexRange clamped = EditorSelection::clamped(range, text.size());
        if (clamped.length >= 1)
            kept.push_back(clamped);
    }
    return kept;
}

// The text without `ranges`, removed from the last to the first so earlier offsets hold.
QString without(QString text, std::vector<IndexRange> ranges)
{
    // Holds for ranges that do not overlap: a removal inside a range still to come would change
    // what that range covers.
    std::stable_sort(ranges.begin(), ranges.end(),
        [](const IndexRange& a, const IndexRange& b) { return a.location > b.location; });
    for (const IndexRange& range : ranges)
        text.remove(range.location, range.length);
    return text;
}

} // namespace

std::vector<IndexRange> block(const QString& text, const std::vector<IndexRange>& ranges)
{
    std::vector<IndexRange> kept = nonEmptyClamped(text, ranges);
    std::stable_sort(kept.begin(), kept.end(),
        [](const IndexRange& a, const IndexRange& b) { return a.location < b.location; });
    if (kept.size() < 2)
        return {};
    const qsizetype firstLine = SourceLines::lineRange(text, { kept.front().location, 0 }).location;
    const bool oneLine = std::all_of(kept.begin(), kept.end(), [&](const IndexRange& range) {
        return SourceLines::lineRange(text, { range.location, 0 }).location == firstLine;
    });
    return oneLine ? std::vector<IndexRange> {} : kept;
}

IndexRange enclosingRange(const std::vector<IndexRange>& ranges)
{
    if (ranges.empty())
        return {};
    qsizetype start = ranges.front().location;
    // Ends are compared on their own, as the range with the largest location need not reach
    // furthest. {3, 2} and {10, 4} give start 3 and end 14, so {3, 11}.
    qsizetype end = start;
    for (const IndexRange& range : ranges) {
        start = std::min(start, range.location);
        end = std::max(end, range.location + range.length);
    }
    return { start, end - start };
}

QStringList rows(const QString& text, const std::vector<IndexRange>& block)
{
    QStringList result;
    for (const IndexRange& range : block)
        result.append(text.mid(range.location, range.length));
    return result;
}

// The caret comes from the front range, which is the first piece in the text when the block is
// sorted as block() returns it. Cutting {1, 2} and {6, 2} from the lines abcd and efgh leaves ad
// and eh, with the caret at 1.
Cut cut(const QString& text, const std::vector<IndexRange>& block)
{
    Cut result { without(text, block), 0 };
    result.caret = block.empty() ? 0 : std::min(block.front().location, result.text.size());
    return result;
}

// With the lines abcd and ef, the caret at 3 and the rows X, Y and Z, the column is 3. X goes in
// before d, Y follows ef and one space, and Z gets a new line with three spaces, so the caret ends
// at 15.
Paste paste(
    const QString& text, const std::vector<IndexRange>& selected, qsizetype caret, const QStringList& rows)
{
    const qsizetype at = std::clamp<qsizetype>(caret, 0, text.size());
    const qsizetype caretLineStart = SourceLines::lineRange(text, { at, 0 }).location;
    // Measured in the original text, so the rows keep the caret's old column even when the removal
    // takes text to its left.
    const qsizetype column = at - caretLineStart;
    const std::vector<IndexRange> removed = nonEmptyClamped(text, selected);
    const QString source = removed.empty() ? text : without(text, removed);

    // Where the caret's line starts once the selection is gone: unmoved when nothing before it
    // went; otherwise found by its number. -1 past the last line, with `missing` lines to add.
    qsizetype line = caretLineStart;
    qsizetype missing = 0;
    if (std::any_of(removed.begin(), removed.end(),
            [caretLineStart](const IndexRange& range) { return range.location < caretLineStart; })) {
        line = 0;
        // Steps over as many line ends as stood before the caret's line in the original. If that
        // was 3 and one line is left, the first search already reaches the end: missing becomes 2,
        // and the row loop below adds 2 + 1 breaks.
        for (qsizetype steps = LineBreaks::lineStartsBetween(text, 0, caretLineStart); steps > 0; --steps) {
            qsizetype end = line;
            while (end < source.size() && !isTerminator(source[end]))
                ++end;
            if (end == source.size()) {
                missing = steps - 1;
                line = -1;
                break;
            }
            line = end + SourceLines::terminatorLength(source, end);
        }
    }

    // One pass: only the rows' own lines are looked at, and the text is copied once.
    Paste result;
    result.text.reserve(source.size() + rows.size() * (column + 2) + rows.join(QString()).size() + missing);
    qsizetype copied = 0;
    for (const QString& content : rows) {
        qsizetype lineLength = 0;
        if (line >= 0) {
            qsizetype contentEnd = line;
            while (contentEnd < source.size() && !isTerminator(source[contentEnd]))
                ++contentEnd;
            lineLength = contentEnd - line;
            // A line shorter than the column takes the row at its end, ahead of its own break.
            const qsizetype insertion = std::min(line + column, contentEnd);
            result.text.append(QStringView(source).sliced(copied, insertion - copied));
            copied = insertion;
            line = contentEnd < source.size() ? contentEnd + SourceLines::terminatorLength(source, contentEnd)
                                              : -1;
        } else {
            if (copied < source.size()) {
                result.text.append(QStringView(source).sliced(copied));
                copied = source.size();
            }
            // One break per missing line; after a lone CR an LF would pair with it into one.
            for (qsizetype added = 0; added <= missing; ++added)
                result.text.append(result.text.endsWith(u'\r') ? u'\r' : u'\n');
            missing = 0;
        }
        // Column 4 on a line of 2 units needs 2 spaces. They go in before the piece is recorded,
        // so a piece covers the row without its padding. On an added line lineLength is still 0
        // and the whole column is padded.
        if (lineLength < column)
            result.text.append(QString(column - lineLength, u' '));
        result.pieces.push_back({ result.text.size(), content.size() });
        result.text.append(content);
    }
    result.text.append(QStringView(source).sliced(copied));
    result.caret = result.pieces.empty() ? at : result.pieces.back().location + result.pieces.back().length;
    return result;
}

} // namespace RectangularText

} // namespace Quorvane
