#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Quorvane {

// The editor's visible list of edits, oldest first: the text and selection before and after each
// edit (or run of typing), its kind and a one-line summary. Texts are the exact editor text;
// offsets are UTF-16 code units. Only the newest text is held whole; each entry keeps the stretch
// its edit changed, and the stretch that changed between it and the next entry (a roll-back, a
// text replaced from outside), so 200 entries of a large file cost little more than the file.
class SourceEditHistory {
public:
    // `deletion` is the kind named "delete" (a keyword in C++).
    enum class EditKind { typing, deletion, paste, replace };

    // An edit announced by the editor and not yet applied.
    struct PendingEdit {
        QString beforeText;
        IndexRange beforeSelection;
        IndexRange affectedRange; // in beforeText
        QString replacement;

        bool operator==(const PendingEdit&) const = default;
    };

    struct EditHistoryEntry {
        QString beforeText;
        QString afterText;
        IndexRange beforeSelection;
        IndexRange afterSelection;
        IndexRange affectedRange; // of a typing run: that of its first keystroke
        QString replacement; // of a typing run: all its characters
        EditKind kind = EditKind::typing;
        QDateTime date; // of a typing run: of its last keystroke
        QString summary;

        bool operator==(const EditHistoryEntry&) const = default;
    };

    using Clock = std::function<QDateTime()>;

    static constexpr std::size_t maximumEntries = 200;
    // Past this many UTF-16 units held (256 MB), the oldest entries go too, so edits that each
    // change a whole large text cannot fill memory. The newest one stays.
    static constexpr qsizetype maximumHeldUnits = qsizetype { 128 } * 1024 * 1024;
    // Keystrokes closer together than this join one typing entry.
    static constexpr qint64 typingMergeMilliseconds = 4000;
    // What was inserted is kept up to this many units; undoing needs only its length.
    static constexpr qsizetype keptInsertedUnits = 4096;
    // A stretch of at least this many units, and of half the text before it or more, is that
    // whole text, shared rather than copied.
    static constexpr qsizetype sharedStretchUnits = 64 * 1024;

    explicit SourceEditHistory(
        Clock clock = &QDateTime::currentDateTime, qsizetype heldUnitsLimit = maximumHeldUnits);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The entry at `index` with its texts rebuilt from the newest one.
    EditHistoryEntry entry(std::size_t index) const;
    // Every entry with its texts, oldest first.
    std::vector<EditHistoryEntry> entries() const;
    // The dialog's line for the entry at `index`.
    QString itemTitle(std::size_t index) const;
    // UTF-16 units the history holds in its texts and stretches.
    qsizetype heldUnits() const;
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // Turns an applied edit into an entry, or extends the running typing entry. An edit that left
    // the text unchanged is not recorded.
    void record(const PendingEdit& edit, const QString& afterText, IndexRange afterSelection);
    // Appends a finished entry, dropping the oldest beyond the caps.
    void append(EditHistoryEntry entry);

    // The owner of `current` is about to edit it in place and record that edit with
    // recordInPlace(). When the newest text is `current` itself (or there is no entry), the history
    // lets go of its share, so that the edit copies nothing, and returns true; otherwise it keeps
    // its text and returns false: then record the edit with record().
    bool releaseNewest(const QString& current);
    // Records an edit made in place after releaseNewest() returned true: `removed` at `start` of
    // the text before gave way to `inserted`, making `afterText`. Records as record() would, with
    // no step that reads the whole text.
    void recordInPlace(qsizetype start, const QString& removed, const QString& inserted,
        IndexRange beforeSelection, IndexRange affectedRange, const QString& replacement,
        const QString& afterText, IndexRange afterSelection);

    // The stretch that differs between two texts, taken from `before` when `preferRemoved`.
    static QString changedText(const QString& before, const QString& after, bool preferRemoved);
    // Line feeds and tabs escaped, at most 42 user-perceived characters then "...", in double quotes.
    static QString quotedExcerpt(const QString& text);
    static QString summary(EditKind kind, const QString& text);
    // The dialog's line for an entry: its time, two spaces, its summary.
    static QString itemTitle(const EditHistoryEntry& entry);

private:
    // Where two texts differ: `removed` at `start` of the first gave way to `inserted`. Going
    // back needs only the length of what was inserted: its units are kept while they are few, for
    // typing to extend them.
    struct Stretch {
        qsizetype start = 0;
        QString removed;
        QString inserted;
        qsizetype insertedLength = 0;

        static Stretch of(qsizetype start, QString removed, const QString& inserted);
        // A stretch of most of a long text is the whole text before, shared rather than copied.
        static Stretch between(const QString& before, const QString& after);
        void undo(QString& text) const;
        qsizetype units() const { return removed.size() + inserted.size(); }
    };

    struct StoredEntry {
        // before -> after, applied in order: a typing run keeps one per place it typed at, so
        // keystrokes far apart do not hold the text between them.
        std::vector<Stretch> edits;
        std::optional<Stretch> gap; // after -> the next entry's before, when they differ
        IndexRange beforeSelection;
        IndexRange afterSelection;
        IndexRange affectedRange;
        QString replacement;
        EditKind kind = EditKind::typing;
        QDateTime date;
        QString summary;

        qsizetype units() const;
    };

    void appendStored(const QString& beforeText, const QString& afterText, StoredEntry entry);
    // Records `change`, which turned the newest text into `afterText`: into the running typing
    // entry when it continues it, else as a new entry.
    void recordStretch(Stretch change, const QString& replacement, IndexRange beforeSelection,
        IndexRange affectedRange, EditKind kind, const QString& shown, const QString& afterText,
        IndexRange afterSelection);
    void trim();
    // Walks back from the newest text to the entry at `first`, handing each entry's texts after
    // and before its edit to `take`, newest first.
    void walkBack(
        std::size_t first, const std::function<void(std::size_t, QString&, bool before)>& take) const;
    EditHistoryEntry withoutTexts(std::size_t index) const;

    Clock clock_;
    // Entries let go of that hold this much are freed on a worker.
    static constexpr qsizetype droppedOnWorkerUnits = qsizetype(1) << 20;
    qsizetype heldUnitsLimit_;
    std::vector<StoredEntry> entries_;
    QString newestText_; // the newest entry's text after
    // Set between releaseNewest() and the record of the edit: newestText_ is then the owner's
    // text before that edit.
    bool released_ = false;
};

} // namespace Quorvane
