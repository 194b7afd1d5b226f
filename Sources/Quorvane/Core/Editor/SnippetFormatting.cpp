/*
 * Adds Markdown or HTML markup to a selection, or takes it off when it is already there. apply()
 * clamps the selection and picks the toggle for the requested kind. Inline markup and links look
 * only at the selected text, while lists and Markdown headings work on the whole lines the
 * selection touches, through toggleLines(). Both ways end in replaced(), which swaps one range of
 * the text and pairs the result with a selection in the new text. No state is kept between calls:
 * whether to add or remove is read from the text each time.
 */
#include "Quorvane/Core/Editor/SnippetFormatting.h"

#include "Quorvane/Core/Editor/SourceLines.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace Quorvane::SnippetFormatting {

namespace {

struct Markers {
    QString open;
    QString close;
};

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // toNextBoundary() returns -1 when no boundary is left, so the loop ends there and empty text
    // counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Whether `text` holds at least `wanted` user-perceived characters, read from its start on a
// growing stretch: the finder analyses all it is given, and a whole selection of a large text
// need not be read to know it holds two markers. A boundary before a stretch's end is one in the
// whole text too.
bool hasCharacters(QStringView text, qsizetype wanted)
{
    for (qsizetype look = 256;; look *= 16) {
        const qsizetype size = std::min(look, text.size());
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.first(size));
        qsizetype count = 0;
        // A stretch cut off at 256 or 4096 units may end inside a character, so a boundary at its
        // very end counts only when the stretch is the whole text.
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
            count += at < size || size == text.size() ? 1 : 0;
        if (count >= wanted)
            return true;
        if (size == text.size())
            return false;
    }
}

IndexRange clampedSelection(const QString& text, IndexRange selection)
{
    // The length is limited by what remains after the clamped location: in a text of 10 units, {8,
    // 5} becomes {8, 2} and {-3, 4} becomes {0, 4}.
    const qsizetype location = std::clamp<qsizetype>(selection.location, 0, text.size());
    return { location, std::clamp<qsizetype>(selection.length, 0, text.size() - location) };
}

// `range` refers to the old text, `selection` to the changed one; neither is checked here.
Result replaced(const QString& text, IndexRange range, const QString& with, IndexRange selection)
{
    QString changed = text;
    changed.replace(range.location, range.length, with);
    return { changed, selection };
}

Result toggleInline(const QString& text, IndexRange selection, const Markers& markers)
{
    // Bold on a bare caret at 5 inserts both markers and puts the caret at 7, between them.
    if (selection.length == 0)
        return replaced(
            text, selection, markers.open + markers.close, { selection.location + markers.open.size(), 0 });
    const QString selected = text.mid(selection.location, selection.length);
    // The character count keeps the two markers from sharing characters: *** starts and ends with
    // ** but holds 3 characters rather than 4, so it is wrapped, not stripped.
    if (selected.startsWith(markers.open) && selected.endsWith(markers.close)
        && hasCharacters(selected, characterCount(markers.open) + characterCount(markers.close))) {
        const QString inner
            = selected.mid(markers.open.size(), selected.size() - markers.open.size() - markers.close.size());
        return replaced(text, selection, inner, { selection.location, inner.size() });
    }
    // The new selection takes in the markers, so the same toggle run again finds and removes them:
    // ab becomes **ab** with length 6, then ab with length 2.
    const QString wrapped = markers.open + selected + markers.close;
    return replaced(text, selection, wrapped, { selection.location, wrapped.size() });
}

// The label of a selection that is one whole link "[label](target)", as "^\[(.+)\]\((.+)\)$"
// finds it: one line (a final line feed aside), and the label runs to the last "](" that leaves
// the target a unit. Where the pattern tried each "](" and reread the rest of the line after it,
// this reads the line once.
std::optional<QStringView> markdownLinkLabel(QStringView selected)
{
    QStringView line = selected;
    if (line.endsWith(u'\n'))
        line.chop(1);
    // Six units is the shortest match, [a](b).
    if (line.size() < 6 || line.front() != u'[' || line.back() != u')' || line.contains(u'\n'))
        return std::nullopt;
    // Starting at size - 4 leaves at least one unit for the target. In [a](b](c), 9 units long,
    // the search starts at 5 and matches there, so the label is a](b. A result below 2 would mean
    // an empty label.
    const qsizetype close = line.lastIndexOf(u"](", line.size() - 4);
    if (close < 2)
        return std::nullopt;
    return line.sliced(1, close - 1);
}

bool isHTML(AppMode mode)
{
    return rawValue(mode) == u"html";
}

struct Line {
    QString body;
    QString terminator;
};

// Joining every body and terminator gives the block back unchanged. A block that ends in a break
// yields a last line with an empty body, and an empty block yields one such line.
std::vector<Line> splitLines(const QString& block)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    qsizetype index = 0;
    while (index < block.size()) {
        const qsizetype terminator = SourceLines::terminatorLength(block, index);
        if (terminator == 0) {
            ++index;
            continue;
        }
        lines.push_back({ block.mid(start, index - start), block.mid(index, terminator) });
        index += terminator;
        start = index;
    }
    lines.push_back({ block.mid(start), QString() });
    return lines;
}

// Shared by the bullet, number and heading toggles: `prefixFor` gives the prefix of the n-th
// non-empty line (0-based).
Result toggleLines(const QString& text, IndexRange selection, const QString& pattern,
    const std::function<QString(int)>& prefixFor)
{
    const IndexRange block = SourceLines::lineRange(text, selection);
    const QString original = text.mid(block.location, block.length);
    std::vector<Line> lines = splitLines(original);
    const QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    bool applied = expression.isValid();
    // One non-empty line without the prefix is enough to switch to adding, and then lines that
    // have it get a second one: with the bullet prefix, "- a" above "b" becomes "- - a" above "-
    // b". A pattern that does not compile also means adding.
    if (applied)
        for (const Line& line : lines)
            if (!line.body.isEmpty() && !expression.match(line.body).hasMatch())
                applied = false;
    int number = 0;
    for (Line& line : lines) {
        if (line.body.isEmpty())
            continue;
        if (applied) {
            const QRegularExpressionMatch match = expression.match(line.body);
            line.body.remove(match.capturedStart(), match.capturedLength());
        } else {
            // Counts only the lines that get a prefix, so empty lines between list items leave no
            // gap in the numbers.
            line.body.prepend(prefixFor(number++));
        }
    }
    QString changed;
    for (const Line& line : lines)
        changed += line.body + line.terminator;
    // Removal can shrink the block by more than the selection held: a caret in "- a" gives 0 - 2,
    // which is raised to 0.
    const qsizetype length = std::max<qsizetype>(0, selection.length + changed.size() - original.size());
    // Removing a prefix can leave the old start past the end of the text.
    const qsizetype end = text.size() + changed.size() - original.size();
    return replaced(text, block, changed, { std::min(selection.location, end), length });
}

} // namespace

std::optional<Result> apply(InlineKind kind, const QString& text, IndexRange selection, AppMode mode)
{
    const IndexRange range = clampedSelection(text, selection);
    switch (kind.kind) {
    case InlineKind::Case::heading:
        return toggleHeading(text, range, kind.level, mode);
    case InlineKind::Case::bold:
        return toggleInline(text, range,
            isHTML(mode) ? Markers { u"<strong>"_s, u"</strong>"_s } : Markers { u"**"_s, u"**"_s });
    case InlineKind::Case::italic:
        return toggleInline(
            text, range, isHTML(mode) ? Markers { u"<em>"_s, u"</em>"_s } : Markers { u"*"_s, u"*"_s });
    case InlineKind::Case::markdownLink:
        return toggleLinkMarkdown(text, range);
    case InlineKind::Case::htmlLink:
        return toggleLinkHTML(text, range);
    case InlineKind::Case::bulletList:
        return toggleLinePrefix(text, range, u"- "_s, uR"(^-\s)"_s);
    case InlineKind::Case::numberedList:
        return toggleNumberedList(text, range);
    }
    // Each kind returns inside the switch; this is reached only by a value outside the
    // enumeration.
    return std::nullopt;
}

// Uses the selection as it is given, so a direct caller must pass one that lies inside the text;
// apply() has clamped it already.
Result toggleLinkMarkdown(const QString& text, IndexRange selection)
{
    if (selection.length == 0)
        return replaced(text, selection, u"[]()"_s, { selection.location + 1, 0 });
    const QString selected = text.mid(selection.location, selection.length);
    if (const std::optional<QStringView> found = markdownLinkLabel(selected)) {
        const QString label = found->toString();
        return replaced(text, selection, label, { selection.location, label.size() });
    }
    // The caret lands before url, past the opening bracket, the label and the two units after it:
    // ab at 0 gives [ab](url) with the caret at 5.
    return replaced(
        text, selection, u"["_s + selected + u"](url)"_s, { selection.location + selected.size() + 3, 0 });
}

Result toggleLinkHTML(const QString& text, IndexRange selection)
{
    if (selection.length == 0)
        return replaced(text, selection, u"<a href=\"\"></a>"_s, { selection.location + 9, 0 });
    const QString selected = text.mid(selection.location, selection.length);
    // Matches only an anchor whose sole attribute is href and whose label stays on one line, as
    // the dot does not match a line feed. An anchor with a class is therefore wrapped again. Tag
    // and attribute may be in either case.
    static const QRegularExpression link(
        uR"re(^<a\s+href="([^"]*)">(.+)</a>$)re"_s, QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = link.match(selected); match.hasMatch()) {
        const QString label = match.captured(2);
        return replaced(text, selection, label, { selection.location, label.size() });
    }
    // The opening tag has 9 units up to its first quote, so the caret waits inside the empty href.
    return replaced(
        text, selection, u"<a href=\"\">"_s + selected + u"</a>"_s, { selection.location + 9, 0 });
}

Result toggleLinePrefix(
    const QString& text, IndexRange selection, const QString& prefix, const QString& pattern)
{
    return toggleLines(text, clampedSelection(text, selection), pattern, [&prefix](int) { return prefix; });
}

// Any number counts as a prefix for removal, whatever its place in the list; adding always starts
// again at 1.
Result toggleNumberedList(const QString& text, IndexRange selection)
{
    return toggleLines(text, clampedSelection(text, selection), uR"(^\d+\.\s)"_s,
        [](int index) { return QString::number(index + 1) + u". "_s; });
}

Result toggleHeading(const QString& text, IndexRange selection, int level, AppMode mode)
{
    const int clamped = std::clamp(level, 1, 3);
    const IndexRange range = clampedSelection(text, selection);
    if (isHTML(mode)) {
        const QString number = QString::number(clamped);
        return toggleInline(text, range, { u"<h"_s + number + u">"_s, u"</h"_s + number + u">"_s });
    }
    const QString hashes(clamped, u'#');
    // The pattern wants white space right after the hashes, so level 1 does not take "## a" for
    // its own heading and puts "# " before it.
    return toggleLinePrefix(text, range, hashes + u' ', u"^"_s + hashes + uR"(\s)"_s);
}

} // namespace Quorvane::SnippetFormatting
