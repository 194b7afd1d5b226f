#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/WindowModel/ContentView.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

// The find panel's searches and replacements over an editor text. Ranges are UTF-16 units.
namespace Quorvane::SourceFind {

inline constexpr QStringView invalidExpression = u"Find: invalid regular expression.";
// A pattern stopped at the time or stack limit, so that no pattern can freeze the window.
inline constexpr QStringView expressionTookTooLong = u"Find: the regular expression took too long.";
// Some start positions were given up, and the search went on after them.
inline constexpr QStringView expressionTookTooLongInPlaces
    = u"Find: the regular expression took too long at some places; matches there are not listed.";
// Replace All was made from a text that changed before it could be put in place.
inline constexpr QStringView textChangedMeanwhile
    = u"Find: the text changed while Replace All ran; nothing was replaced.";
// ICU work (units of ten thousand steps) of one run on the window's thread, and bytes of
// backtracking stack of any run.
inline constexpr int timeLimit = 100;
inline constexpr int stackLimit = 64 * 1024 * 1024;

// Ranges of a search, and what the tab's error line becomes: a message, or cleared when
// `clearsError` (a regex that compiled), or left alone.
struct Search {
    std::vector<IndexRange> ranges;
    std::optional<QString> error;
    bool clearsError = false;
};

// Hits of the query by canonical equivalence (case-folded unless caseSensitive), not overlapping;
// with wholeWord a hit that is not a whole word is skipped.
std::vector<IndexRange> literalSourceMatches(const QString& text, const SourceFindOptions& options);
// The query as an ICU pattern, case-insensitive unless caseSensitive; empty matches dropped.
Search regexSourceMatches(const QString& text, const SourceFindOptions& options);
// Either of the two, as the options say.
Search sourceMatches(const QString& text, const SourceFindOptions& options);

// Underscore, letters, marks and numbers are word units; a surrogate next to the range ends it.
bool isWordUnit(QChar unit);
bool isWholeWordRange(IndexRange range, QStringView text);

// Builds list rows for ranges in text order, counting lines from one row to the next, so that a
// list costs one pass over the text.
class RowBuilder {
public:
    // `text` stays unchanged for the builder's life.
    explicit RowBuilder(const QString& text)
        : text_(text)
    {
    }
    SourceFindMatch row(IndexRange range);

private:
    const QString& text_;
    qsizetype line_ = 1;
    qsizetype counted_ = 0;
    IndexRange currentLine_ { -1, 0 };
    QString context_;
    // Matches of one query often read the same: their shown text is shared, not built again.
    QStringView previousMatch_;
    QString previousShown_;
};
std::vector<SourceFindMatch> sourceFindMatches(const QString& text, const std::vector<IndexRange>& ranges);
// Tabs as spaces, line feeds as \n, and past 140 characters the first 137 and "...".
// Only the start of a long text is looked at.
QString displayText(QStringView text);

// The text that replaces one match: the template expanded for the pattern's match inside the
// range, else the replacement as written.
QString replacementText(IndexRange range, const QString& text, const SourceFindOptions& options);

// The text after replacing every match, or the error line when the pattern stopped at a limit.
struct Replaced {
    std::optional<QString> text;
    std::optional<QString> error;
};
Replaced replacingAll(
    const QString& text, const std::vector<IndexRange>& listed, const SourceFindOptions& options);

} // namespace Quorvane::SourceFind
