/*
 * Turns Markdown text into an HTML fragment, one block at a time. toHTML cuts the text into line
 * views, takes the footnote definitions out first so that a reference can be numbered wherever it
 * stands, then tests the current line for one kind of block after another. A parser for a block of
 * several lines returns its HTML with the index of the first line it left, and toHTML goes on from
 * there. The views point into the caller's text, which must stay unchanged during the call. Block
 * text goes through the inline renderer, while code and rejected SVG are only escaped.
 */
#include "Quorvane/Core/Preview/MarkdownRenderer.h"

#include "Quorvane/Core/Preview/MarkdownRendererDetail.h"
#include "Quorvane/Core/Preview/MarkupEscaping.h"

#include <QString>

#include <algorithm>
#include <array>
#include <string_view>

// Blocks: the fixed order of block tests over the lines, and the footnotes.
namespace Quorvane::MarkdownRenderer {

using namespace Qt::StringLiterals;

using detail::containsLowercased;
using detail::renderInlineWithBreaks;
using detail::startsWithLowercased;
using detail::startsWithSVGTag;

namespace {

// Spelled in lower case because they are compared with a lower-cased head. Only the start has to
// match, so "```mermaid-x" counts here, while parseFence wants the whole info string to be
// "mermaid" or "mmd".
constexpr std::array<QStringView, 4> mermaidFences { u"```mermaid", u"~~~mermaid", u"```mmd", u"~~~mmd" };
// The length of "```mermaid": 3 marks and 7 letters. A longer spelling in the list needs a larger
// value, or the head would be cut short and could not match it.
constexpr qsizetype longestFence = 10;

// Takes in the no-break space and the other Unicode space separators, but not a line feed or
// carriage return, which are control characters.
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
    const QString head
        = line.sliced(start).first(std::min(line.size() - start, longestFence)).toString().toLower();
    return std::any_of(mermaidFences.begin(), mermaidFences.end(),
        [&head](QStringView fence) { return head.startsWith(fence); });
}

// Blanks and tabs off both ends; line breaks (a carriage return of a CR LF line) stay.
QStringView trimmedLine(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isHorizontalWhitespace(line[start]))
        ++start;
    while (end > start && isHorizontalWhitespace(line[end - 1]))
        --end;
    // On a line of blanks only, the first loop takes start up to end, the second does nothing, and
    // the result is empty.
    return line.sliced(start, end - start);
}

// Calls `visit` with each Unicode scalar of the text; a lone surrogate counts as itself.
template <typename Visit> void forEachScalar(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text[i].unicode();
        // A surrogate pair reaches the visitor as one scalar with both its units, and the extra
        // step skips the low half. A letter beyond U+FFFF is thus tested once, as a whole.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            visit(scalar, text.sliced(i, 2));
            ++i;
        } else {
            visit(scalar, text.sliced(i, 1));
        }
    }
}

// Letters, marks and numbers: the alphanumerics set.
bool isAlphanumeric(char32_t scalar)
{
    return QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar);
}

using Lines = std::vector<QStringView>;

// What a block parser hands back. The value of next must lie past the line the parser started on,
// or the loop in toHTML would stand still.
struct Parsed {
    QString html;
    std::size_t next = 0; // the first line not consumed
};

bool isBlank(QStringView line)
{
    return trimmedLine(line).isEmpty();
}

QString headingHTML(int level, QStringView text, const FootnoteNumbers& footnoteNumbers)
{
    const QString tag = u"h"_s + QString::number(level);
    QString out = u"<"_s + tag;
    const QString id = slug(text);
    // A heading without a letter, mark or number, such as "# !!!", has an empty slug and gets no
    // id attribute.
    if (!id.isEmpty())
        out += u" id=\""_s + id + u"\""_s;
    out += u">"_s + renderInline(text, footnoteNumbers) + u"</"_s + tag + u">\n"_s;
    return out;
}

// Expects a line that, once trimmed, starts with three backticks or tildes; an empty line would
// make the access to its first character invalid.
Parsed parseFence(const Lines& lines, std::size_t from)
{
    const QStringView opening = trimmedLine(lines[from]);
    const QChar fence = opening[0];
    qsizetype run = 0;
    while (run < opening.size() && opening[run] == fence)
        ++run;
    const QStringView info = trimmedLine(opening.sliced(run));
    const QString language = info.toString().toLower();
    // Three marks of the opening kind close the block, however long the opening run was and
    // whatever follows them. Backticks do not close a block opened with tildes.
    const QString closing(3, fence);

    QString body;
    std::size_t index = from + 1;
    // Without a closing line the loop runs to the end, and the rest of the text becomes the body.
    for (; index < lines.size(); ++index) {
        if (trimmedLine(lines[index]).startsWith(closing)) {
            ++index;
            break;
        }
        body += lines[index];
        body += u'\n';
    }
    // Compared in lower case, so "```Mermaid" counts as well. The body is trimmed here, whereas
    // ordinary code keeps its blank lines and indentation.
    if (language == u"mermaid" || language == u"mmd")
        return { u"<pre class=\"mermaid\">"_s + escapedMarkup(body.trimmed()) + u"</pre>\n"_s, index };
    QString out = u"<pre><code"_s;
    // The class keeps the case the user typed. The info string is escaped because a double quote
    // in it would end the attribute.
    if (!info.isEmpty())
        out += u" class=\"language-"_s + escapedMarkup(info) + u"\""_s;
    out += u">"_s + escapedMarkup(body) + u"</code></pre>\n"_s;
    return { out, index };
}

// Each value brings its own leading space, so it can directly follow the tag name; the default
// alignment adds nothing.
QString alignmentAttribute(TableAlignment alignment)
{
    switch (alignment) {
    case TableAlignment::left:
        return u" style=\"text-align:left\""_s;
    case TableAlignment::center:
        return u" style=\"text-align:center\""_s;
    case TableAlignment::right:
        return u" style=\"text-align:right\""_s;
    case TableAlignment::defaultAlignment:
        break;
    }
    return {};
}

// Fits a row to the header, so that each cell index is also valid for the alignments. With a count
// of 3, the cells a, b become a, b and an empty one, and a, b, c, d lose the d.
QStringList normalizeTableRow(QStringList cells, qsizetype count)
{
    if (cells.size() > count)
        cells.resize(count);
    while (cells.size() < count)
        cells.append(QString());
    return cells;
}

// Returns none as long as the two lines do not make a table head, and toHTML then goes on with its
// next tests for the same line.
std::optional<Parsed> parseTable(QStringView headerLine, QStringView separatorLine, const Lines& allLines,
    std::size_t indexAfterSeparator, const FootnoteNumbers& footnoteNumbers)
{
    const QStringList header = splitTableRow(headerLine);
    if (header.isEmpty())
        return std::nullopt;
    const std::optional<std::vector<TableAlignment>> alignments = parseTableAlignments(separatorLine);
    // A separator line without a pipe yields an empty list rather than none, so it is this
    // comparison of counts that turns it away.
    if (!alignments || static_cast<qsizetype>(alignments->size()) != header.size())
        return std::nullopt;

    QString out = u"<table>\n<thead><tr>"_s;
    for (qsizetype cell = 0; cell < header.size(); ++cell) {
        out += u"<th"_s + alignmentAttribute((*alignments)[static_cast<std::size_t>(cell)]) + u">"_s
            + renderInline(header[cell], footnoteNumbers) + u"</th>"_s;
    }
    out += u"</tr></thead>\n"_s;
    std::size_t index = indexAfterSeparator;
    QString body;
    for (; index < allLines.size(); ++index) {
        const QStringList row = splitTableRow(allLines[index]);
        // A line without a pipe splits into no cells and ends the table, and so does a row with a
        // single cell. That line is left for the next block.
        if (row.size() < 2)
            break;
        const QStringList cells = normalizeTableRow(row, header.size());
        body += u"<tr>"_s;
        for (qsizetype cell = 0; cell < cells.size(); ++cell) {
            body += u"<td"_s + alignmentAttribute((*alignments)[static_cast<std::size_t>(cell)]) + u">"_s
                + renderInline(cells[cell], footnoteNumbers) + u"</td>"_s;
        }
        body += u"</tr>\n"_s;
    }
    if (!body.isEmpty())
        out += u"<tbody>\n"_s + body + u"</tbody>\n"_s;
    out += u"</table>\n"_s;
    return Parsed { out, index };
}

// Reads one list and calls itself for deeper ones. For "- a", "  - b", "- c", the inner call gets
// indent 2, takes b, and stops at c because its indent is 0; the outer list then goes on with c.
// The line at `from` must be a list item, since its token is used unchecked. That first item
// always fits its own list's indent and kind, so each call consumes at least one line.
Parsed parseList(const Lines& lines, std::size_t from, std::optional<int> expectedIndent,
    const FootnoteNumbers& footnoteNumbers, int depth)
{
    const ListToken first = *parseListToken(lines[from]);
    const int listIndent = expectedIndent.value_or(first.indent);
    const ListKind kind = first.kind;
    QString out = kind == ListKind::ol ? u"<ol>\n"_s : u"<ul>\n"_s;
    std::size_t index = from;
    while (index < lines.size()) {
        // Blank lines between items are skipped, so they do not end the list.
        if (isBlank(lines[index])) {
            ++index;
            continue;
        }
        const std::optional<ListToken> item = parseListToken(lines[index]);
        // Another indent or another kind ends this list. At the top level, "- a" followed by "1.
        // b" therefore gives a ul and then an ol.
        if (!item || item->indent != listIndent || item->kind != kind)
            break;
        ++index;
        QString content;
        if (item->task) {
            content = u"<input type=\"checkbox\" disabled"_s
                + (item->task->checked ? u" checked"_s : QString()) + u"> "_s
                + renderInline(item->task->text, footnoteNumbers);
        } else {
            content = renderInline(item->body, footnoteNumbers);
        }
        // Sublists are gathered apart from the item's text and written after it, so a text line
        // that follows a sublist still joins the text above it.
        QString nested;
        while (index < lines.size()) {
            if (isBlank(lines[index])) {
                ++index;
                continue;
            }
            if (const std::optional<ListToken> next = parseListToken(lines[index])) {
                // An item at this list's indent or less is not part of the current item; the outer
                // loop decides whether it continues the list.
                if (next->indent <= listIndent)
                    break;
                // Past the deepest list, a deeper item joins this one as text, like any deeper line.
                if (depth < maxListDepth) {
                    // The sublist takes its indent from its first item, so any deeper indent will
                    // do, and the steps between levels need not be equal.
                    Parsed sublist = parseList(lines, index, next->indent, footnoteNumbers, depth + 1);
                    nested += sublist.html;
                    index = sublist.next;
                    continue;
                }
            }
            // Only a line indented deeper than the list's own marker continues the item. For a
            // list at indent 0, one leading blank is enough.
            if (indentationWidth(lines[index]) <= listIndent)
                break;
            content += u"<br>"_s + renderInline(trimmedLine(lines[index]), footnoteNumbers);
            ++index;
        }
        out += u"<li"_s + (item->task ? u" class=\"task-item\""_s : QString()) + u">"_s + content + nested
            + u"</li>\n"_s;
    }
    out += kind == ListKind::ol ? u"</ol>\n"_s : u"</ul>\n"_s;
    return { out, index };
}

// Runs up to the next blank line. Later lines belong to the quote with or without their "> ", and
// the joined text is rendered as one inline run, so lists or headings inside a quote are not
// built.
Parsed parseBlockQuote(const Lines& lines, std::size_t from, const FootnoteNumbers& footnoteNumbers)
{
    QStringList pieces;
    std::size_t index = from;
    for (; index < lines.size(); ++index) {
        const QStringView trimmed = trimmedLine(lines[index]);
        if (trimmed.isEmpty())
            break;
        pieces.append((trimmed.startsWith(u"> ") ? trimmed.sliced(2) : trimmed).toString());
    }
    return { u"<blockquote>"_s + renderInline(pieces.join(u'\n').trimmed(), footnoteNumbers)
            + u"</blockquote>\n"_s,
        index };
}

// Collects whole lines up to the first one that holds the closing tag in any case, including what
// follows the tag on that line.
Parsed parseRawSVGBlock(const Lines& lines, std::size_t from)
{
    QStringList collected;
    std::size_t index = from;
    for (; index < lines.size(); ++index) {
        collected.append(lines[index].toString());
        if (containsLowercased(lines[index], u"</svg>")) {
            ++index;
            break;
        }
    }
    const QString joined = collected.join(u'\n');
    // The loop ran out of lines, so the error box stands for everything from the opening tag to
    // the end of the text.
    if (!containsLowercased(joined, u"</svg>"))
        return { rawSVGErrorHTML(joined), index };
    if (const std::optional<QString> safe = sanitizedRawSVG(joined))
        return { u"<div class=\"markdown-svg\">\n"_s + *safe + u"\n</div>\n"_s, index };
    // SVG that the sanitizer turns down appears as its escaped source text.
    return { u"<p>"_s + escapedMarkup(joined) + u"</p>\n"_s, index };
}

// Tells whether a line inside a paragraph starts something else. Horizontal rules and tables are
// not among the tests, so such lines stay paragraph text. The list test takes the untrimmed line,
// as in toHTML.
bool endsParagraph(QStringView line)
{
    const QStringView trimmed = trimmedLine(line);
    return trimmed.isEmpty() || atxHeading(trimmed) || trimmed.startsWith(u"```")
        || trimmed.startsWith(u"~~~") || parseListToken(line) || trimmed.startsWith(u"> ")
        || startsWithSVGTag(trimmed);
}

Parsed parseParagraph(const Lines& lines, std::size_t from, const FootnoteNumbers& footnoteNumbers)
{
    QString text;
    std::vector<bool> hardBreaks;
    std::size_t index = from;
    for (; index < lines.size(); ++index) {
        // The first line is taken untested, since toHTML has already ruled out the other blocks.
        // This also makes sure that a line is consumed.
        if (index > from) {
            if (endsParagraph(lines[index]))
                break;
            text += u'\n';
        }
        text += trimmedLine(lines[index]);
        // Read from the untrimmed line, because trimming removes the two blanks that mark the
        // break. Each line adds one entry, which keeps the vector in step with the lines of the
        // text.
        hardBreaks.push_back(lines[index].endsWith(u"  "));
    }
    // When no line asks for a break, an empty vector is passed on instead of one full of false
    // entries.
    if (std::find(hardBreaks.begin(), hardBreaks.end(), true) == hardBreaks.end())
        hardBreaks.clear();
    return { u"<p>"_s + renderInlineWithBreaks(text, footnoteNumbers, hardBreaks) + u"</p>\n"_s, index };
}

// Definitions holds the text lines by label. Order keeps the labels as first defined, because a
// QHash has no dependable order, and a label's number is its position there plus one. The content
// lines are what remains for the block tests.
struct Footnotes {
    QHash<QString, QStringList> definitions;
    QStringList order;
    FootnoteNumbers numbers;
    Lines contentLines;
};

Footnotes extractFootnotes(const Lines& lines)
{
    Footnotes footnotes;
    footnotes.contentLines.reserve(lines.size());
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const QStringView trimmed = trimmedLine(lines[index]);
        // For "[^a]: Note" the bracket closes at 3, the colon stands at 4, the label is the 1 unit
        // from 2 on, and the definition starts at 5.
        const qsizetype close = trimmed.startsWith(u"[^") ? trimmed.indexOf(u']') : -1;
        if (close < 0 || close + 1 >= trimmed.size() || trimmed[close + 1] != u':') {
            footnotes.contentLines.push_back(lines[index]);
            continue;
        }
        const QString label = trimmed.sliced(2, close - 2).toString();
        QStringList definition { trimmedLine(trimmed.sliced(close + 2)).toString() };
        // Directly following lines that start with two blanks or a tab belong to the definition.
        // Any other line ends it, an empty one included.
        while (index + 1 < lines.size()
            && (lines[index + 1].startsWith(u"  ") || lines[index + 1].startsWith(u'\t'))) {
            ++index;
            definition.append(trimmedLine(lines[index]).toString());
        }
        // A label defined again keeps its first number and place, while the insert below replaces
        // its text with the later one.
        if (!footnotes.definitions.contains(label)) {
            footnotes.order.append(label);
            footnotes.numbers.insert(label, static_cast<int>(footnotes.order.size()));
        }
        footnotes.definitions.insert(label, definition);
    }
    return footnotes;
}

// Writes the notes in definition order, so the numbers the browser gives the ol items agree with
// FootnoteNumbers. Each id is "fn-" plus the anchor, and the link back aims at "fnref-" plus the
// same anchor.
QString renderFootnotes(const QHash<QString, QStringList>& definitions, const QStringList& order,
    const FootnoteNumbers& footnoteNumbers)
{
    QString out = u"<section class=\"footnotes\">\n<hr>\n<ol>\n"_s;
    for (const QString& label : order) {
        const QString anchor = footnoteAnchorID(label);
        QStringList rendered;
        for (const QString& line : definitions.value(label))
            rendered.append(renderInline(line, footnoteNumbers));
        out += u"<li id=\"fn-"_s + anchor + u"\">"_s + rendered.join(u"<br>"_s)
            + u" <a class=\"footnote-backref\" href=\"#fnref-"_s + anchor + u"\">\u21A9\uFE0E</a></li>\n"_s;
    }
    out += u"</ol>\n</section>\n"_s;
    return out;
}

} // namespace

bool containsMermaidFence(QStringView markdown)
{
    qsizetype start = 0;
    // The bound includes the size itself, so the empty piece after a final line feed is looked at
    // too. After the last line, start becomes size + 1 and the loop ends.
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

QString footnoteAnchorID(QStringView label)
{
    QString out;
    // A scalar of two units outside the set gives one dash, not two: "a b" becomes "a-b".
    forEachScalar(label, [&out](char32_t scalar, QStringView units) {
        if (isAlphanumeric(scalar) || scalar == U'_' || scalar == U'-')
            out += units;
        else
            out += u'-';
    });
    return out.isEmpty() ? u"note"_s : out;
}

// Stops at the first other character. One blank and a tab make 5, since a tab counts 4 wherever it
// stands.
int indentationWidth(QStringView line)
{
    int width = 0;
    for (const QChar character : line) {
        if (character == u' ' || character == QChar(0x00A0))
            width += 1;
        else if (character == u'\t')
            width += 4;
        else
            break;
    }
    return width;
}

// Recognises a bullet, a number or a single letter with a dot, each followed by a blank. "12. x"
// has 2 digits, so its body starts 4 units in; "a. x" is an ordered item as well. The number or
// letter itself is not kept.
std::optional<ListToken> parseListToken(QStringView line)
{
    ListToken token;
    token.indent = indentationWidth(line);
    qsizetype start = 0;
    // Must skip the same characters that indentationWidth counts, or the indent and the marker
    // would no longer fit together.
    while (
        start < line.size() && (line[start] == u' ' || line[start] == QChar(0x00A0) || line[start] == u'\t'))
        ++start;
    const QStringView rest = line.sliced(start);
    if (rest.startsWith(u"- ") || rest.startsWith(u"* ") || rest.startsWith(u"+ ")) {
        token.kind = ListKind::ul;
        token.body = rest.sliced(2).toString();
    } else {
        qsizetype digits = 0;
        while (digits < rest.size() && rest[digits].isNumber())
            ++digits;
        if (digits > 0 && rest.sliced(digits).startsWith(u". ")) {
            token.kind = ListKind::ol;
            token.body = rest.sliced(digits + 2).toString();
        } else if (rest.size() > 2 && rest[0].isLetter() && rest[1] == u'.' && rest[2] == u' ') {
            token.kind = ListKind::ol;
            token.body = rest.sliced(3).toString();
        } else {
            return std::nullopt;
        }
    }
    // The box needs the blank after it, so "[x] done" is a checked task with the text "done",
    // while "[x]" alone stays plain body text.
    if (token.body.size() >= 4) {
        const QStringView head = QStringView(token.body).first(4);
        if (head.compare(u"[ ] ") == 0)
            token.task = ListTask { false, token.body.sliced(4) };
        else if (startsWithLowercased(head, u"[x] "))
            token.task = ListTask { true, token.body.sliced(4) };
    }
    return token;
}

std::optional<std::pair<int, QString>> atxHeading(QStringView line)
{
    int level = 0;
    // Stops at six, so in "####### x" the next character is another "#" instead of a blank, and
    // the line is no heading.
    while (level < 6 && level < line.size() && line[level] == u'#')
        ++level;
    if (level == 0 || level >= line.size() || line[level] != u' ')
        return std::nullopt;
    return std::pair { level, trimmedLine(line.sliced(level + 1)).toString() };
}

std::optional<int> setextHeadingLevel(QStringView line)
{
    // Needed first, because all_of is true for an empty range and an empty line would count as a
    // level 1 underline.
    if (line.isEmpty())
        return std::nullopt;
    const auto only = [&line](QChar mark) {
        return std::all_of(line.begin(), line.end(), [mark](QChar c) { return c == mark; });
    };
    if (only(u'='))
        return 1;
    if (only(u'-'))
        return 2;
    return std::nullopt;
}

// Each run of other characters becomes a single dash, written only once a further letter or number
// follows. "Hello, World!" gives "hello-world": comma and blank share one dash, and the final mark
// adds none. Nothing is written at the start either, because out is still empty there.
QString slug(QStringView text)
{
    const QString lower = text.toString().toLower();
    QString out;
    bool pendingDash = false;
    forEachScalar(lower, [&](char32_t scalar, QStringView units) {
        if (isAlphanumeric(scalar)) {
            if (pendingDash && !out.isEmpty())
                out += u'-';
            pendingDash = false;
            out += units;
        } else {
            pendingDash = true;
        }
    });
    return out;
}

// Drops one outer pipe on each side, then splits: "| a | b |" gives a and b, as does "a | b". An
// empty list means that the line is no table row.
QStringList splitTableRow(QStringView line)
{
    QStringView trimmed = trimmedLine(line);
    // The backtick test lets a code fence right after a table end it, even when its info string
    // contains a pipe.
    if (!trimmed.contains(u'|') || trimmed.startsWith(u"```"))
        return {};
    if (trimmed.startsWith(u'|'))
        trimmed = trimmed.sliced(1);
    if (trimmed.endsWith(u'|'))
        trimmed.chop(1);
    QStringList cells;
    for (const QStringView cell : trimmed.split(u'|'))
        cells.append(trimmedLine(cell).toString());
    return cells;
}

std::optional<std::vector<TableAlignment>> parseTableAlignments(QStringView separatorLine)
{
    std::vector<TableAlignment> alignments;
    for (const QString& cell : splitTableRow(separatorLine)) {
        const QStringView trimmed = trimmedLine(cell);
        // Also keeps the slice below valid, because taking off two colons leaves at least one
        // character.
        if (trimmed.size() < 3)
            return std::nullopt;
        const bool leading = trimmed.startsWith(u':');
        const bool trailing = trimmed.size() > 1 && trimmed.endsWith(u':');
        const QStringView dashes
            = trimmed.sliced(leading ? 1 : 0, trimmed.size() - (leading ? 1 : 0) - (trailing ? 1 : 0));
        // Three dashes are needed besides the colons: ":---:" leaves "---" and is centered, while
        // ":--" leaves two and makes the whole line no separator.
        if (dashes.size() < 3
            || !std::all_of(dashes.begin(), dashes.end(), [](QChar c) { return c == u'-'; }))
            return std::nullopt;
        alignments.push_back(leading && trailing ? TableAlignment::center
                : leading                        ? TableAlignment::left
                : trailing                       ? TableAlignment::right
                                                 : TableAlignment::defaultAlignment);
    }
    return alignments;
}

// Finds the tag the text breaks off in. For "<svg><path d=" the last "<" at 5 comes after the last
// ">" at 4, so the name is "path".
std::optional<QString> incompleteTrailingTagName(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    const qsizetype open = trimmed.lastIndexOf(u'<');
    const qsizetype close = trimmed.lastIndexOf(u'>');
    if (open < 0 || close < 0 || close > open)
        return std::nullopt;
    qsizetype end = open + 1;
    while (end < trimmed.size()
        && (trimmed[end].isLetter() || trimmed[end].isDigit() || trimmed[end] == u'-'
            || trimmed[end] == u'_'))
        ++end;
    // Nothing readable as a name follows the bracket, as in "<svg><" or "<svg></", so the general
    // message is used.
    if (end == open + 1)
        return std::nullopt;
    return trimmed.sliced(open + 1, end - open - 1).toString();
}

QString rawSVGErrorHTML(QStringView svg)
{
    const std::optional<QString> tag = incompleteTrailingTagName(svg);
    // Both messages contain literal tags, which is why they are escaped below before they go into
    // the page.
    const QString message = tag
        ? u"The <"_s + *tag + u"> tag was started but never completed before the end of the file."_s
        : u"The <svg> block was started but never closed with </svg> before the end of the file."_s;
    return u"<div class=\"markdown-render-error\">\n<strong>SVG render error</strong>\n<div>"_s
        + escapedMarkup(message) + u"</div>\n</div>"_s;
}

QString toHTML(QStringView markdown)
{
    Lines allLines;
    for (const QStringView line : markdown.split(u'\n'))
        allLines.push_back(line);
    // Has to come before the first block is rendered, because a reference may stand above its
    // definition and still needs its number.
    const Footnotes footnotes = extractFootnotes(allLines);
    const Lines& lines = footnotes.contentLines;
    const FootnoteNumbers& numbers = footnotes.numbers;

    QString out;
    std::size_t index = 0;
    // The order of the tests decides what a line is. A line "---" reached here is a rule, but
    // directly below a text line it was already taken as the underline of a heading. Each branch
    // moves index forward, so the loop ends.
    while (index < lines.size()) {
        const QStringView line = lines[index];
        const QStringView trimmed = trimmedLine(line);
        const bool hasNext = index + 1 < lines.size();
        if (trimmed.startsWith(u"```") || trimmed.startsWith(u"~~~")) {
            Parsed fence = parseFence(lines, index);
            out += fence.html;
            index = fence.next;
        } else if (trimmed.isEmpty()) {
            ++index;
        } else if (trimmed == u"---" || trimmed == u"***" || trimmed == u"___") {
            out += u"<hr>\n"_s;
            ++index;
        } else if (const auto heading = atxHeading(trimmed)) {
            out += headingHTML(heading->first, heading->second, numbers);
            ++index;
        } else if (const auto level
            = hasNext ? setextHeadingLevel(trimmedLine(lines[index + 1])) : std::nullopt) {
            out += headingHTML(*level, trimmed, numbers);
            // Steps over the underline too, which would otherwise be read as a block of its own. A
            // table separator is not caught by this branch, because it contains a pipe.
            index += 2;
        } else if (const auto table
            = hasNext ? parseTable(line, lines[index + 1], lines, index + 2, numbers) : std::nullopt) {
            out += table->html;
            index = table->next;
        } else if (parseListToken(line)) {
            // No expected indent is given, so an indented first item sets the indent of the whole
            // list. Depth counts from 1.
            Parsed list = parseList(lines, index, std::nullopt, numbers, 1);
            out += list.html;
            index = list.next;
        } else if (trimmed.startsWith(u"> ")) {
            Parsed quote = parseBlockQuote(lines, index, numbers);
            out += quote.html;
            index = quote.next;
        } else if (startsWithSVGTag(line.trimmed())) {
            Parsed svg = parseRawSVGBlock(lines, index);
            out += svg.html;
            index = svg.next;
        } else {
            Parsed paragraph = parseParagraph(lines, index, numbers);
            out += paragraph.html;
            index = paragraph.next;
        }
    }
    // The notes go after all blocks, wherever they were defined, and are written even if nothing
    // refers to them.
    if (!footnotes.order.isEmpty())
        out += renderFootnotes(footnotes.definitions, footnotes.order, numbers);
    return out;
}

} // namespace Quorvane::MarkdownRenderer
