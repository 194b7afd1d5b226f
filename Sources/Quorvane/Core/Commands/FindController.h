#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QString>

#include <optional>

namespace Quorvane {

class WindowCommandContext;

// Find and replace in the source text, and the Find and Find Next commands that choose between
// the source panel, the rendered page and the bytes. The list and the current match live in the
// view; the panel and the editor render them after stateChanged.
class FindController final {
public:
    explicit FindController(WindowCommandContext& window)
        : window_(window)
    {
    }
    FindController(const FindController&) = delete;
    FindController& operator=(const FindController&) = delete;

    void openSourceFindPanel();
    // The panel's close button: hides it, empties the list and clears the current match.
    void closeSourceFindPanel();
    // The panel's fields and switches; each change but the replacement searches again.
    void setSourceFindQuery(QString query);
    void setSourceFindReplacement(QString replacement);
    void setSourceFindRegex(bool regex);
    void setSourceFindCaseSensitive(bool caseSensitive);
    void setSourceFindWholeWord(bool wholeWord);
    void runSourceFind(bool selectFirst, std::optional<qsizetype> preserveLocation, bool jumpToMatch);
    void findNextSourceMatch();
    std::optional<IndexRange> currentSourceFindRange() const;
    void selectSourceFindMatch(int index);
    void replaceCurrentSourceMatch();
    void replaceAllSourceMatches();
    // After every change of the active tab's text: searches again, keeping the current match's place.
    void refreshSourceFindAfterEdit();
    // Find goes to the rendered page (markdown, html, mermaid, svg) rather than the panel.
    bool shouldSearchRenderedPreview() const;
    void openRenderedFindWhenReady();
    void findNextRenderedWhenReady();
    // The Find and Find Next commands.
    void handleFindShortcut();
    void handleFindNextShortcut();
    // Grows by one whenever the result list is rebuilt, so a list view resets only then.
    int sourceFindGeneration() const { return sourceFindGeneration_; }

private:
    WindowCommandContext& window_;
    int sourceFindGeneration_ = 0;
};

} // namespace Quorvane
