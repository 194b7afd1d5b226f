/*
 * Keeps a list of text edits, oldest first, each with the whole text before and after it and a
 * one-line summary. record() classifies an edit, then either extends the last typing entry or
 * hands a new one to append(), which drops the oldest entries beyond a count and a size limit.
 * Time comes from the clock given at construction.
 */
#include "Quorvane/Core/SourceEditHistory.h"

#include "Quorvane/Core/TextDifference.h"
#include "Platform/Unicode.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

constexpr std::int64_t excerptLength = 42;

bool isNewline(char32_t scalar)
{
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

// One user-perceived character that does not break the line.
bool isTypedCharacter(const QString& text)
{
    const std::string utf8 = text.toStdString();
    if (Platform::graphemeCount(utf8) != 1)
        return false;
    // The scalars are checked one by one because a CR LF pair forms a single grapheme cluster and
    // would pass the count.
    std::size_t index = 0;
    while (index < utf8.size()) {
        if (isNewline(Platform::nextScalar(utf8, index)))
            return false;
    }
    return true;
}

} // namespace

SourceEditHistory::SourceEditHistory(Clock clock, qsizetype heldUnitsLimit)
    : clock_(std::move(clock)), heldUnitsLimit_(heldUnitsLimit)
{
}

void SourceEditHistory::record(const PendingEdit& edit, const QString& afterText, IndexRange afterSelection)
{
    if (edit.beforeText == afterText)
        return;
    const QDateTime now = clock_();
    EditKind kind = EditKind::paste;
    QString shown = edit.replacement;
    // An empty replacement is tested first, so removing a selection counts as a deletion and not
    // as a replacement. A typed line break falls through all the tests and stays an insertion.
    if (edit.replacement.isEmpty()) {
        kind = EditKind::deletion;
        shown = changedText(edit.beforeText, afterText, true);
    } else if (edit.affectedRange.length >= 1) {
        kind = EditKind::replace;
    } else if (isTypedCharacter(edit.replacement)) {
        kind = EditKind::typing;
        if (!entries_.empty()) {
            EditHistoryEntry& last = entries_.back();
            // Matching texts prove that nothing else changed the document in between. The date
            // moves with each merge, so the time limit applies to the pause between keystrokes,
            // not to the whole run. The entry keeps its first text and selection before: typing c,
            // a, t quickly gives one entry, Typed "cat".
            if (last.kind == EditKind::typing && last.date.msecsTo(now) <= typingMergeMilliseconds
                && last.afterText == edit.beforeText) {
                last.afterText = afterText;
                last.afterSelection = afterSelection;
                last.date = now;
                last.replacement += edit.replacement;
                last.summary = summary(EditKind::typing, last.replacement);
                return;
            }
        }
    }
    append({edit.beforeText, afterText, edit.beforeSelection, afterSelection, edit.affectedRange, edit.replacement,
            kind, now, summary(kind, shown)});
}

void SourceEditHistory::append(EditHistoryEntry entry)
{
    entries_.push_back(std::move(entry));
    if (entries_.size() > maximumEntries)
        entries_.erase(entries_.begin(), entries_.end() - static_cast<std::ptrdiff_t>(maximumEntries));
    // An entry's text before usually shares its buffer with the previous entry's text after.
    qsizetype held = 0;
    auto keepFrom = entries_.end();
    // Walks from the newest entry back, counting each text after plus the oldest kept text before.
    // With a limit of 100 and texts of 40 units, the newest counts 40 + 40 = 80 and stays; the
    // next would make 80 + 40 = 120 and goes, with all older ones. The newest stays even when it
    // exceeds the limit alone.
    while (keepFrom != entries_.begin()) {
        const EditHistoryEntry& kept = *(keepFrom - 1);
        held += kept.afterText.size();
        if (held + kept.beforeText.size() > heldUnitsLimit_ && keepFrom != entries_.end())
            break;
        --keepFrom;
    }
    entries_.erase(entries_.begin(), keepFrom);
}

QString SourceEditHistory::changedText(const QString& before, const QString& after, bool preferRemoved)
{
    const auto [prefix, suffix] = CommonEnds::of(before, after);
    const QString& source = preferRemoved ? before : after;
    // From "abcd" to "ad" the common ends are 1 and 1, so 4 - 1 - 1 = 2 characters, "bc", were
    // removed.
    const qsizetype length = source.size() - prefix - suffix;
    return length < 1 ? QString() : source.mid(prefix, length);
}

QString SourceEditHistory::quotedExcerpt(const QString& text)
{
    QString escaped = text;
    // Escaping comes before the cut, so the excerpt stays on one line and an escaped line feed
    // uses two of the 42 places. Exactly 42 characters get no dots.
    escaped.replace(u'\n', u"\\n"_s);
    escaped.replace(u'\t', u"\\t"_s);
    const std::string utf8 = escaped.toStdString();
    QString excerpt = QString::fromStdString(std::string(Platform::graphemePrefix(utf8, excerptLength)));
    if (Platform::graphemeCount(utf8) > excerptLength)
        excerpt += u"..."_s;
    return u'"' + excerpt + u'"';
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
    // A short format such as "h:mm AP" becomes "h:mm:ss AP"; one that already shows seconds is
    // left alone.
    if (!format.contains(u's'))
        format.replace(u"mm"_s, u"mm:ss"_s);
    return locale.toString(entry.date.time(), format) + u"  "_s + entry.summary;
}

} // namespace Quorvane
