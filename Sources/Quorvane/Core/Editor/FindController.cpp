/*
 * Runs find and replace over the source text and decides whether a find shortcut goes to the hex
 * view, the rendered page or the source panel. The options, the match list and the current index
 * live in the window's view; changing what is searched for reruns the search, which rebuilds the
 * list and picks the index again. Stepping to a match selects it through the attached editor's
 * port. Replacing changes the text first and searches again on the next event loop turn, because
 * the stored ranges only fit the text they were found in.
 */
#include "Quorvane/Core/Editor/FindController.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Editor/SourceFind.h"
#include "Quorvane/Core/Editor/SourceLineIndex.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

bool searchesRenderedPage(AppMode mode)
{
    return mode == AppMode::markdown || mode == AppMode::html || mode == AppMode::mermaid || mode == AppMode::svg;
}

// Calls the rendered page now, or once more on the next turn when no page has attached yet;
// then the request is dropped.
void callWhenReady(QObject* context, const std::shared_ptr<RenderedFindState>& state,
                   void (RenderedPreviewPort::*operation)())
{
    if (RenderedPreviewPort* page = state->page()) {
        (page->*operation)();
        return;
    }
    // The window as context cancels the call if it is destroyed first, and the weak pointer keeps
    // a waiting call from holding the find state alive.
    QTimer::singleShot(0, context, [weak = std::weak_ptr(state), operation] {
        if (const std::shared_ptr<RenderedFindState> later = weak.lock())
            if (RenderedPreviewPort* page = later->page())
                (page->*operation)();
    });
}

} // namespace

void FindController::openSourceFindPanel()
{
    if (window_.view_->activeDocument().hexViewEnabled)
        return;
    window_.view_->sourceFindPanelVisible = true;
    SourceFindOptions& options = window_.view_->sourceFindOptions;
    // The selection seeds only an empty query, so reopening the panel keeps what was searched for
    // before.
    if (options.query.isEmpty() && window_.editorSelection_.range().length >= 1)
        options.query = selectedText(window_.view_->activeDocument().editor, window_.editorSelection_.range())
                            .value_or(QString());
    runSourceFind(false, std::nullopt, false);
    // The search above has already emitted stateChanged, so listeners have heard that the panel is
    // visible before focus is asked for on the next turn.
    QTimer::singleShot(0, &window_, [this] {
        window_.view_->sourceFindFieldFocused = true;
        emit window_.sourceFindFocusRequested();
    });
}

void FindController::closeSourceFindPanel()
{
    // The query and options stay for the next opening. With the matches gone, Find Next opens the
    // panel again instead of stepping.
    window_.view_->sourceFindPanelVisible = false;
    window_.view_->sourceFindMatches.clear();
    window_.view_->currentSourceFindIndex = std::nullopt;
    window_.view_->sourceFindFieldFocused = false;
    ++sourceFindGeneration_;
    emit window_.stateChanged();
}

void FindController::setSourceFindQuery(QString query)
{
    window_.view_->sourceFindOptions.query = std::move(query);
    // Without this reset the search would keep the old index whenever it still fits the new list.
    // The option setters below leave it, so there the position carries over.
    window_.view_->currentSourceFindIndex = std::nullopt;
    runSourceFind(false, std::nullopt, false);
}

void FindController::setSourceFindReplacement(QString replacement)
{
    window_.view_->sourceFindOptions.replacement = std::move(replacement);
}

void FindController::setSourceFindRegex(bool regex)
{
    window_.view_->sourceFindOptions.regex = regex;
    runSourceFind(false, std::nullopt, false);
}

void FindController::setSourceFindCaseSensitive(bool caseSensitive)
{
    window_.view_->sourceFindOptions.caseSensitive = caseSensitive;
    runSourceFind(false, std::nullopt, false);
}

void FindController::setSourceFindWholeWord(bool wholeWord)
{
    window_.view_->sourceFindOptions.wholeWord = wholeWord;
    runSourceFind(false, std::nullopt, false);
}

// Rebuilds the match list and picks the current match: the first at or after `preserveLocation`,
// else the first of all if `selectFirst`, else the old index if it still fits. Only `jumpToMatch`
// moves the editor's selection; without it the search leaves the caret alone, as typing needs.
void FindController::runSourceFind(bool selectFirst, std::optional<qsizetype> preserveLocation,
                                   bool jumpToMatch)
{
    ContentView& view = *window_.view_;
    QuorvaneDocumentState& tab = view.activeDocument();
    ++sourceFindGeneration_;
    std::optional<int>& current = view.currentSourceFindIndex;
    if (view.sourceFindOptions.query.isEmpty()) {
        view.sourceFindMatches.clear();
        current = std::nullopt;
        emit window_.stateChanged();
        return;
    }
    const SourceFind::Search search = SourceFind::sourceMatches(tab.editor, view.sourceFindOptions);
    // An error already on the tab stays unless this search fails itself or says that it clears
    // errors.
    if (search.error)
        tab.lastError = *search.error;
    else if (search.clearsError)
        tab.lastError = std::nullopt;
    view.sourceFindMatches = SourceFind::sourceFindMatches(tab.editor, search.ranges);
    const auto& matches = view.sourceFindMatches;
    if (matches.empty()) {
        current = std::nullopt;
        emit window_.stateChanged();
        return;
    }
    const auto count = static_cast<int>(matches.size());
    std::optional<int> chosen;
    // With matches at 4, 10 and 20, preserving 10 picks index 1. Preserving 21 finds none and does
    // not wrap here; the choices below then apply.
    if (preserveLocation) {
        const auto found = std::find_if(matches.begin(), matches.end(), [&](const SourceFindMatch& match) {
            return match.range.location >= *preserveLocation;
        });
        if (found != matches.end())
            chosen = static_cast<int>(found - matches.begin());
    }
    if (!chosen && selectFirst)
        chosen = 0;
    // `current` still refers to the index from before this search, which may lie past the end of a
    // shorter list.
    if (!chosen && current && *current >= 0 && *current < count)
        chosen = current;
    current = chosen;
    // selectSourceFindMatch() emits stateChanged itself, so either branch signals once.
    if (jumpToMatch && current)
        selectSourceFindMatch(*current);
    else
        emit window_.stateChanged();
}

void FindController::findNextSourceMatch()
{
    const auto count = static_cast<int>(window_.view_->sourceFindMatches.size());
    if (count == 0) {
        openSourceFindPanel();
        return;
    }
    const std::optional<int> current = window_.view_->currentSourceFindIndex;
    // A missing or outdated index counts as -1, so the step lands on 0. From the last of three
    // matches, (2 + 1) % 3 wraps to 0 as well.
    const int from = current && *current >= 0 && *current < count ? *current : -1;
    selectSourceFindMatch((from + 1) % count);
}

std::optional<IndexRange> FindController::currentSourceFindRange() const
{
    const std::optional<int> current = window_.view_->currentSourceFindIndex;
    if (!current || *current < 0 || *current >= static_cast<int>(window_.view_->sourceFindMatches.size()))
        return std::nullopt;
    return window_.view_->sourceFindMatches[static_cast<std::size_t>(*current)].range;
}

void FindController::selectSourceFindMatch(int index)
{
    if (index < 0 || index >= static_cast<int>(window_.view_->sourceFindMatches.size()))
        return;
    // The index moves even when no editor is attached; the selection call then goes to the port
    // that does nothing.
    window_.view_->currentSourceFindIndex = index;
    const IndexRange range = window_.view_->sourceFindMatches[static_cast<std::size_t>(index)].range;
    window_.editorSelection_.editor().setSelectionRange(range);
    emit window_.stateChanged();
}

void FindController::replaceCurrentSourceMatch()
{
    const std::optional<IndexRange> range = currentSourceFindRange();
    // Without this check the replacement would go to the do-nothing port while the tab's text
    // still changed below.
    if (!range || !window_.editorSelection_.hasEditor())
        return;
    // Taken before the editor is called, since its change cycle may already update the tab. The
    // result below is built from this copy, so the replacement is not applied twice.
    const QString text = window_.view_->activeDocument().editor;
    const QString inserted = SourceFind::replacementText(*range, text, window_.view_->sourceFindOptions);
    const IndexRange target = EditorSelection::clamped(*range, text.size());
    window_.editorSelection_.editor().replaceCharacters(target, inserted, IndexRange{target.location, inserted.size()});
    // The editor reports its edit through the change cycle; make sure the tab holds it either way.
    QString changed = text;
    changed.replace(target.location, target.length, inserted);
    window_.setEditorText(changed);
    // Replacing 3 units at 10 with 5 gives 15. The next search starts behind the inserted text, so
    // a replacement that contains the query is not matched again.
    const qsizetype after = target.location + inserted.size();
    QTimer::singleShot(0, &window_, [this, after] { runSourceFind(false, after, true); });
}

void FindController::replaceAllSourceMatches()
{
    if (window_.view_->sourceFindMatches.empty())
        return;
    QuorvaneDocumentState& tab = window_.view_->activeDocument();
    std::vector<IndexRange> listed;
    listed.reserve(window_.view_->sourceFindMatches.size());
    for (const SourceFindMatch& match : window_.view_->sourceFindMatches)
        listed.push_back(match.range);
    const SourceFind::Replaced replaced =
        SourceFind::replacingAll(tab.editor, listed, window_.view_->sourceFindOptions);
    // No text means the replacement failed: the error is reported and the document stays as it
    // was.
    if (!replaced.text) {
        window_.setLastError(replaced.error);
        return;
    }
    // One assignment of the whole text: the editor reloads it once.
    tab.editor = *replaced.text;
    tab.isDirty = true;
    // The new text and the dirty flag are set before this signal, so listeners that read the tab
    // see the finished state.
    emit window_.editorTextReplaced();
    window_.runChangeCycle();
    // The old ranges no longer fit. If the new text still has matches, the first one is selected.
    QTimer::singleShot(0, &window_, [this] { runSourceFind(true, std::nullopt, true); });
}

void FindController::refreshSourceFindAfterEdit()
{
    if (window_.view_->sourceFindPanelVisible && !window_.view_->sourceFindOptions.query.isEmpty()) {
        // Read before the search replaces the list. The location is an offset in the text before
        // the edit, so the choice is the first match at or after that same offset.
        const std::optional<IndexRange> current = currentSourceFindRange();
        runSourceFind(false, current ? std::optional(current->location) : std::nullopt, false);
        return;
    }
    // With the panel closed or the query empty nothing is searched, but old matches must go
    // because their offsets no longer fit the edited text.
    if (!window_.view_->sourceFindMatches.empty() || window_.view_->currentSourceFindIndex) {
        window_.view_->sourceFindMatches.clear();
        window_.view_->currentSourceFindIndex = std::nullopt;
        ++sourceFindGeneration_;
    }
}

bool FindController::shouldSearchRenderedPreview() const
{
    if (!searchesRenderedPage(window_.view_->effectiveMode()))
        return false;
    // With `hideRaw` set the page is searched whatever has focus. Otherwise a focused editor rules
    // it out, and the page must have focus itself.
    if (window_.view_->activeDocument().hideRaw)
        return true;
    if (window_.editorSelection_.editor().isFocused())
        return false;
    const RenderedPreviewPort* page = window_.view_->renderedFindState->page();
    return page && page->isFocused();
}

void FindController::openRenderedFindWhenReady()
{
    callWhenReady(&window_, window_.view_->renderedFindState, &RenderedPreviewPort::openFind);
}

void FindController::findNextRenderedWhenReady()
{
    callWhenReady(&window_, window_.view_->renderedFindState, &RenderedPreviewPort::findNext);
}

void FindController::handleFindShortcut()
{
    // In the hex view Find searches the bytes; the source panel never opens there.
    if (window_.view_->activeDocument().hexViewEnabled) {
        window_.hex().promptHexFind();
        return;
    }
    if (shouldSearchRenderedPreview()) {
        window_.view_->lastFindWasRendered = true;
        openRenderedFindWhenReady();
        return;
    }
    // Remembered so that Find Next can go on in the same place once neither the editor nor the
    // page has focus.
    window_.view_->lastFindWasRendered = false;
    openSourceFindPanel();
}

void FindController::handleFindNextShortcut()
{
    const QuorvaneDocumentState& tab = window_.view_->activeDocument();
    if (tab.hexViewEnabled) {
        window_.hex().findNextInHex();
        return;
    }
    if (tab.hideRaw && isPreviewCapable(window_.view_->effectiveMode())) {
        window_.view_->lastFindWasRendered = true;
        findNextRenderedWhenReady();
        return;
    }
    // A focused editor wins over an earlier find in the page, so this test must come before the
    // one on `lastFindWasRendered`.
    if (window_.editorSelection_.editor().isFocused()) {
        window_.view_->lastFindWasRendered = false;
        findNextSourceMatch();
        return;
    }
    if (shouldSearchRenderedPreview() || window_.view_->lastFindWasRendered) {
        window_.view_->lastFindWasRendered = true;
        findNextRenderedWhenReady();
        return;
    }
    window_.view_->lastFindWasRendered = false;
    findNextSourceMatch();
}


} // namespace Quorvane
