#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QString>

#include <optional>
#include <utility>

namespace Quorvane {

// Toggles Markdown or HTML markup on the editor's selection. Pure: each call takes the whole
// text and the selection (UTF-16 units) and returns the new text and the new selection.
namespace SnippetFormatting {

struct InlineKind {
    enum class Case { heading, bold, italic, markdownLink, htmlLink, bulletList, numberedList };
    Case kind = Case::bold;
    int level = 1; // heading only

    static InlineKind heading(int level) { return { Case::heading, level }; }
    bool operator==(const InlineKind&) const = default;
};

using Result = std::pair<QString, IndexRange>;

std::optional<Result> apply(InlineKind kind, const QString& text, IndexRange selection, AppMode mode);

Result toggleLinkMarkdown(const QString& text, IndexRange selection);
Result toggleLinkHTML(const QString& text, IndexRange selection);
// Puts `prefix` before every non-empty line of the selection's lines, or removes the first match
// of `pattern` from each when all of them have one. Lines end at every break the editor shows;
// each break is kept as it was.
Result toggleLinePrefix(
    const QString& text, IndexRange selection, const QString& prefix, const QString& pattern);
Result toggleNumberedList(const QString& text, IndexRange selection);
// The level is clamped to 1...3.
Result toggleHeading(const QString& text, IndexRange selection, int level, AppMode mode);

} // namespace SnippetFormatting

} // namespace Quorvane
