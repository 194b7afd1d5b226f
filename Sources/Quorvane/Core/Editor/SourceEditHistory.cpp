/*
 * Keeps a list of edits in which older texts exist as reverse steps: each stored stretch can turn
 * the text after a change back into the text before it. New edits arrive through record(),
 * append() or the pair releaseNewest() and recordInPlace(), and end up in recordStretch(), which
 * may extend a typing run, or in appendStored(), which adds a new entry. All of these rely on
 * newestText_ matching the last entry's text after, since walkBack() starts there and undoes
 * stretches towards the oldest entry. A new entry is followed by trim(), which cuts from the old
 * end.
 */
#include "Quorvane/Core/Editor/SourceEditHistory.h"

#include "Platform/Unicode.h"
#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Document/TextDifference.h"
#include "Quorvane/Core/Editor/LineBreaks.h"

#include <QLocale>
#include <QThreadPool>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

constexpr std::int64_t excerptLength = 42;

// One user-perceived character that does not break the line.
bool isTypedCharacter(const QString& text)
{
    // A cluster of more units than this is no key's.
    if (text.size() > 64)
        return false;
    const std::string utf8 = text.toStdString();
    if (Platform::graphemeCount(utf8) != 1)
        return false;
    std::size_t index = 0;
    // A carriage return with its line feed forms a single cluster, so the count above would accept
    // it; the scalars are checked one by one to turn line breaks away.
    while (index < utf8.size()) {
        if (LineBreaks::isNewline(Platform::nextScalar(utf8, index)))
            return false;
    }
    return true;
}

} // namespace

SourceEditHistory::SourceEditHistory(Clock clock, qsizetype heldUnitsLimit)
    : clock_(std::move(clock))
    , heldUnitsLimit_(heldUnitsLimit)
{
}

namespace {

bool sameText(const QString& a, const QString& b)
{
    // Strings that share one buffer are settled without reading a character, which keeps the usual
    // case cheap for large texts.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

SourceEditHistory::Stretch SourceEditHistory::Stretch::of(
    qsizetype start, QString removed, const QString& inserted)
{
    // An insertion over the limit is stored as an empty string with its true length.
    // recordStretch() compares the two sizes to tell whether the stretch can still be extended.
    return { start, std::move(removed), inserted.size() <= keptInsertedUnits ? inserted : QString(),
        inserted.size() };
}

SourceEditHistory::Stretch SourceEditHistory::Stretch::between(const QString& before, const QString& after)
{
    // For "abcd" becoming "abXYd" the prefix is 2 and the suffix 1, so "c" was removed and "XY"
    // inserted: the result is start 2, removed "c", insertedLength 2.
    const auto [prefix, suffix] = CommonEnds::of(before, after);
    const qsizetype removed = before.size() - prefix - suffix;
    const qsizetype inserted = after.size() - prefix - suffix;
    // Copying most of a long text costs the window a moment, and saves little memory.
    if (removed >= sharedStretchUnits && 2 * removed >= before.size())
        return { 0, before, {}, after.size() };
    return { prefix, before.mid(prefix, removed),
        inserted <= keptInsertedUnits ? after.mid(prefix, inserted) : QString(), inserted };
}

void SourceEditHistory::Stretch::undo(QString& text) const
{
    // The text must be exactly what this change produced, or the offsets point elsewhere. A
    // stretch holding the whole text before has start 0 and the full length after, so everything
    // is replaced.
    text.replace(start, insertedLength, removed);
}

qsizetype SourceEditHistory::StoredEntry::units() const
{
    // Strings are counted in full even where their buffer is shared with another holder, so the
    // sum can exceed the memory really used.
    qsizetype units = (gap ? gap->units() : 0) + replacement.size() + summary.size();
    for (const Stretch& edit : edits)
        units += edit.units();
    return units;
}

void SourceEditHistory::record(const PendingEdit& edit, const QString& afterText, IndexRange afterSelection)
{
    // After a release newestText_ is empty. Taking the text before the edit restores it, so the
    // comparison further down does not see a false gap.
    if (released_) {
        newestText_ = edit.beforeText;
        released_ = false;
    }
    if (sameText(edit.beforeText, afterText))
        return;
    // The order of the tests matters: typing "x" over three selected characters counts as a
    // replacement, and a single character is typing only when nothing was selected. Whatever is
    // left counts as a paste.
    EditKind kind = EditKind::paste;
    QString shown = edit.replacement;
    if (edit.replacement.isEmpty()) {
        kind = EditKind::deletion;
        shown = changedText(edit.beforeText, afterText, true);
    } else if (edit.affectedRange.length >= 1) {
        kind = EditKind::replace;
    } else if (isTypedCharacter(edit.replacement)) {
        kind = EditKind::typing;
    }
    // This path never joins a typing run, even for a key pressed at once after the last one,
    // because the run's stretches would no longer follow on from each other.
    if (!entries_.empty() && !sameText(newestText_, edit.beforeText)) {
        // Something else changed the text since the last entry: a new entry, with the gap.
        StoredEntry entry;
        entry.beforeSelection = edit.beforeSelection;
        entry.afterSelection = afterSelection;
        entry.affectedRange = edit.affectedRange;
        entry.replacement = edit.replacement;
        entry.kind = kind;
        entry.date = clock_();
        entry.summary = summary(kind, shown);
        appendStored(edit.beforeText, afterText, std::move(entry));
        return;
    }
    recordStretch(Stretch::between(edit.beforeText, afterText), edit.replacement, edit.beforeSelection,
        edit.affectedRange, kind, shown, afterText, afterSelection);
}

bool SourceEditHistory::releaseNewest(const QString& current)
{
    // Buffers are compared, not characters: an equal text in another buffer shares nothing with
    // `current`, so letting go of it would spare no copy.
    if (!entries_.empty()
        && !(newestText_.constData() == current.constData() && newestText_.size() == current.size()))
        return false;
    // From here until the edit is recorded there is no text to walk back from, so entry() and
    // entries() must not be called in between.
    newestText_ = QString();
    released_ = true;
    return true;
}

void SourceEditHistory::recordInPlace(qsizetype start, const QString& removed, const QString& inserted,
    IndexRange beforeSelection, IndexRange affectedRange, const QString& replacement,
    const QString& afterText, IndexRange afterSelection)
{
    released_ = false;
    // Even without a change the text has to be put back, since releaseNewest() emptied it.
    if (removed == inserted) {
        newestText_ = afterText;
        return;
    }
    EditKind kind = EditKind::paste;
    QString shown = replacement;
    if (replacement.isEmpty()) {
        kind = EditKind::deletion;
        // The stretch that differs between the whole texts before and after, found from the edit:
        // both texts agree before `start` and after the edit, so only the run on from it is read.
        const qsizetype beforeSize = afterText.size() - inserted.size() + removed.size();
        // Reads the text before the edit, which no longer exists as a string, from its parts: the
        // shared head, the removed units, then the shared tail shifted by the difference in
        // length.
        const auto beforeAt = [&](qsizetype index) {
            if (index < start)
                return afterText[index];
            if (index < start + removed.size())
                return removed[index - start];
            return afterText[index - removed.size() + inserted.size()];
        };
        const qsizetype shorter = std::min(beforeSize, afterText.size());
        // The result can differ from `removed`: taking "ab" at 1 out of "xabay" leaves "xay". The
        // prefix runs on to 2, the suffix is 1, and the summary shows "ba".
        qsizetype prefix = start;
        while (prefix < shorter && beforeAt(prefix) == afterText[prefix])
            ++prefix;
        const qsizetype tail = afterText.size() - start - inserted.size();
        // The tail is known to match, so it is not read again. The cap keeps the suffix from
        // overlapping the prefix where text repeats.
        qsizetype suffix = std::min(tail, shorter - prefix);
        while (suffix < shorter - prefix
            && beforeAt(beforeSize - 1 - suffix) == afterText[afterText.size() - 1 - suffix])
            ++suffix;
        for (qsizetype index = prefix; index < beforeSize - suffix; ++index)
            shown += beforeAt(index);
    } else if (affectedRange.length >= 1) {
        kind = EditKind::replace;
    } else if (isTypedCharacter(replacement)) {
        kind = EditKind::typing;
    }
    recordStretch(Stretch::of(start, removed, inserted), replacement, beforeSelection, affectedRange, kind,
        shown, afterText, afterSelection);
}

void SourceEditHistory::recordStretch(Stretch change, const QString& replacement, IndexRange beforeSelection,
    IndexRange affectedRange, EditKind kind, const QString& shown, const QString& afterText,
    IndexRange afterSelection)
{
    const QDateTime now = clock_();
    if (kind == EditKind::typing && !entries_.empty()) {
        StoredEntry& last = entries_.back();
        // The date moves with each key, so a run has no total time limit; only a pause of more
        // than 4000 ms ends it.
        if (last.kind == EditKind::typing && last.date.msecsTo(now) <= typingMergeMilliseconds) {
            Stretch& previous = last.edits.back();
            // Only a pure insertion that starts where the last one ended, with both texts kept, is
            // merged: "a" at 10 and then "b" at 11 become "ab" at 10 with length 2. A key typed
            // elsewhere gets its own stretch, whose start counts in the text left by the stretches
            // before it.
            if (previous.removed.isEmpty() && change.removed.isEmpty()
                && previous.inserted.size() == previous.insertedLength
                && previous.insertedLength + change.insertedLength <= keptInsertedUnits
                && change.inserted.size() == change.insertedLength
                && change.start == previous.start + previous.insertedLength) {
                previous.inserted += change.inserted;
                previous.insertedLength += change.insertedLength;
            } else {
                last.edits.push_back(std::move(change));
            }
            // beforeSelection and affectedRange stay those of the first key. This path skips
            // trim(), so the growth of a run is counted when the next entry is added.
            last.afterSelection = afterSelection;
            last.date = now;
            last.replacement += replacement;
            last.summary = summary(EditKind::typing, last.replacement);
            newestText_ = afterText;
            return;
        }
    }
    StoredEntry entry;
    entry.beforeSelection = beforeSelection;
    entry.afterSelection = afterSelection;
    entry.affectedRange = affectedRange;
    entry.replacement = replacement;
    entry.kind = kind;
    entry.date = now;
    entry.summary = summary(kind, shown);
    entry.edits = { std::move(change) };
    entries_.push_back(std::move(entry));
    // Must precede trim(), which counts the size of the newest text.
    newestText_ = afterText;
    trim();
}

void SourceEditHistory::append(EditHistoryEntry entry)
{
    if (released_) {
        newestText_ = entry.beforeText;
        released_ = false;
    }
    StoredEntry stored;
    stored.beforeSelection = entry.beforeSelection;
    stored.afterSelection = entry.afterSelection;
    stored.affectedRange = entry.affectedRange;
    stored.replacement = std::move(entry.replacement);
    stored.kind = entry.kind;
    stored.date = entry.date;
    stored.summary = std::move(entry.summary);
    appendStored(entry.beforeText, entry.afterText, std::move(stored));
}

void SourceEditHistory::appendStored(const QString& beforeText, const QString& afterText, StoredEntry entry)
{
    // The gap has to be taken while newestText_ and the last entry still belong to the previous
    // edit; both change below. The last entry itself therefore never has a gap.
    if (!entries_.empty() && !sameText(newestText_, beforeText))
        entries_.back().gap = Stretch::between(newestText_, beforeText);
    entry.edits = { Stretch::between(beforeText, afterText) };
    entries_.push_back(std::move(entry));
    newestText_ = afterText;
    trim();
}

void SourceEditHistory::trim()
{
    auto keepFrom = entries_.end() - static_cast<std::ptrdiff_t>(std::min(entries_.size(), maximumEntries));
    qsizetype held = newestText_.size();
    // Sums from newest to oldest. With a limit of 100, a newest text of 50 and entries of 20, 20
    // and 30 units, the sum goes 70, 90, 120: the third entry and all older ones go. The first
    // pass cannot cut, so the newest entry stays whatever its size.
    for (auto kept = entries_.end(); kept != keepFrom; --kept) {
        held += (kept - 1)->units();
        if (held > heldUnitsLimit_ && kept != entries_.end()) {
            keepFrom = kept;
            break;
        }
    }
    if (keepFrom == entries_.begin())
        return;
    // Entries can be cut from the old end because no newer entry needs them. The shared pointer
    // lets the worker's task outlive this call; smaller amounts are freed here on return.
    auto dropped = std::make_shared<std::vector<StoredEntry>>(
        std::make_move_iterator(entries_.begin()), std::make_move_iterator(keepFrom));
    entries_.erase(entries_.begin(), keepFrom);
    qsizetype droppedUnits = 0;
    for (const StoredEntry& entry : *dropped)
        droppedUnits += entry.units();
    // Handing a long text's pages back to the system takes tens of milliseconds: a worker does it.
    if (droppedUnits >= droppedOnWorkerUnits)
        workerPool().start([dropped] { dropped->clear(); });
}

qsizetype SourceEditHistory::heldUnits() const
{
    qsizetype held = entries_.empty() ? 0 : newestText_.size();
    for (const StoredEntry& entry : entries_)
        held += entry.units();
    return held;
}

void SourceEditHistory::walkBack(
    std::size_t first, const std::function<void(std::size_t, QString&, bool before)>& take) const
{
    QString text = newestText_;
    // Visits the last index down to `first` inclusive: with three entries and `first` 1, that is 2
    // and then 1. Undoing the gap gives the entry's text after, and undoing its stretches in
    // reverse gives its text before. `take` may copy the text but must not alter it, as the walk
    // goes on from it.
    for (std::size_t index = entries_.size(); index-- > first;) {
        const StoredEntry& stored = entries_[index];
        if (stored.gap)
            stored.gap->undo(text);
        take(index, text, false);
        for (auto edit = stored.edits.rbegin(); edit != stored.edits.rend(); ++edit)
            edit->undo(text);
        take(index, text, true);
    }
}

SourceEditHistory::EditHistoryEntry SourceEditHistory::withoutTexts(std::size_t index) const
{
    const StoredEntry& stored = entries_[index];
    return { {}, {}, stored.beforeSelection, stored.afterSelection, stored.affectedRange, stored.replacement,
        stored.kind, stored.date, stored.summary };
}

SourceEditHistory::EditHistoryEntry SourceEditHistory::entry(std::size_t index) const
{
    EditHistoryEntry result = withoutTexts(index);
    // Newer entries are passed through only to reach this one, so the cost grows with the distance
    // from the newest.
    walkBack(index, [&](std::size_t at, QString& text, bool before) {
        if (at == index)
            (before ? result.beforeText : result.afterText) = text;
    });
    return result;
}

std::vector<SourceEditHistory::EditHistoryEntry> SourceEditHistory::entries() const
{
    std::vector<EditHistoryEntry> result;
    // The entries must all exist first, because the walk fills them in from the last to the first.
    for (std::size_t index = 0; index < entries_.size(); ++index)
        result.push_back(withoutTexts(index));
    walkBack(0, [&](std::size_t at, QString& text, bool before) {
        (before ? result[at].beforeText : result[at].afterText) = text;
    });
    return result;
}

QString SourceEditHistory::itemTitle(std::size_t index) const
{
    // A title needs just the date and summary, so no text is rebuilt.
    return itemTitle(withoutTexts(index));
}

QString SourceEditHistory::changedText(const QString& before, const QString& after, bool preferRemoved)
{
    const auto [prefix, suffix] = CommonEnds::of(before, after);
    const QString& source = preferRemoved ? before : after;
    const qsizetype length = source.size() - prefix - suffix;
    // A pure insertion asked for its removed text gives an empty string.
    return length < 1 ? QString() : source.mid(prefix, length);
}

QString SourceEditHistory::quotedExcerpt(const QString& text)
{
    // Only a head of the text is escaped and counted, growing until it holds more characters
    // than the excerpt shows: an edit of a whole large text would otherwise take seconds here.
    // Every character boundary before the head's last character is the text's own.
    for (qsizetype head = 4 * excerptLength;; head *= 2) {
        const bool whole = head >= text.size();
        QString escaped = whole ? text : text.first(head);
        // Escaping comes before counting, so a line feed takes two of the 42 characters.
        escaped.replace(u'\n', u"\\n"_s);
        escaped.replace(u'\t', u"\\t"_s);
        const std::string utf8 = escaped.toStdString();
        const std::int64_t count = Platform::graphemeCount(utf8);
        // A partial head with exactly 42 characters is not enough: its last one may be cut short,
        // and it would not show whether "..." is due.
        if (!whole && count <= excerptLength)
            continue;
        QString excerpt = QString::fromStdString(std::string(Platform::graphemePrefix(utf8, excerptLength)));
        if (count > excerptLength)
            excerpt += u"..."_s;
        return u'"' + excerpt + u'"';
    }
}

QString SourceEditHistory::summary(EditKind kind, const QString& text)
{
    switch (kind) {
    case EditKind::typing:
        return u"Typed "_s + quotedExcerpt(text);
    case EditKind::deletion:
        return u"Deleted "_s + quotedExcerpt(text);
    case EditKind::paste:
        return u"Inserted "_s + quotedExcerpt(text);
    case EditKind::replace:
        return u"Replaced with "_s + quotedExcerpt(text);
    }
    return {};
}

QString SourceEditHistory::itemTitle(const EditHistoryEntry& entry)
{
    // A medium time: the locale's short form with seconds.
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // A format such as "h:mm AP" becomes "h:mm:ss AP"; one that already has seconds is left alone.
    if (!format.contains(u's'))
        format.replace(u"mm"_s, u"mm:ss"_s);
    return locale.toString(entry.date.time(), format) + u"  "_s + entry.summary;
}

} // namespace Quorvane
