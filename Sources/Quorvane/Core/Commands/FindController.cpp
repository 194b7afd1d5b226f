/*
 * Finds and replaces in the active tab's source text, and sends the find shortcuts to the hex
 * view, the rendered page or the source panel. A search does its first slice on the window thread,
 * and what is left goes on in worker slices. After each slice the new rows are added to the view,
 * and the rule saved in `choice_` decides which match becomes current. `search_` and `replace_`
 * name the job that counts: a worker's report for another job is dropped. Replace all runs the
 * same way, but changes the text once, when the whole result is ready.
 */
#include "Quorvane/Core/Commands/FindController.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Commands/HexCommands.h"
#include "Quorvane/Core/Commands/SourceFind.h"
#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Editor/SourceLineIndex.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <ctime>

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
    // The timer holds the state weakly and is bound to `context`, so when either is gone by the
    // next turn nothing is called.
    QTimer::singleShot(0, context, [weak = std::weak_ptr(state), operation] {
        if (const std::shared_ptr<RenderedFindState> later = weak.lock())
            if (RenderedPreviewPort* page = later->page())
                (page->*operation)();
    });
}

using Clock = std::chrono::steady_clock;

// The window thread's own time: a first slice the scheduler interrupts still does its share, so
// a small text is always searched at once.
std::chrono::nanoseconds threadTime()
{
    timespec now {};
    // CPU time of the calling thread, so a value compares only with others taken on the same
    // thread. The worker slices use `Clock` instead.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A worker's slice of a search ends this often, so the list and the count show how far it got.
constexpr std::chrono::milliseconds workerSlice { 200 };

// Unchanged: still the same buffer (the job holds a share of it, so any edit made a new one),
// or equal.
bool sameText(const QString& now, const QString& then)
{
    // The pointer and size test spares comparing a long text character by character when nobody
    // touched it. Text that was changed and then changed back passes through the second test.
    return (now.constData() == then.constData() && now.size() == then.size()) || now == then;
}

} // namespace

struct FindController::SearchJob {
    SearchJob(const QString& text, const SourceFindOptions& options, const SourceFind::Limits& limits)
        : search(text, options, limits)
    {
    }
    SourceFind::SourceSearch search;
    // Set by the window thread while a worker may be inside `run`, hence atomic. `done` is plain
    // because a slice writes it and it is read only once that slice has ended.
    std::atomic<bool> cancelled = false;
    bool done = false;
};

struct FindController::ReplaceJob {
    ReplaceJob(
        QUuid id, const QString& text, const SourceFindOptions& options, const SourceFind::Limits& limits)
        : tab(id)
        , replacing(text, options, limits)
    {
    }
    // The tab's id, not a pointer: the tab may close while the worker runs, and placeReplacement
    // looks it up again.
    QUuid tab;
    SourceFind::SourceReplaceAll replacing;
    std::atomic<bool> cancelled = false;
    bool done = false;
};

// The worker's function holds its own share of the job, so a slice still running keeps valid data
// and stops when it next asks whether it was cancelled.
FindController::~FindController()
{
    cancelSearch();
    cancelReplace();
}

// Applies to the jobs started afterwards; nothing is searched again here. With a `firstSlice` of 0
// the deadline has passed at the first check, so nearly all the work falls to the worker.
void FindController::setSearchLimits(const SourceFind::Limits& limits, std::chrono::milliseconds firstSlice)
{
    limits_ = limits;
    firstSlice_ = firstSlice;
}

// Both steps are needed: the flag ends a running slice early, and the reset makes continueSearch
// drop the report that still comes. The view is left alone, so callers clear `sourceFindSearching`
// themselves.
void FindController::cancelSearch()
{
    if (search_)
        search_->cancelled = true;
    search_.reset();
}

// Leaves `sourceFindReplacing` as it is: closing the panel clears it, and a new replace sets it
// again or ends in placeReplacement, which clears it.
void FindController::cancelReplace()
{
    if (replace_)
        replace_->cancelled = true;
    replace_.reset();
}

void FindController::openSourceFindPanel()
{
    if (window_.view().activeDocument().hexViewEnabled())
        return;
    window_.view().sourceFindPanelVisible = true;
    SourceFindOptions& options = window_.view().sourceFindOptions;
    // The selection becomes the query only when there is none yet, so a query typed earlier
    // survives reopening the panel.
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

// The query and its options stay in the view, so opening the panel again repeats the search with
// them.
void FindController::closeSourceFindPanel()
{
    WindowEdit edit = window_.beginViewEdit();
    cancelSearch();
    cancelReplace();
    choice_.reset();
    window_.view().sourceFindPanelVisible = false;
    // The rows' memory goes back now, not at the next search.
    std::vector<SourceFindMatch>().swap(window_.view().sourceFindMatches);
    window_.view().sourceFindCount = 0;
    window_.view().sourceFindSearching = false;
    window_.view().sourceFindReplacing = false;
    window_.view().currentSourceFindIndex = std::nullopt;
    window_.view().sourceFindFieldFocused = false;
    ++sourceFindGeneration_;
}

void FindController::setSourceFindQuery(QString query)
{
    window_.view().sourceFindOptions.query = std::move(query);
    // Cleared before the search, which would otherwise save the old row number as the one to keep.
    // The option setters leave it, so they try to stay on the same row.
    window_.view().currentSourceFindIndex = std::nullopt;
    runSourceFind(false, std::nullopt, false);
}

// Where the matches are doesn't depend on the replacement, so no search is needed; it is read when
// a replace starts.
void FindController::setSourceFindReplacement(QString replacement)
{
    window_.view().sourceFindOptions.replacement = std::move(replacement);
}

void FindController::setSourceFindRegex(bool regex)
{
    window_.view().sourceFindOptions.regex = regex;
    // The current row is kept by number: with row 4 current, a new list of 10 rows stays on row 4,
    // while one of 3 rows ends with no current match.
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

// Starts the search over. `preserveLocation` asks for the first match at or after that place;
// failing that, `selectFirst` takes row 0, else the former row number is kept if it still exists.
// `jumpToMatch` also selects the chosen match in the editor.
void FindController::runSourceFind(
    bool selectFirst, std::optional<qsizetype> preserveLocation, bool jumpToMatch)
{
    WindowEdit edit = window_.beginViewEdit();
    ContentView& view = window_.view();
    cancelSearch();
    // Counted up wherever rows are thrown away, and not when publish adds rows to the list.
    ++sourceFindGeneration_;
    view.sourceFindMatches.clear();
    view.sourceFindCount = 0;
    view.sourceFindSearching = false;
    if (view.sourceFindOptions.query.isEmpty()) {
        view.currentSourceFindIndex = std::nullopt;
        choice_.reset();
        return;
    }
    // Saved before the first publish, which already applies it, and while the view still holds the
    // former row number.
    choice_ = Choice { selectFirst, preserveLocation, jumpToMatch, view.currentSourceFindIndex };
    auto job = std::make_shared<SearchJob>(view.activeDocument().editor(), view.sourceFindOptions, limits_);
    search_ = job;
    // A pattern that compiles clears the line now; a search that ends later leaves alone what
    // was said meanwhile, unless it has something to say itself.
    if (job->search.clearsError())
        window_.setLastError(std::nullopt);
    // The first hits at once; a longer search goes on in the background.
    // A failure (out of memory, an error of the engine) ends the search as the worker's would,
    // never past the window's event loop.
    const std::chrono::nanoseconds deadline = threadTime() + firstSlice_;
    const BackgroundRunner::Failure failure = BackgroundRunner::failureOf(
        [&] { job->done = job->search.run([deadline] { return threadTime() >= deadline; }); });
    // Ends the job, so publish reports the failure and no worker slice follows.
    if (failure)
        job->done = true;
    publish(job, failure);
    if (!job->done)
        continueSearch(job);
}

// Runs one slice on a worker, then reports and starts the next from the report, so a job never has
// two slices running at once.
void FindController::continueSearch(const std::shared_ptr<SearchJob>& job)
{
    // Taken before the slice starts. Without it, every slice after the list filled would stop at
    // its first check, and the count would hardly move.
    const bool listWasFull = job->search.listFull();
    window_.runner().runReporting(
        [job, listWasFull] {
            const Clock::time_point deadline = Clock::now() + workerSlice;
            // A slice also ends when the list fills, so the list shows while the count goes on.
            job->done = job->search.run([&job, deadline, listWasFull] {
                return job->cancelled.load(std::memory_order_relaxed) || Clock::now() >= deadline
                    || (!listWasFull && job->search.listFull());
            });
        },
        &window_.lifetime(),
        [this, job](const BackgroundRunner::Failure& failure) {
            // The job was cancelled or replaced while its slice ran; its rows belong to an older
            // query or text.
            if (search_ != job)
                return;
            WindowEdit edit = window_.beginViewEdit();
            if (failure)
                job->done = true;
            publish(job, failure);
            if (!job->done)
                continueSearch(job);
        });
}

// Shows what the last slice found, and on the last one ends the job. The caller's share keeps the
// job alive after `search_` is reset.
void FindController::publish(const std::shared_ptr<SearchJob>& job, const std::optional<QString>& failure)
{
    ContentView& view = window_.view();
    std::vector<SourceFindMatch> rows = job->search.takeRows();
    // Rows found later are added to the list, which the panel extends without starting over.
    view.sourceFindMatches.insert(view.sourceFindMatches.end(), std::make_move_iterator(rows.begin()),
        std::make_move_iterator(rows.end()));
    view.sourceFindCount = job->search.counted();
    view.sourceFindSearching = !job->done;
    if (job->done) {
        search_.reset();
        if (job->search.failed() || failure) {
            // Rows from earlier slices may be on show already, so a failed search takes them back.
            ++sourceFindGeneration_;
            view.sourceFindMatches.clear();
            view.sourceFindCount = 0;
        }
        if (failure)
            window_.setLastError(failure);
        else if (job->search.error())
            window_.setLastError(job->search.error());
    }
    // Once the list is full no further rows come, so the choice is settled then even though the
    // count goes on.
    choose(job->done || job->search.listFull());
}

// Applies the saved rule to the rows so far. Unless `final`, a rule that finds no row waits for
// the next publish.
void FindController::choose(bool final)
{
    if (!choice_)
        return;
    ContentView& view = window_.view();
    const auto& matches = view.sourceFindMatches;
    const auto count = static_cast<int>(matches.size());
    const Choice choice = *choice_;
    std::optional<int> chosen;
    // Until the rows the rule needs are in, no match is current.
    bool waits = false;
    if (choice.preserveLocation) {
        // Takes the first row that qualifies. With place 120 and rows at 40, 90 and 150, row 2 is
        // chosen. With only 40 and 90 in, it waits; if these prove to be all, the next rule
        // decides.
        const auto found = std::find_if(matches.begin(), matches.end(),
            [&](const SourceFindMatch& match) { return match.range.location >= *choice.preserveLocation; });
        if (found != matches.end())
            chosen = static_cast<int>(found - matches.begin());
        else
            waits = !final;
    }
    if (!chosen && !waits) {
        if (choice.selectFirst && count > 0)
            chosen = 0;
        else if (!choice.selectFirst && choice.kept && *choice.kept >= 0 && *choice.kept < count)
            chosen = choice.kept;
        else
            waits = !final;
    }
    view.currentSourceFindIndex = chosen;
    if (waits)
        return;
    // Used up, so rows published later can't move the current match.
    choice_.reset();
    if (choice.jumpToMatch && chosen)
        window_.editorSelection().editor().setSelectionRange(
            matches[static_cast<std::size_t>(*chosen)].range);
}

void FindController::findNextSourceMatch()
{
    const auto count = static_cast<int>(window_.view().sourceFindMatches.size());
    if (count == 0) {
        openSourceFindPanel();
        return;
    }
    const std::optional<int> current = window_.view().currentSourceFindIndex;
    // No valid current row counts as -1, so the next is row 0. With 3 rows, row 2 wraps to (2 + 1)
    // % 3 = 0. Only listed rows take part, even while the count is higher.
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
    // An explicit pick overrides a rule still waiting; rows from a running search are added
    // without changing it.
    choice_.reset();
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
    // Worked out before the edit, since `text` refers to the tab's text as it stands now.
    const QString inserted = SourceFind::replacementText(*range, text, window_.view().sourceFindOptions);
    const IndexRange target = EditorSelection::clamped(*range, text.size());
    if (!window_.replaceEditorRange(target, inserted, IndexRange { target.location, inserted.size() }))
        return;
    // Past the inserted text, so a replacement that contains the query isn't matched again.
    // Replacing "ab" at 10 with "abab" goes on from 14.
    const qsizetype after = target.location + inserted.size();
    QTimer::singleShot(0, &window_.lifetime(), [this, after] { runSourceFind(false, after, true); });
}

void FindController::replaceAllSourceMatches()
{
    // The hex view shows bytes, not the text the list was found in.
    if (window_.view().sourceFindMatches.empty() || window_.view().activeDocument().hexViewEnabled()
        || window_.refusesEditWhileLoading())
        return;
    cancelReplace();
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    // The job gets the text and the options, not the rows; the list only tells whether there is
    // anything to replace.
    auto job
        = std::make_shared<ReplaceJob>(tab.id(), tab.editor(), window_.view().sourceFindOptions, limits_);
    replace_ = job;
    const std::chrono::nanoseconds deadline = threadTime() + firstSlice_;
    const BackgroundRunner::Failure failure = BackgroundRunner::failureOf(
        [&] { job->done = job->replacing.run([deadline] { return threadTime() >= deadline; }); });
    if (job->done || failure) {
        placeReplacement(job, failure);
        return;
    }
    {
        // Set only when a worker takes over; a replace that ends in its first slice never shows as
        // running.
        WindowEdit edit = window_.beginViewEdit();
        window_.view().sourceFindReplacing = true;
    }
    continueReplace(job);
}

void FindController::continueReplace(const std::shared_ptr<ReplaceJob>& job)
{
    window_.runner().runReporting(
        [job] {
            // No time limit as in a search slice: a half-done replacement has nothing to show, so
            // only cancelling cuts it short.
            job->done = job->replacing.run([&job] { return job->cancelled.load(std::memory_order_relaxed); });
        },
        &window_.lifetime(),
        [this, job](const BackgroundRunner::Failure& failure) {
            if (replace_ != job)
                return;
            if (!failure && !job->done) {
                continueReplace(job);
                return;
            }
            placeReplacement(job, failure);
        });
}

void FindController::placeReplacement(
    const std::shared_ptr<ReplaceJob>& job, const std::optional<QString>& failure)
{
    // Reset before the early returns below, so that none of them leaves a finished job behind.
    replace_.reset();
    WindowEdit edit = window_.beginViewEdit();
    window_.view().sourceFindReplacing = false;
    if (failure || job->replacing.error()) {
        window_.setLastError(failure ? failure : job->replacing.error());
        return;
    }
    const std::optional<SourceFind::SourceReplaceAll::Change> change = job->replacing.takeChange();
    if (!change)
        return;
    // The result belongs to the text it was made from: a text changed meanwhile keeps its edits.
    QuorvaneDocumentState* tab = window_.documentWithID(job->tab);
    // A closed tab isn't found, and its result is dropped without a word. A tab that is still
    // there but hidden, in the hex view, loading or edited keeps its text and gets the message.
    if (!tab || tab != &window_.view().activeDocument() || tab->hexViewEnabled() || tab->sourceFileLoading()
        || !sameText(tab->editor(), job->replacing.text())) {
        if (tab)
            window_.setLastError(*tab, SourceFind::textChangedMeanwhile.toString());
        return;
    }
    // One edit of the stretch from the first change to the last, which the editor's undo takes
    // back whole, with the edits before it still there; the change cycle marks the tab dirty.
    window_.replaceEditorRange(change->range, change->inserted, std::nullopt);
    QTimer::singleShot(0, &window_.lifetime(), [this] { runSourceFind(true, std::nullopt, true); });
}

void FindController::refreshSourceFindAfterEdit()
{
    if (window_.view().sourceFindPanelVisible && !window_.view().sourceFindOptions.query.isEmpty()) {
        // Read before the search clears the rows. The place is kept rather than the row number: if
        // an earlier match is overwritten by text of equal length, row 3 at 50 becomes row 2 but
        // is still found at 50.
        const std::optional<IndexRange> current = currentSourceFindRange();
        runSourceFind(false, current ? std::optional(current->location) : std::nullopt, false);
        return;
    }
    cancelSearch();
    choice_.reset();
    window_.view().sourceFindSearching = false;
    window_.view().sourceFindCount = 0;
    // Nothing to throw away means no new generation, so edits made without a search leave it
    // alone.
    if (!window_.view().sourceFindMatches.empty() || window_.view().currentSourceFindIndex) {
        window_.view().sourceFindMatches.clear();
        window_.view().currentSourceFindIndex = std::nullopt;
        ++sourceFindGeneration_;
    }
}

// With the raw pane hidden the page is the one place to search. With both in view the page must
// have the focus, and without an attached page the answer is no.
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
    // Remembered for Find Next, which falls back on it when neither the editor nor the page has
    // the focus.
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
    // The focused editor comes before the remembered choice, so clicking into the source after a
    // search in the page turns Find Next back to the source.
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
