#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The app's own line-oriented Markdown renderer: a fixed order of block tests, then a fixed
// pipeline of regular-expression passes per block. Not CommonMark; its quirks are the contract.
namespace Quorvane::MarkdownRenderer {

// Whether some line, after its leading blanks and tabs, starts a Mermaid code fence ("```mermaid",
// "~~~mermaid", "```mmd", "~~~mmd", any case). Line by line, without parsing the Markdown, so a
// fence inside another block counts too.
bool containsMermaidFence(QStringView markdown);

// The whole Markdown text as an HTML body fragment; empty for an empty text.
QString toHTML(QStringView markdown);

// Footnote label to its number, from 1 in order of definition.
using FootnoteNumbers = QHash<QString, int>;

// One block's text as inline HTML: safe inline SVG kept, everything else escaped, then marked up.
QString renderInline(QStringView text, const FootnoteNumbers& footnoteNumbers);

// The label's letters, marks, numbers, "_" and "-", every other scalar as "-"; "note" when empty.
QString footnoteAnchorID(QStringView label);
// The SVG source read as XML and written out again, when it holds only drawing elements and their
// presentation attributes, with links to the web or within the page; none otherwise (not XML,
// a script, foreign content, an event handler, any other link).
std::optional<QString> sanitizedRawSVG(QStringView svg);

struct RawSVGPlaceholders {
    QString text; // safe SVG elements replaced by their tokens
    std::vector<std::pair<QString, QString>> svgs; // token and trimmed SVG, in order of position
};
RawSVGPlaceholders extractRawSVGPlaceholders(QStringView text);

// Lists nest this deep at most; a deeper item shows as a line of text in the deepest one, so a
// file cannot deepen the renderer's recursion.
inline constexpr int maxListDepth = 32;

enum class ListKind { ul, ol };

struct ListTask {
    bool checked = false;
    QString text;

    bool operator==(const ListTask&) const = default;
};

// One list-item line.
struct ListToken {
    int indent = 0; // blanks and no-break spaces count 1, a tab 4
    ListKind kind = ListKind::ul;
    QString body;
    std::optional<ListTask> task;

    bool operator==(const ListToken&) const = default;
};

enum class TableAlignment { left, center, right, defaultAlignment };

// Block parts, exposed for the tests.
std::optional<ListToken> parseListToken(QStringView line);
int indentationWidth(QStringView line);
// Level and text of an ATX heading line (already trimmed).
std::optional<std::pair<int, QString>> atxHeading(QStringView trimmedLine);
std::optional<int> setextHeadingLevel(QStringView trimmedLine);
QString slug(QStringView text);
QStringList splitTableRow(QStringView line);
std::optional<std::vector<TableAlignment>> parseTableAlignments(QStringView separatorLine);
std::optional<QString> incompleteTrailingTagName(QStringView text);
QString rawSVGErrorHTML(QStringView svg);

} // namespace Quorvane::MarkdownRenderer
