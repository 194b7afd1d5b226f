#pragma once

#include "Quorvane/Core/Commands/TransformOutcome.h"
#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QString>
#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ZephCore {
class TextTransform;
}

namespace Quorvane {

class WindowCommandContext;

// One entry of the transform picker.
struct TransformChoice {
    QString id;
    QString displayName;

    bool operator==(const TransformChoice&) const = default;
};

// The header's transform picker and the transforms applied to the active tab's text.
class TransformCommands final {
public:
    explicit TransformCommands(WindowCommandContext& window)
        : window_(window)
    {
    }
    TransformCommands(const TransformCommands&) = delete;
    TransformCommands& operator=(const TransformCommands&) = delete;

    // Texts up to this many UTF-16 units have their selected transform checked at every change.
    static constexpr qsizetype rankedAtEveryChangeLength = 256'000;
    // ... on the window's thread up to this many; a longer one on a worker, which the next change
    // overtakes.
    static constexpr qsizetype checkedAtOnceLength = 4096;

    void setSelectedTransformId(std::optional<QString> id);
    // A short text is transformed at once; a longer one, or one whose result grows large, on a
    // worker, while the tab's line says so. The result is placed only into the same text and
    // target: an edit meanwhile drops it, and says so; a result for a tab that was left waits
    // until that tab is shown again. The latest request drops any earlier one.
    void applyTransform();
    // The active tab came to the front, or its editor finished filling: a result that waited for
    // it goes in now, as one edit, if its text is still the one transformed.
    void placeResultThatWaited();
    // Off in the hex view: a transform there would rewrite the hidden text.
    bool canApplyTransform() const;
    void cycleTransformShortcut();
    void applyInvocationTransformIfNeeded();
    // The best candidate for the active tab's text becomes its selected transform. A long text
    // not ranked before is ranked on a worker: the tab keeps its selection until the answer comes,
    // and a later request, another tab, mode or text drops it.
    void preselectTransform();
    // After a change of the active tab's text: a selected transform that no longer applies gives
    // way to the best candidate (texts up to rankedAtEveryChangeLength).
    void recheckSelectedTransform();
    // Ranks the active tab's text on a worker, for a later pre-selection of the same text to
    // find: ranking a long text when its tab comes back would hold up the window.
    void rankAhead();
    // The same for a tab that took its text unseen, for when it is shown.
    void rankAhead(const QuorvaneDocumentState& tab);
    // The hashes kept of texts their tab no longer has go, and with them their shares of those
    // texts; the active tab's goes too when `editedInPlace` (it is about to be, and must not be
    // copied for a share held here).
    void dropTextHashes(bool editedInPlace = false);
    // The candidates for the active tab, best first. Ranking runs every transform's check over the
    // text, so the last ranking is kept until the text or the mode changes.
    std::vector<TransformChoice> transformChoices() const;
    // The picker's entry for one transform; none for an id the registry does not know.
    static std::optional<TransformChoice> transformChoice(const QString& id);

private:
    struct RankingCache {
        AppMode mode = AppMode::automatic;
        QString text;
        std::vector<TransformChoice> choices;
    };

    // A pre-selection made before, by the text's length and hash: a return to a tab ranks its
    // text again otherwise, and ranking reads the whole text with every transform's check. No
    // copy of the text is held, so an edit never has to copy it out of here.
    struct Preselection {
        AppMode mode = AppMode::automatic;
        qsizetype length = 0;
        std::size_t hash = 0;
        std::optional<QString> id;

        bool isFor(const Preselection& other) const
        {
            return mode == other.mode && length == other.length && hash == other.hash;
        }
    };
    // Enough for a window of many long tabs switched through in turn.
    static constexpr std::size_t preselectionsKept = 32;

    void remember(Preselection made);
    // The hash of a tab's text, kept with a share of it while the tab has that very text: a
    // pre-selection at every return to a long tab would read it whole.
    struct TextHash {
        QUuid tab;
        QString text;
        std::size_t hash = 0;
    };
    std::size_t textHash(const QuorvaneDocumentState& tab);
    // A hash made on a worker of `text`, kept if the tab still has that very text.
    void keepTextHash(const QUuid& tab, const QString& text, std::size_t hash);
    std::vector<TextHash> textHashes_;

    // The selection, or the whole text when nothing is selected.
    IndexRange transformTarget() const;
    // Any transform still on a worker will place nothing.
    void dropRunningTransform();
    void applyInBackground(
        std::shared_ptr<const ZephCore::TextTransform> transform, const QString& text, IndexRange target);
    // `outcome` for `target` into the active tab, or its failure into the error line.
    void placeTransformOutcome(IndexRange target, const TransformOutcome& outcome);

    WindowCommandContext& window_;
    mutable std::optional<RankingCache> rankingCache_;
    std::vector<Preselection> preselections_; // newest last
    // Count the pre-selections and checks asked for; only the latest of each is taken.
    std::int64_t preselectGeneration_ = 0;
    std::int64_t recheckGeneration_ = 0;
    // Counts the transforms applied; only the latest places its result.
    std::int64_t applyGeneration_ = 0;
    // The tab whose transform runs on a worker now.
    std::optional<QUuid> runningIn_;
    // A result that came for a tab that was not shown then.
    struct Waiting {
        QUuid tab;
        QString text;
        IndexRange target;
        TransformOutcome outcome;
    };
    std::optional<Waiting> waiting_;
};

} // namespace Quorvane
