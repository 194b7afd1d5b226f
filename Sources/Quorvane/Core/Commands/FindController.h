#pragma once

#include "Quorvane/Core/Commands/SourceSearch.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace Quorvane {

class WindowCommandContext;

// Find and replace in the source text, and the Find and Find Next commands that choose between
// the source panel, the rendered page and the bytes. The list and the current match live in the
// view; the panel and the editor render them after stateChanged. A search or Replace All runs a
// short first slice on the window's thread and the rest on the window's background runner; a
// newer one abandons it, and the list stops at a cap while the count goes on.
class FindController final {
public:
    explicit FindController(WindowCommandContext& window)
        : window_(window)
    {
    }
    ~FindController();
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
    // The bounds of the searches and how long the window's thread works at one before handing it
    // to the background; tests make them small.
    void setSearchLimits(const SourceFind::Limits& limits, std::chrono::milliseconds firstSlice);
    std::size_t listCap() const { return limits_.listed; }

private:
    struct SearchJob;
    struct ReplaceJob;
    // How the current match is chosen once the rows it depends on are in.
    struct Choice {
        bool selectFirst = false;
        std::optional<qsizetype> preserveLocation;
        bool jumpToMatch = false;
        std::optional<int> kept;
    };

    void cancelSearch();
    void cancelReplace();
    void publish(const std::shared_ptr<SearchJob>& job, const std::optional<QString>& failure);
    void continueSearch(const std::shared_ptr<SearchJob>& job);
    void choose(bool final);
    void continueReplace(const std::shared_ptr<ReplaceJob>& job);
    void placeReplacement(const std::shared_ptr<ReplaceJob>& job, const std::optional<QString>& failure);

    WindowCommandContext& window_;
    int sourceFindGeneration_ = 0;
    SourceFind::Limits limits_;
    std::chrono::milliseconds firstSlice_ { 15 };
    std::shared_ptr<SearchJob> search_;
    std::shared_ptr<ReplaceJob> replace_;
    std::optional<Choice> choice_;
};

} // namespace Quorvane
