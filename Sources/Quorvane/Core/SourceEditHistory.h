#pragma once

#include "Quorvane/Core/QuorvaneDocumentState.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Quorvane {

// The editor's visible list of edits, oldest first: the text and selection before and after each
// edit (or run of typing), its kind and a one-line summary. Texts are the exact editor text;
// offsets are UTF-16 code units.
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
        QString replacement;      // of a typing run: all its characters
        EditKind kind = EditKind::typing;
        QDateTime date;           // of a typing run: of its last keystroke
        QString summary;

        bool operator==(const EditHistoryEntry&) const = default;
    };

    using Clock = std::function<QDateTime()>;

    static constexpr std::size_t maximumEntries = 200;
    // Each entry keeps whole texts: past this many UTF-16 units held (256 MB), the oldest entries
    // go too, so a large file cannot fill memory with 200 copies of itself. The newest one stays.
    static constexpr qsizetype maximumHeldUnits = qsizetype{128} * 1024 * 1024;
    // Keystrokes closer together than this join one typing entry.
    static constexpr qint64 typingMergeMilliseconds = 4000;

    explicit SourceEditHistory(Clock clock = &QDateTime::currentDateTime, qsizetype heldUnitsLimit = maximumHeldUnits);

    const std::vector<EditHistoryEntry>& entries() const { return entries_; }
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // Turns an applied edit into an entry, or extends the running typing entry. An edit that left
    // the text unchanged is not recorded.
    void record(const PendingEdit& edit, const QString& afterText, IndexRange afterSelection);
    // Appends a finished entry, dropping the oldest beyond the caps.
    void append(EditHistoryEntry entry);

    // The stretch that differs between two texts, taken from `before` when `preferRemoved`.
    static QString changedText(const QString& before, const QString& after, bool preferRemoved);
    // Line feeds and tabs escaped, at most 42 user-perceived characters then "...", in double quotes.
    static QString quotedExcerpt(const QString& text);
    static QString summary(EditKind kind, const QString& text);
    // The dialog's line for an entry: its time, two spaces, its summary.
    static QString itemTitle(const EditHistoryEntry& entry);

private:
    Clock clock_;
    qsizetype heldUnitsLimit_;
    std::vector<EditHistoryEntry> entries_;
};

} // namespace Quorvane
