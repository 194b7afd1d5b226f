/*
 * Ranks, pre-selects and applies text transforms for the tab shown. Rankings are remembered by
 * mode, length and text hash, and for long texts they are made on a worker. Applying takes the
 * selection or the whole text and either finishes at once or runs on a worker, whose result is
 * placed, kept until its tab is shown again, or dropped when the text has changed. Generation
 * counters let a worker's ending, which runs after other commands may have come in, see that a
 * newer request replaced it.
 */
#include "Quorvane/Core/Commands/TransformCommands.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Base/SharedText.h"
#include "Quorvane/Core/Commands/TransformOutcome.h"
#include "Quorvane/Core/Commands/ZephRunner.h"
#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"

#include "ZephCore/TransformEngine/TextKindDetector.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <QHash>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// The mode's own kind wins; the text is examined for its kind only when the mode has none. The
// best match comes first, which is why the callers take the front as the pre-selection. The
// conversion copies the whole text, so the cost grows with its length.
std::vector<ZephCore::TransformPointer> candidates(const QString& editor, AppMode mode)
{
    const std::string text = editor.toStdString();
    const std::optional<ZephCore::TextKind> matching = matchingKind(mode);
    const ZephCore::TextKind kind = matching ? *matching : ZephCore::TextKindDetector::detect(text);
    return ZephCore::TransformRegistry::shared().ranked(text, kind);
}

std::vector<ZephCore::TransformPointer> candidates(const QuorvaneDocumentState& document)
{
    return candidates(document.editor(), document.mode());
}

} // namespace

// Asked before a transform starts and again before a worker's result is placed, since the tab can
// switch to hex view or start loading between the two.
bool TransformCommands::canApplyTransform() const
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    return !tab.hexViewEnabled() && !tab.sourceFileLoading() && !window_.isEditorFilling();
}

void TransformCommands::preselectTransform()
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    // Counted up even when the answer is already known, so that a ranking still running for an
    // earlier state of the tab cannot replace this selection when it ends.
    const std::int64_t generation = ++preselectGeneration_;
    // The hash stands in for the text, so remembering a ranking does not keep the text itself. The
    // id is left empty here because it is the answer, not part of the question.
    const Preselection key { tab.mode(), tab.editor().size(), textHash(tab), std::nullopt };
    const auto known = std::find_if(preselections_.begin(), preselections_.end(),
        [&](const Preselection& made) { return made.isFor(key); });
    if (known != preselections_.end()) {
        // The id is read before the rotation, which leaves another entry at this position.
        // Rotating moves the hit to the end, the place of the latest use: A, B, C with a hit on A
        // becomes B, C, A, and B is the next to be dropped.
        window_.reportTabChanges(tab, tab.setSelectedTransformId(known->id));
        std::rotate(known, known + 1, preselections_.end());
        return;
    }
    if (tab.editor().size() > rankedAtEveryChangeLength) {
        auto made = std::make_shared<Preselection>(key);
        auto ranked = std::make_shared<bool>(false);
        window_.runner().run(
            [made, ranked, text = tab.editor()] {
                const auto list = candidates(text, made->mode);
                if (!list.empty())
                    made->id = QString::fromStdString(list.front()->id());
                *ranked = true;
            },
            &window_.lifetime(),
            [this, made, ranked, generation, id = tab.id()] {
                if (!*ranked)
                    return;
                // Remembered before the checks below: the ranking holds for its own text and mode
                // even if the tab has moved on, and serves when that text comes back.
                remember(*made);
                QuorvaneDocumentState& shown = window_.view().activeDocument();
                // The text hash comes last, so a ranking already outdated by its generation or tab
                // costs no hashing.
                if (generation != preselectGeneration_ || shown.id() != id
                    || !made->isFor(
                        Preselection { shown.mode(), shown.editor().size(), textHash(shown), std::nullopt }))
                    return;
                WindowEdit edit = window_.beginEdit();
                window_.reportTabChanges(shown, shown.setSelectedTransformId(made->id));
            });
        return;
    }
    const auto list = candidates(tab);
    window_.reportTabChanges(tab,
        tab.setSelectedTransformId(list.empty()
                ? std::nullopt
                : std::optional<QString>(QString::fromStdString(list.front()->id()))));
    Preselection made = key;
    made.id = tab.selectedTransformId();
    remember(std::move(made));
}

// Replaces the selected transform only when it can no longer apply to the text; one that still
// applies stays, even if another would now rank higher. An id the registry does not know is left
// as it is.
void TransformCommands::recheckSelectedTransform()
{
    const std::int64_t generation = ++recheckGeneration_;
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    // A long text's selected transform is checked when it is applied or the picker opens, as its
    // ranking is.
    const std::optional<QString> id = tab.selectedTransformId();
    if (!id || tab.editor().size() > rankedAtEveryChangeLength)
        return;
    auto transform = ZephCore::TransformRegistry::shared().byId(id->toStdString());
    if (!transform)
        return;
    const auto unavailable = [](const ZephCore::TextTransform& checked, const QString& text) {
        return checked.canApply(text.toStdString()).verdict()
            == ZephCore::TransformApplicability::Case::unavailable;
    };
    // Three lengths, three ways: up to this limit the check runs here, above it on a worker, and
    // beyond the ranking limit tested earlier not at all.
    if (tab.editor().size() <= checkedAtOnceLength) {
        if (unavailable(*transform, tab.editor()))
            preselectTransform();
        return;
    }
    // The worker shares the text: the copy an in-place edit then makes is bounded by the length.
    auto gone = std::make_shared<bool>(false);
    window_.runner().run(
        [transform, gone, unavailable, text = tab.editor()] { *gone = unavailable(*transform, text); },
        &window_.lifetime(),
        [this, gone, generation, id, tabId = tab.id()] {
            // The verdict counts only if no later check was started and the same tab still has the
            // same transform selected; otherwise it would replace a choice it was not made for.
            const QuorvaneDocumentState& shown = window_.view().activeDocument();
            if (!*gone || generation != recheckGeneration_ || shown.id() != tabId
                || shown.selectedTransformId() != id)
                return;
            WindowEdit edit = window_.beginEdit();
            preselectTransform();
        });
}

void TransformCommands::remember(Preselection made)
{
    // An older entry for the same key goes first, so a key is held once and a repeat does not push
    // out another ranking. Entries are added one at a time, so testing for the exact limit is
    // enough, and the front is the one unused for longest.
    std::erase_if(preselections_, [&](const Preselection& known) { return known.isFor(made); });
    if (preselections_.size() == preselectionsKept)
        preselections_.erase(preselections_.begin());
    preselections_.push_back(std::move(made));
}

// Hashes a tab's text once per buffer. Outdated entries are dropped first, so finding the tab's id
// is enough to know that the hash belongs to its present text.
std::size_t TransformCommands::textHash(const QuorvaneDocumentState& tab)
{
    dropTextHashes();
    const auto known = std::find_if(textHashes_.begin(), textHashes_.end(),
        [&tab](const TextHash& hash) { return hash.tab == tab.id(); });
    if (known != textHashes_.end())
        return known->hash;
    // The entry holds a shared copy of the text. While it does, an edit to the tab's string must
    // detach into a new buffer, and that difference is what shows the hash to be outdated.
    return textHashes_.emplace_back(TextHash { tab.id(), tab.editor(), qHash(tab.editor()) }).hash;
}

// Takes over a hash made on a worker, but only while the tab still holds the very buffer that was
// hashed. The tab's former entry is replaced, so a tab has one at most.
void TransformCommands::keepTextHash(const QUuid& tab, const QString& text, std::size_t hash)
{
    const QuorvaneDocumentState* known = window_.view().documentWithID(tab);
    if (!known || !isSameBuffer(text, known->editor()))
        return;
    std::erase_if(textHashes_, [&tab](const TextHash& kept) { return kept.tab == tab; });
    textHashes_.push_back(TextHash { tab, text, hash });
}

// Drops hashes of closed tabs and of tabs whose text has another buffer. With `editedInPlace` the
// shown tab's entry goes even if the buffer is the same, which also gives up its share of the
// text.
void TransformCommands::dropTextHashes(bool editedInPlace)
{
    const std::vector<QuorvaneDocumentState>& tabs = window_.view().documents();
    const QUuid edited = editedInPlace ? window_.view().activeDocument().id() : QUuid();
    std::erase_if(textHashes_, [&tabs, &edited](const TextHash& known) {
        return known.tab == edited
            || std::none_of(tabs.begin(), tabs.end(), [&known](const QuorvaneDocumentState& tab) {
                   return tab.id() == known.tab && isSameBuffer(known.text, tab.editor());
               });
    });
}

void TransformCommands::rankAhead()
{
    rankAhead(window_.view().activeDocument());
}

// Ranks a tab's text before the pre-selection asks for it, and leaves the tab's selection alone.
// The result reaches the tab through `preselectTransform`, which then finds both the hash and the
// ranking ready.
void TransformCommands::rankAhead(const QuorvaneDocumentState& tab)
{
    auto made
        = std::make_shared<Preselection>(Preselection { tab.mode(), tab.editor().size(), 0, std::nullopt });
    auto ranked = std::make_shared<bool>(false);
    window_.runner().run(
        [made, ranked, text = tab.editor()] {
            try {
                // Must be the same hash that `textHash` makes, or the remembered key would not
                // match. It is made here because hashing a long text on the window's thread is
                // part of the cost being avoided.
                made->hash = qHash(text);
                const auto list = candidates(text, made->mode);
                if (!list.empty())
                    made->id = QString::fromStdString(list.front()->id());
                *ranked = true;
            } catch (const std::exception&) {
                // Out of memory: the pre-selection ranks the text itself when it comes to it.
            }
        },
        &window_.lifetime(),
        [this, made, ranked, id = tab.id(), text = tab.editor()] {
            if (!*ranked)
                return;
            keepTextHash(id, text, made->hash);
            remember(std::move(*made));
        });
}

// A choice made here is not remembered as a ranking, so a later pre-selection for the same text
// still brings the ranked transform.
void TransformCommands::setSelectedTransformId(std::optional<QString> id)
{
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.setSelectedTransformId(std::move(id)));
}

std::vector<TransformChoice> TransformCommands::transformChoices() const
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    // Only the latest ranking is cached, and it holds for the same mode and text, so asking again
    // for an unchanged tab does not rank again.
    if (rankingCache_ && rankingCache_->mode == tab.mode() && rankingCache_->text == tab.editor())
        return rankingCache_->choices;
    std::vector<TransformChoice> choices;
    for (const auto& transform : candidates(tab))
        choices.push_back(
            { QString::fromStdString(transform->id()), QString::fromStdString(transform->displayName()) });
    rankingCache_ = RankingCache { tab.mode(), tab.editor(), choices };
    return choices;
}

std::optional<TransformChoice> TransformCommands::transformChoice(const QString& id)
{
    const auto transform = ZephCore::TransformRegistry::shared().byId(id.toStdString());
    if (!transform)
        return std::nullopt;
    return TransformChoice { id, QString::fromStdString(transform->displayName()) };
}

void TransformCommands::applyTransform()
{
    // A key string is run through zeph, not transformed; the whole text, whatever is selected.
    if (window_.view().effectiveMode() == AppMode::zephkeys) {
        window_.zeph().runZephKeys(window_.view().activeDocument().editor());
        return;
    }
    if (window_.refusesEditWhileLoading() || !canApplyTransform())
        return;
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.selectedTransformId())
        return;
    const auto transform
        = ZephCore::TransformRegistry::shared().byId(tab.selectedTransformId()->toStdString());
    if (!transform)
        return;
    // Comes before the new run, which takes the generation counted up here; results still running
    // or waiting from an earlier request are given up.
    dropRunningTransform();
    const QString text = tab.editor();
    const IndexRange target = transformTarget();
    const QString input = text.mid(target.location, target.length);
    if (const std::optional<TransformOutcome> outcome = TransformOutcome::atOnce(*transform, input))
        placeTransformOutcome(target, *outcome);
    else
        applyInBackground(transform, text, target);
}

// A caret without a selection means the whole text: in a text of 200 characters, a selection of 5
// at 10 gives 10 and 5, a bare caret gives 0 and 200.
IndexRange TransformCommands::transformTarget() const
{
    const qsizetype length = window_.view().activeDocument().editor().size();
    const IndexRange selection = EditorSelection::clamped(window_.editorSelection().range(), length);
    return selection.length >= 1 ? selection : IndexRange { 0, length };
}

void TransformCommands::applyInBackground(
    std::shared_ptr<const ZephCore::TextTransform> transform, const QString& text, IndexRange target)
{
    const QUuid tabID = window_.view().activeDocument().id();
    const std::int64_t generation = applyGeneration_;
    runningIn_ = tabID;
    window_.setLastError(u"Running "_s + QString::fromStdString(transform->displayName()) + u"\u2026"_s);
    TransformOutcome::inBackground(window_.runner(), &window_.lifetime(), std::move(transform),
        text.mid(target.location, target.length),
        [this, generation, tabID, text, target](const TransformOutcome& outcome) {
            // A newer request has taken over, and said so in its own tab's line.
            if (generation != applyGeneration_)
                return;
            runningIn_.reset();
            QuorvaneDocumentState* tab = window_.documentWithID(tabID);
            if (!tab)
                return;
            // Placed only in the tab shown, where the editor makes it one undoable edit: a tab left
            // meanwhile takes it when it is shown again.
            if (window_.view().activeDocument().id() != tabID) {
                if (tab->editor() != text) {
                    window_.setLastError(*tab, u"Transform dropped: the text changed while it ran."_s);
                    return;
                }
                // The target is kept with the text it was measured in, since its position means
                // nothing in another text. The "Running" line is cleared because the work is over,
                // though the result is not yet placed.
                waiting_ = Waiting { tabID, text, target, outcome };
                window_.setLastError(*tab, std::nullopt);
                return;
            }
            // The target is compared too: a run on 5 selected characters is dropped if the
            // selection has since gone, as the target would now be the whole text.
            if (tab->editor() != text || transformTarget() != target || !canApplyTransform()) {
                window_.setLastError(u"Transform dropped: the text changed while it ran."_s);
                return;
            }
            placeTransformOutcome(target, outcome);
        });
}

void TransformCommands::placeResultThatWaited()
{
    // A result whose tab was closed holds a text no one will see again.
    if (waiting_ && !window_.documentWithID(waiting_->tab))
        waiting_.reset();
    // While the tab is hidden or cannot take a transform, the result stays waiting for a later
    // call.
    if (!waiting_ || window_.view().activeDocument().id() != waiting_->tab || !canApplyTransform())
        return;
    // Taken out before it is used, so a result is placed or dropped once and cannot come up again
    // at the next call.
    const Waiting result = std::move(*std::exchange(waiting_, std::nullopt));
    if (window_.view().activeDocument().editor() != result.text) {
        window_.setLastError(u"Transform dropped: the text changed while it ran."_s);
        return;
    }
    placeTransformOutcome(result.target, result.outcome);
}

void TransformCommands::dropRunningTransform()
{
    // The worker is not stopped; its ending sees the newer generation and returns without touching
    // a tab.
    ++applyGeneration_;
    waiting_.reset();
    const std::optional<QUuid> running = std::exchange(runningIn_, std::nullopt);
    // The tab shown gets a new line from the new request; another tab loses its "Running" line.
    if (QuorvaneDocumentState* tab = running ? window_.documentWithID(*running) : nullptr;
        tab && tab->id() != window_.view().activeDocument().id())
        window_.setLastError(*tab, std::nullopt);
}

void TransformCommands::placeTransformOutcome(IndexRange target, const TransformOutcome& outcome)
{
    if (outcome.failure) {
        window_.setLastError(u"Transform failed: "_s + *outcome.failure);
        return;
    }
    // The source view makes the change an ordinary edit, so its undo takes it back; the tab keeps
    // the exact text either way.
    WindowEdit edit = window_.beginEdit();
    const QString& result = outcome.text;
    // The last range covers the result, whose length may differ from the target's: 5 characters at
    // 10 replaced by 8 give 10 and 8.
    window_.replaceEditorRange(target, result, IndexRange { target.location, result.size() });
    window_.setLastError(std::nullopt);
}

void TransformCommands::cycleTransformShortcut()
{
    if (window_.view().effectiveMode() == AppMode::zephkeys)
        return;
    const auto list = candidates(window_.view().activeDocument());
    if (list.empty()) {
        setSelectedTransformId(std::nullopt);
        return;
    }
    // Without a selection, or with one that is not among the candidates, the cycle starts at the
    // first. Otherwise it takes the next and wraps round: with 4 candidates, index 3 leads to (3 +
    // 1) % 4 = 0.
    std::size_t next = 0;
    if (const std::optional<QString> selected = window_.view().activeDocument().selectedTransformId()) {
        const auto found = std::find_if(list.begin(), list.end(),
            [&](const auto& t) { return QString::fromStdString(t->id()) == *selected; });
        if (found != list.end())
            next = (static_cast<std::size_t>(found - list.begin()) + 1) % list.size();
    }
    setSelectedTransformId(QString::fromStdString(list[next]->id()));
}

void TransformCommands::applyInvocationTransformIfNeeded()
{
    if (window_.view().hasAppliedInvocationTransform || !window_.view().initialPayload.launchedViaCLI)
        return;
    const std::optional<QString>& preferred = window_.view().initialPayload.preferredTransform;
    if (!preferred || preferred->isEmpty())
        return;
    // Put off before the flag below is set, so the call after the fill still finds the transform
    // to be applied.
    if (window_.isEditorFilling()) {
        window_.applyInvocationTransformAfterFill();
        return;
    }
    {
        // The block ends this edit before `applyTransform` begins its own. The flag is set before
        // the run, so a second call does nothing, even if the transform fails or its id is
        // unknown.
        WindowEdit edit = window_.beginEdit();
        window_.view().hasAppliedInvocationTransform = true;
        QuorvaneDocumentState& tab = window_.view().activeDocument();
        window_.reportTabChanges(tab, tab.setSelectedTransformId(*preferred));
    }
    // A key string typed at launch would land in whichever application has the focus when the
    // window did not get it: zephkeys runs only start from the user's own Run Keys.
    if (window_.view().effectiveMode() != AppMode::zephkeys)
        applyTransform();
}

} // namespace Quorvane
