#include "Quorvane/Core/Commands/FindController.h"

#include "Quorvane/Core/Commands/HexCommands.h"
#include "Quorvane/Core/Commands/SourceFind.h"
#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Editor/SourceLineIndex.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

bool searchesRenderedPage(AppMode mode)
{
    return mode == AppMode::markdown || mode == AppMode::html || mode == AppMode::mermaid
        || mode == AppMode::svg;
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
    QTimer::singleShot(0, context, [weak = std::weak_ptr(state), operation] {
        if (const std::shared_ptr<RenderedFindState> later = weak.lock())
            if (RenderedPreviewPort* page = later->page())
                (page->*operation)();
    });
}

} // namespace

void FindController::openSourceFindPanel()
{
    if (window_.view().activeDocument().hexViewEnabled())
        return;
    window_.view().sourceFindPanelVisible = true;
    SourceFindOptions& options = window_.view().sourceFindOptions;
    if (options.query.isEmpty() && window_.editorSelection().range().length >= 1)
        options.query
            = selectedText(window_.view().activeDocument().editor(), window_.editorSelection().range())
                  .value_or(QString());
    runSourceFind(false, std::nullopt, false);
    QTimer::singleShot(0, &window_.lifetime(), [this] {
        window_.view().sourceFindFieldFocused = true;
        window_.requestSourceFindFocus();
    });
}

void FindController::closeSourceFindPanel()
{
    WindowEdit edit = window_.beginViewEdit();
    window_.view().sourceFindPanelVisible = false;
    window_.view().sourceFindMatches.clear();
    window_.view().currentSourceFindIndex = std::nullopt;
    window_.view().sourceFindFieldFocused = false;
    ++sourceFindGeneration_;
}

void FindController::setSourceFindQuery(QString query)
{
    window_.view().sourceFindOptions.query = std::move(query);
    window_.view().currentSourceFindIndex = std::nullopt;
    runSourceFind(false, std::nullopt, false);
}

void FindController::setSourceFindReplacement(QString replacement)
{
    window_.view().sourceFindOptions.replacement = std::move(replacement);
}

void FindController::setSourceFindRegex(bool regex)
{
    window_.view().sourceFindOptions.regex = regex;
    runSourceFind(false, std::nullopt, false);
}

void FindController::setSourceFindCaseSensitive(bool caseSensitive)
{
    window_.view().sourceFindOptions.caseSensitive = caseSensitive;
    runSourceFind(false, std::nullopt, false);
}

void FindController::setSourceFindWholeWord(bool wholeWord)
{
    window_.view().sourceFindOptions.wholeWord = wholeWord;
    runSourceFind(false, std::nullopt, false);
}

void FindController::runSourceFind(
    bool selectFirst, std::optional<qsizetype> preserveLocation, bool jumpToMatch)
{
    WindowEdit edit = window_.beginViewEdit();
    ContentView& view = window_.view();
    QuorvaneDocumentState& tab = view.activeDocument();
    ++sourceFindGeneration_;
    std::optional<int>& current = view.currentSourceFindIndex;
    if (view.sourceFindOptions.query.isEmpty()) {
        view.sourceFindMatches.clear();
        current = std::nullopt;
        return;
    }
    const SourceFind::Search search = SourceFind::sourceMatches(tab.editor(), view.sourceFindOptions);
    view.sourceFindMatches = SourceFind::sourceFindMatches(tab.editor(), search.ranges);
    // The search's word on the error line (a message, cleared, or left alone) goes out with the matches.
    const auto showMatches = [&] {
        if (search.error || search.clearsError)
            window_.setLastError(search.error);
    };
    const auto& matches = view.sourceFindMatches;
    if (matches.empty()) {
        current = std::nullopt;
        showMatches();
        return;
    }
    const auto count = static_cast<int>(matches.size());
    std::optional<int> chosen;
    if (preserveLocation) {
        const auto found = std::find_if(matches.begin(), matches.end(),
            [&](const SourceFindMatch& match) { return match.range.location >= *preserveLocation; });
        if (found != matches.end())
            chosen = static_cast<int>(found - matches.begin());
    }
    if (!chosen && selectFirst)
        chosen = 0;
    if (!chosen && current && *current >= 0 && *current < count)
        chosen = current;
    current = chosen;
    if (jumpToMatch && current)
        window_.editorSelection().editor().setSelectionRange(
            matches[static_cast<std::size_t>(*current)].range);
    showMatches();
}

void FindController::findNextSourceMatch()
{
    const auto count = static_cast<int>(window_.view().sourceFindMatches.size());
    if (count == 0) {
        openSourceFindPanel();
        return;
    }
    const std::optional<int> current = window_.view().currentSourceFindIndex;
    const int from = current && *current >= 0 && *current < count ? *current : -1;
    selectSourceFindMatch((from + 1) % count);
}

std::optional<IndexRange> FindController::currentSourceFindRange() const
{
    const std::optional<int> current = window_.view().currentSourceFindIndex;
    if (!current || *current < 0 || *current >= static_cast<int>(window_.view().sourceFindMatches.size()))
        return std::nullopt;
    return window_.view().sourceFindMatches[static_cast<std::size_t>(*current)].range;
}

void FindController::selectSourceFindMatch(int index)
{
    if (index < 0 || index >= static_cast<int>(window_.view().sourceFindMatches.size()))
        return;
    WindowEdit edit = window_.beginViewEdit();
    window_.view().currentSourceFindIndex = index;
    const IndexRange range = window_.view().sourceFindMatches[static_cast<std::size_t>(index)].range;
    window_.editorSelection().editor().setSelectionRange(range);
}

void FindController::replaceCurrentSourceMatch()
{
    const std::optional<IndexRange> range = currentSourceFindRange();
    if (!range || !window_.editorSelection().hasEditor() || window_.refusesEditWhileLoading())
        return;
    const QString& text = window_.view().activeDocument().editor();
    const QString inserted = SourceFind::replacementText(*range, text, window_.view().sourceFindOptions);
    const IndexRange target = EditorSelection::clamped(*range, text.size());
    if (!window_.replaceEditorRange(target, inserted, IndexRange { target.location, inserted.size() }))
        return;
    const qsizetype after = target.location + inserted.size();
    QTimer::singleShot(0, &window_.lifetime(), [this, after] { runSourceFind(false, after, true); });
}

void FindController::replaceAllSourceMatches()
{
    // The hex view shows bytes, not the text the list was found in.
    if (window_.view().sourceFindMatches.empty() || window_.view().activeDocument().hexViewEnabled()
        || window_.refusesEditWhileLoading())
        return;
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    std::vector<IndexRange> listed;
    listed.reserve(window_.view().sourceFindMatches.size());
    for (const SourceFindMatch& match : window_.view().sourceFindMatches)
        listed.push_back(match.range);
    const SourceFind::Replaced replaced
        = SourceFind::replacingAll(tab.editor(), listed, window_.view().sourceFindOptions);
    if (!replaced.text) {
        window_.setLastError(replaced.error);
        return;
    }
    // One edit of the stretch from the first change to the last, which the editor's undo takes
    // back whole, with the edits before it still there; the change cycle marks the tab dirty.
    window_.replaceEditorText(*replaced.text, std::nullopt);
    QTimer::singleShot(0, &window_.lifetime(), [this] { runSourceFind(true, std::nullopt, true); });
}

void FindController::refreshSourceFindAfterEdit()
{
    if (window_.view().sourceFindPanelVisible && !window_.view().sourceFindOptions.query.isEmpty()) {
        const std::optional<IndexRange> current = currentSourceFindRange();
        runSourceFind(false, current ? std::optional(current->location) : std::nullopt, false);
        return;
    }
    if (!window_.view().sourceFindMatches.empty() || window_.view().currentSourceFindIndex) {
        window_.view().sourceFindMatches.clear();
        window_.view().currentSourceFindIndex = std::nullopt;
        ++sourceFindGeneration_;
    }
}

bool FindController::shouldSearchRenderedPreview() const
{
    if (!searchesRenderedPage(window_.view().effectiveMode()))
        return false;
    if (window_.view().activeDocument().hideRaw())
        return true;
    if (window_.editorSelection().editor().isFocused())
        return false;
    const RenderedPreviewPort* page = window_.view().renderedFindState->page();
    return page && page->isFocused();
}

void FindController::openRenderedFindWhenReady()
{
    callWhenReady(&window_.lifetime(), window_.view().renderedFindState, &RenderedPreviewPort::openFind);
}

void FindController::findNextRenderedWhenReady()
{
    callWhenReady(&window_.lifetime(), window_.view().renderedFindState, &RenderedPreviewPort::findNext);
}

void FindController::handleFindShortcut()
{
    // In the hex view Find searches the bytes; the source panel never opens there.
    if (window_.view().activeDocument().hexViewEnabled()) {
        window_.hex().promptHexFind();
        return;
    }
    if (shouldSearchRenderedPreview()) {
        window_.view().lastFindWasRendered = true;
        openRenderedFindWhenReady();
        return;
    }
    window_.view().lastFindWasRendered = false;
    openSourceFindPanel();
}

void FindController::handleFindNextShortcut()
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (tab.hexViewEnabled()) {
        window_.hex().findNextInHex();
        return;
    }
    if (tab.hideRaw() && isPreviewCapable(window_.view().effectiveMode())) {
        window_.view().lastFindWasRendered = true;
        findNextRenderedWhenReady();
        return;
    }
    if (window_.editorSelection().editor().isFocused()) {
        window_.view().lastFindWasRendered = false;
        findNextSourceMatch();
        return;
    }
    if (shouldSearchRenderedPreview() || window_.view().lastFindWasRendered) {
        window_.view().lastFindWasRendered = true;
        findNextRenderedWhenReady();
        return;
    }
    window_.view().lastFindWasRendered = false;
    findNextSourceMatch();
}

} // namespace Quorvane
