/*
 * Runs find for a document window over the source text, the rendered page or the hex view. A
 * change to the query or to a search flag goes through runSourceFind, which rebuilds the match
 * list kept in the view and settles the current index; selecting a match then moves the editor's
 * selection. The shortcut handlers choose where to search from the hex flag, the hidden raw text,
 * keyboard focus and the kind of find used last. Match ranges are positions in the text as it was
 * when searched, so an edit calls for a new search or an empty list.
 */
#include "Quorvane/Core/Window/DocumentWindowController.h"

#include "Quorvane/Core/Editor/SourceFind.h"
#include "Quorvane/Core/Editor/SourceLineIndex.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// In modes outside this list shouldSearchRenderedPreview answers false, so the Find shortcut opens
// the source panel.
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
    // The weak pointer lets the state go away before the timer fires, and Qt drops the call if
    // context is destroyed first.
    QTimer::singleShot(0, context, [weak = std::weak_ptr(state), operation] {
        if (const std::shared_ptr<RenderedFindState> later = weak.lock())
            if (RenderedPreviewPort* page = later->page())
                (page->*operation)();
    });
}

} // namespace

void DocumentWindowController::openSourceFindPanel()
{
    if (view_->activeDocument().hexViewEnabled)
        return;
    view_->sourceFindPanelVisible = true;
    SourceFindOptions& options = view_->sourceFindOptions;
    // The selection fills the query only when the query is empty, so earlier search words survive
    // reopening the panel with something else selected.
    if (options.query.isEmpty() && editorSelection_.range().length >= 1)
        options.query = selectedText(view_->activeDocument().editor, editorSelection_.range()).value_or(QString());
    runSourceFind(false, std::nullopt, false);
    // Focus is asked for on the next turn, after runSourceFind has announced the visible panel
    // through stateChanged.
    QTimer::singleShot(0, this, [this] {
        view_->sourceFindFieldFocused = true;
        emit sourceFindFocusRequested();
    });
}

void DocumentWindowController::closeSourceFindPanel()
{
    view_->sourceFindPanelVisible = false;
    view_->sourceFindMatches.clear();
    view_->currentSourceFindIndex = std::nullopt;
    view_->sourceFindFieldFocused = false;
    // The counter moves together with the match list: here, on each run, and when an edit drops
    // the matches.
    ++sourceFindGeneration_;
    emit stateChanged();
}

void DocumentWindowController::setSourceFindQuery(QString query)
{
    view_->sourceFindOptions.query = std::move(query);
    // Without this reset runSourceFind would carry the old index over to the new query's matches
    // whenever it still fits the list.
    view_->currentSourceFindIndex = std::nullopt;
    runSourceFind(false, std::nullopt, false);
}

void DocumentWindowController::setSourceFindReplacement(QString replacement)
{
    // No search runs here, because the replacement is read when a replace is carried out.
    view_->sourceFindOptions.replacement = std::move(replacement);
}

void DocumentWindowController::setSourceFindRegex(bool regex)
{
    // Unlike a new query, a changed flag keeps the current index while it fits the new list, so
    // index 3 stays index 3 even if it now names another range.
    view_->sourceFindOptions.regex = regex;
    runSourceFind(false, std::nullopt, false);
}

void DocumentWindowController::setSourceFindCaseSensitive(bool caseSensitive)
{
    view_->sourceFindOptions.caseSensitive = caseSensitive;
    runSourceFind(false, std::nullopt, false);
}

void DocumentWindowController::setSourceFindWholeWord(bool wholeWord)
{
    view_->sourceFindOptions.wholeWord = wholeWord;
    runSourceFind(false, std::nullopt, false);
}

// Rebuilds the matches and picks the current one by falling through three rules: the first match
// at or after preserveLocation, then index 0 if selectFirst is set, then the previous index if it
// is still in range. With matches at 4, 10 and 20, a preserveLocation of 11 gives index 2, while
// 25 finds nothing and leaves the choice to the later rules.
void DocumentWindowController::runSourceFind(bool selectFirst, std::optional<qsizetype> preserveLocation,
                                             bool jumpToMatch)
{
    ContentView& view = *view_;
    QuorvaneDocumentState& tab = view.activeDocument();
    ++sourceFindGeneration_;
    std::optional<int>& current = view.currentSourceFindIndex;
    if (view.sourceFindOptions.query.isEmpty()) {
        view.sourceFindMatches.clear();
        current = std::nullopt;
        emit stateChanged();
        return;
    }
    const SourceFind::Search search = SourceFind::sourceMatches(tab.editor, view.sourceFindOptions);
    // A search that neither fails nor asks for clearing leaves the tab's present error as it was.
    if (search.error)
        tab.lastError = *search.error;
    else if (search.clearsError)
        tab.lastError = std::nullopt;
    view.sourceFindMatches = SourceFind::sourceFindMatches(tab.editor, search.ranges);
    const auto& matches = view.sourceFindMatches;
    if (matches.empty()) {
        current = std::nullopt;
        emit stateChanged();
        return;
    }
    const auto count = static_cast<int>(matches.size());
    std::optional<int> chosen;
    if (preserveLocation) {
        // Taking the first hit gives the nearest following match only while the list is in text
        // order.
        const auto found = std::find_if(matches.begin(), matches.end(), [&](const SourceFindMatch& match) {
            return match.range.location >= *preserveLocation;
        });
        if (found != matches.end())
            chosen = static_cast<int>(found - matches.begin());
    }
    if (!chosen && selectFirst)
        chosen = 0;
    if (!chosen && current && *current >= 0 && *current < count)
        chosen = current;
    current = chosen;
    // selectSourceFindMatch emits stateChanged itself, so either branch announces the run once.
    if (jumpToMatch && current)
        selectSourceFindMatch(*current);
    else
        emit stateChanged();
}

void DocumentWindowController::findNextSourceMatch()
{
    const auto count = static_cast<int>(view_->sourceFindMatches.size());
    if (count == 0) {
        openSourceFindPanel();
        return;
    }
    const std::optional<int> current = view_->currentSourceFindIndex;
    // A missing or outdated index becomes -1, so the step below lands on match 0. With 3 matches,
    // index 2 gives 3 % 3 = 0 and wraps to the start.
    const int from = current && *current >= 0 && *current < count ? *current : -1;
    selectSourceFindMatch((from + 1) % count);
}

std::optional<IndexRange> DocumentWindowController::currentSourceFindRange() const
{
    const std::optional<int> current = view_->currentSourceFindIndex;
    // The index is checked against the list, so an outdated one reads as no current match.
    if (!current || *current < 0 || *current >= static_cast<int>(view_->sourceFindMatches.size()))
        return std::nullopt;
    return view_->sourceFindMatches[static_cast<std::size_t>(*current)].range;
}

void DocumentWindowController::selectSourceFindMatch(int index)
{
    if (index < 0 || index >= static_cast<int>(view_->sourceFindMatches.size()))
        return;
    view_->currentSourceFindIndex = index;
    const IndexRange range = view_->sourceFindMatches[static_cast<std::size_t>(index)].range;
    editorSelection_.editor().setSelectionRange(range);
    emit stateChanged();
}

void DocumentWindowController::replaceCurrentSourceMatch()
{
    const std::optional<IndexRange> range = currentSourceFindRange();
    if (!range || !editorSelection_.hasEditor())
        return;
    // A copy from before the edit: the replacement and the rebuilt text are both worked out from
    // it, whatever the editor call does to the tab meanwhile.
    const QString text = view_->activeDocument().editor;
    const QString inserted = SourceFind::replacementText(*range, text, view_->sourceFindOptions);
    // The match may date from a longer text, so its range is fitted to the present length.
    const IndexRange target = EditorSelection::clamped(*range, text.size());
    editorSelection_.editor().replaceCharacters(target, inserted, IndexRange{target.location, inserted.size()});
    // The editor reports its edit through the change cycle; make sure the tab holds it either way.
    QString changed = text;
    changed.replace(target.location, target.length, inserted);
    setEditorText(changed);
    // Searching resumes behind the inserted text, so a replacement that contains the query is not
    // matched again at once. Putting 5 characters in place of a match at 10 gives 15.
    const qsizetype after = target.location + inserted.size();
    QTimer::singleShot(0, this, [this, after] { runSourceFind(false, after, true); });
}

void DocumentWindowController::replaceAllSourceMatches()
{
    if (view_->sourceFindMatches.empty())
        return;
    QuorvaneDocumentState& tab = view_->activeDocument();
    std::vector<IndexRange> listed;
    listed.reserve(view_->sourceFindMatches.size());
    for (const SourceFindMatch& match : view_->sourceFindMatches)
        listed.push_back(match.range);
    const SourceFind::Replaced replaced = SourceFind::replacingAll(tab.editor, listed, view_->sourceFindOptions);
    // Without a result text the error is shown and the document stays untouched.
    if (!replaced.text) {
        setLastError(replaced.error);
        return;
    }
    // One assignment of the whole text: the editor reloads it once.
    tab.editor = *replaced.text;
    tab.isDirty = true;
    emit editorTextReplaced();
    runChangeCycle();
    // The remaining matches are searched on the next turn, and the first of them, if there is one,
    // is selected.
    QTimer::singleShot(0, this, [this] { runSourceFind(true, std::nullopt, true); });
}

void DocumentWindowController::refreshSourceFindAfterEdit()
{
    if (view_->sourceFindPanelVisible && !view_->sourceFindOptions.query.isEmpty()) {
        // The old start of the current match is read before the list is rebuilt. If 5 characters
        // are typed ahead of a match at 40, it moves to 45 and is found again as the first one at
        // or after 40.
        const std::optional<IndexRange> current = currentSourceFindRange();
        runSourceFind(false, current ? std::optional(current->location) : std::nullopt, false);
        return;
    }
    // With the panel closed or the query empty there is no new search, so ranges that belong to
    // the old text are dropped.
    if (!view_->sourceFindMatches.empty() || view_->currentSourceFindIndex) {
        view_->sourceFindMatches.clear();
        view_->currentSourceFindIndex = std::nullopt;
        ++sourceFindGeneration_;
    }
}

bool DocumentWindowController::shouldSearchRenderedPreview() const
{
    if (!searchesRenderedPage(view_->effectiveMode()))
        return false;
    if (view_->activeDocument().hideRaw)
        return true;
    // With both panes showing, a focused editor rules out the page, and the page must itself have
    // focus to be searched.
    if (editorSelection_.editor().isFocused())
        return false;
    const RenderedPreviewPort* page = view_->renderedFindState->page();
    return page && page->isFocused();
}

void DocumentWindowController::openRenderedFindWhenReady()
{
    callWhenReady(this, view_->renderedFindState, &RenderedPreviewPort::openFind);
}

void DocumentWindowController::findNextRenderedWhenReady()
{
    callWhenReady(this, view_->renderedFindState, &RenderedPreviewPort::findNext);
}

void DocumentWindowController::handleFindShortcut()
{
    // In the hex view Find searches the bytes; the source panel never opens there.
    if (view_->activeDocument().hexViewEnabled) {
        promptHexFind();
        return;
    }
    if (shouldSearchRenderedPreview()) {
        view_->lastFindWasRendered = true;
        openRenderedFindWhenReady();
        return;
    }
    view_->lastFindWasRendered = false;
    openSourceFindPanel();
}

void DocumentWindowController::handleFindNextShortcut()
{
    const QuorvaneDocumentState& tab = view_->activeDocument();
    if (tab.hexViewEnabled) {
        findNextInHex();
        return;
    }
    // With the raw text hidden, focus is not consulted.
    if (tab.hideRaw && isPreviewCapable(view_->effectiveMode())) {
        view_->lastFindWasRendered = true;
        findNextRenderedWhenReady();
        return;
    }
    if (editorSelection_.editor().isFocused()) {
        view_->lastFindWasRendered = false;
        findNextSourceMatch();
        return;
    }
    // When neither pane has focus, the kind of find used last is repeated.
    if (shouldSearchRenderedPreview() || view_->lastFindWasRendered) {
        view_->lastFindWasRendered = true;
        findNextRenderedWhenReady();
        return;
    }
    view_->lastFindWasRendered = false;
    findNextSourceMatch();
}

} // namespace Quorvane
