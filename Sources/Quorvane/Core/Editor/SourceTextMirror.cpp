#include "Quorvane/Core/Editor/SourceTextMirror.h"

#include "Quorvane/Core/Document/TextDifference.h"

#include "Platform/GraphemeBoundary.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

constexpr QChar paragraphSeparator(0x2029);

bool isSeparator(QChar ch)
{
    return ch == u'\n' || ch == paragraphSeparator;
}

// Room for typing: a text that has to grow past its room is copied whole.
qsizetype withRoomToGrow(qsizetype size)
{
    return size + size / 16 + 64;
}

// Gives `text` room for `growth` more units, when it has less.
void makeRoom(QString& text, qsizetype growth)
{
    if (growth > 0 && text.size() + growth > text.capacity())
        text.reserve(withRoomToGrow(text.size() + growth));
}

// The room a copy of a text of `size` units gets at either end.
qsizetype roomAround(qsizetype size)
{
    return withRoomToGrow(size) - size;
}

// Copies `text` into `roomy`, reserved for it with roomAround at both ends, and keeps that room.
void copyWithRoomAtBothEnds(const QString& text, QString& roomy)
{
    const qsizetype room = roomAround(text.size());
    roomy.resize(room);
    roomy.append(text);
    // Dropping the front leaves its room before the text, where a prepend finds it.
    roomy.remove(0, room);
}

// A copy of `text` with room to grow at both ends.
QString withRoomAtBothEnds(const QString& text)
{
    QString roomy;
    roomy.reserve(text.size() + 2 * roomAround(text.size()));
    copyWithRoomAtBothEnds(text, roomy);
    return roomy;
}

// Replaces `removed` units at `position` of `text` with `inserted`, moving the shorter side of
// the text: the units before the change when it lies in the first half (into or out of the room
// before the text), else those after it. An edit near either end then moves little.
void replaceMovingShorterSide(QString& text, qsizetype position, qsizetype removed, const QString& inserted)
{
    const qsizetype growth = inserted.size() - removed;
    if (growth == 0 || position * 2 >= text.size()) {
        makeRoom(text, growth);
        text.replace(position, removed, inserted);
        return;
    }
    if (growth > 0) {
        // The room before the text takes the new units; the units before the change move back.
        text.prepend(QStringView(inserted).first(growth));
        char16_t* data = reinterpret_cast<char16_t*>(text.data());
        std::memmove(data, data + growth, static_cast<std::size_t>(position) * sizeof(char16_t));
    } else {
        char16_t* data = reinterpret_cast<char16_t*>(text.data());
        std::memmove(data - growth, data, static_cast<std::size_t>(position) * sizeof(char16_t));
        text.remove(0, -growth);
    }
    std::copy(inserted.utf16(), inserted.utf16() + inserted.size(),
        reinterpret_cast<char16_t*>(text.data()) + position);
}

} // namespace

QString SourceTextMirror::breakText(Break lineBreak)
{
    switch (lineBreak) {
    case Break::none:
        return {};
    case Break::lineFeed:
        return u"\n"_s;
    case Break::crLf:
        return u"\r\n"_s;
    case Break::carriageReturn:
        return u"\r"_s;
    case Break::paragraphSeparator:
        return QString(paragraphSeparator);
    }
    return {};
}

std::optional<SourceTextMirror::Break> SourceTextMirror::breakOf(QStringView text)
{
    for (const Break lineBreak :
        { Break::none, Break::lineFeed, Break::crLf, Break::carriageReturn, Break::paragraphSeparator }) {
        if (text == breakText(lineBreak))
            return lineBreak;
    }
    return std::nullopt;
}

SourceTextMirror::SourceTextMirror(QString text)
{
    setText(std::move(text));
}

qsizetype SourceTextMirror::partEndFrom(qsizetype start) const
{
    const auto breaksLine = [](QChar ch) { return ch == u'\r' || isSeparator(ch); };
    const qsizetype limit = start + longLinePart;
    if (limit >= text_.size())
        return -1;
    for (qsizetype index = start; index <= limit; ++index) {
        if (breaksLine(text_[index]))
            return -1;
    }
    qsizetype end = limit;
    // After a blank near the end, so that wrapping never cuts a word at a part's end.
    for (qsizetype blankEnd = limit; blankEnd > limit - longLinePart / 4; --blankEnd) {
        if (text_[blankEnd - 1] == u' ' || text_[blankEnd - 1] == u'\t') {
            end = blankEnd;
            break;
        }
    }
    // Between two characters, so that no part starts with a mark or half a pair; only a
    // character longer than a quarter part is cut, and then between its code points.
    const std::u16string_view units(
        reinterpret_cast<const char16_t*>(text_.utf16()), static_cast<std::size_t>(text_.size()));
    const qsizetype boundary = Platform::graphemeBoundaryNear(units, end, longLinePart / 4);
    if (boundary > start) {
        end = boundary;
    } else {
        while (end < text_.size() && text_[end].isLowSurrogate())
            ++end;
    }
    return end < text_.size() && !breaksLine(text_[end]) ? end : -1;
}

void SourceTextMirror::setText(QString text)
{
    changed();
    // The text is the mirror's own from here: an edit then changes it in place, the first one too.
    text_ = withRoomAtBothEnds(text);
    copiedFrom_.reset();
    keepCopiedFrom(std::move(text));
    display_.set({});
    display_.reserve(withRoomToGrow(text_.size()));
    breaks_.clear();
    hasParts_ = false;
    bool lineStart = true;
    qsizetype partEnd = -1;
    // The units between breaks go over in runs: a unit at a time would make loading a long
    // text wait on the appends.
    qsizetype runStart = 0;
    const auto endRun = [this, &runStart](qsizetype end) {
        if (end > runStart)
            display_.append(QStringView(text_).sliced(runStart, end - runStart));
    };
    // Read through a const view: the text's own operator[] checks for sharing at every unit.
    const QChar* const units = std::as_const(text_).constData();
    for (qsizetype index = 0; index < text_.size(); ++index) {
        const QChar ch = units[index];
        const bool lineBreak = ch == u'\r' || isSeparator(ch);
        if (!lineBreak && lineStart)
            partEnd = partEndFrom(index);
        if (!lineBreak && index == partEnd) {
            endRun(index);
            runStart = index;
            breaks_.push_back(Break::none);
            display_.append(u'\n');
            hasParts_ = true;
            partEnd = partEndFrom(index);
        }
        lineStart = lineBreak;
        if (!lineBreak)
            continue;
        endRun(index);
        if (ch == u'\r' && index + 1 < text_.size() && units[index + 1] == u'\n') {
            breaks_.push_back(Break::crLf);
            ++index;
        } else if (ch == u'\n') {
            breaks_.push_back(Break::lineFeed);
        } else {
            breaks_.push_back(ch == u'\r' ? Break::carriageReturn : Break::paragraphSeparator);
        }
        display_.append(u'\n');
        runStart = index + 1;
    }
    endRun(text_.size());
    // The offset maps are made with the text, not at the first keystroke after it.
    separatorOffsets();
    unevenBreaks();
}

void SourceTextMirror::letGoOfRoom(const QString& same)
{
    // Mostly the text the copy was made from; an edit back to the same units is compared.
    if (!isSameBuffer(text_, same) && (holds(same) || same == text_))
        text_ = same;
    copiedFrom_.reset();
    const bool displayIsText = std::all_of(
        breaks_.cbegin(), breaks_.cend(), [](Break lineBreak) { return lineBreak == Break::lineFeed; });
    if (displayIsText) {
        assert(display_.whole() == text_);
        display_.share(text_);
    }
}

void SourceTextMirror::keepCopiedFrom(QString from)
{
    // Only while another holds it too (the tab): a buffer no one else has is no text to tell
    // apart, and would only take memory. A copy of a copy keeps the first.
    if (!copiedFrom_ && !from.isDetached())
        copiedFrom_ = std::move(from);
}

void SourceTextMirror::makeRoomForTyping()
{
    if (text_.capacity() < withRoomToGrow(text_.size()))
        keepCopiedFrom(std::exchange(text_, withRoomAtBothEnds(text_)));
    display_.detach();
}

SourceTextMirror::Room SourceTextMirror::roomToMake() const
{
    // The copies' memory is taken here, on this thread, and only filled on the worker: memory
    // a worker's own allocator took is not handed back with the rest when the tab goes.
    Room room;
    if (text_.capacity() < withRoomToGrow(text_.size())) {
        room.text = text_;
        room.roomyText.reserve(text_.size() + 2 * roomAround(text_.size()));
    }
    room.display = display_.sharedText();
    if (!room.display.isNull())
        room.roomyDisplay = GapText::reserveDetached(room.display.size());
    return room;
}

void SourceTextMirror::makeCopies(Room& room)
{
    if (!room.text.isNull())
        copyWithRoomAtBothEnds(room.text, room.roomyText);
    if (!room.display.isNull())
        GapText::copyDetached(room.display, room.roomyDisplay);
}

void SourceTextMirror::adoptRoom(Room room)
{
    // The worker's copy of `room.text` holds it as it was: the same buffer is the same units.
    if (!room.text.isNull() && isSameBuffer(text_, room.text)) {
        text_ = std::move(room.roomyText);
        keepCopiedFrom(std::move(room.text));
    }
    if (!room.display.isNull())
        display_.adoptDetached(std::move(room.roomyDisplay), room.display);
}

std::vector<qsizetype> SourceTextMirror::lineStarts(QStringView text)
{
    std::vector<qsizetype> starts { 0 };
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar ch = text[index];
        if (ch == u'\r' && index + 1 < text.size() && text[index + 1] == u'\n')
            ++index;
        else if (ch != u'\r' && !isSeparator(ch))
            continue;
        starts.push_back(index + 1);
    }
    return starts;
}

std::vector<qsizetype> SourceTextMirror::Paragraphs::starts() const
{
    std::vector<qsizetype> starts { 0 };
    qsizetype offset = 0;
    auto run = breaks.cbegin();
    qsizetype usedOfRun = 0;
    const auto [first, second] = display.pieces(0, display.size());
    for (const QStringView piece : { first, second }) {
        for (const QChar ch : piece) {
            if (ch != u'\n') {
                ++offset;
                continue;
            }
            while (run != breaks.cend() && usedOfRun == run->count) {
                ++run;
                usedOfRun = 0;
            }
            if (run == breaks.cend())
                return starts; // fewer breaks than separators: not a mirror's own
            offset += run->lineBreak.size();
            ++usedOfRun;
            starts.push_back(offset);
        }
    }
    return starts;
}

const ShiftedOffsets& SourceTextMirror::separatorOffsets() const
{
    if (separatorsValid_)
        return separators_;
    separators_ = {};
    separators_.stored.reserve(breaks_.size());
    for (qsizetype display = display_.indexOf(u'\n'); display >= 0;
         display = display_.indexOf(u'\n', display + 1))
        separators_.stored.push_back(display);
    separatorsValid_ = true;
    return separators_;
}

qsizetype SourceTextMirror::separatorsBefore(qsizetype displayOffset) const
{
    const qsizetype end = std::clamp<qsizetype>(displayOffset, 0, display_.size());
    return static_cast<qsizetype>(separatorOffsets().lowerBound(end));
}

void SourceTextMirror::shiftIndexes(qsizetype position, qsizetype removed, const QString& inserted)
{
    const qsizetype growth = inserted.size() - removed;
    if (separatorsValid_) {
        const std::size_t first = separators_.lowerBound(position);
        const std::size_t last = separators_.lowerBound(position + removed, first);
        std::vector<qsizetype> added;
        for (qsizetype index = inserted.indexOf(u'\n'); index >= 0;
             index = inserted.indexOf(u'\n', index + 1))
            added.push_back(position + index);
        separators_.replace(first, last, added, growth);
    }
    if (unevenValid_) {
        UnevenBreaks& uneven = uneven_;
        const auto first = static_cast<std::size_t>(
            std::lower_bound(uneven.displayAt.begin(), uneven.displayAt.end(), position)
            - uneven.displayAt.begin());
        const auto last = static_cast<std::size_t>(
            std::lower_bound(uneven.displayAt.begin() + static_cast<std::ptrdiff_t>(first),
                uneven.displayAt.end(), position + removed)
            - uneven.displayAt.begin());
        // The removed separators' share of the shift goes with them; the inserted ones are all LF.
        const qsizetype shiftBefore = first == 0 ? 0 : uneven.shiftAfter[first - 1];
        const qsizetype removedShift = last == first ? 0 : uneven.shiftAfter[last - 1] - shiftBefore;
        for (std::size_t index = last; index < uneven.displayAt.size(); ++index) {
            uneven.displayAt[index] += growth;
            uneven.textAt[index] += growth - removedShift;
            uneven.shiftAfter[index] -= removedShift;
        }
        for (auto* column : { &uneven.displayAt, &uneven.textAt, &uneven.width, &uneven.shiftAfter })
            column->erase(column->begin() + static_cast<std::ptrdiff_t>(first),
                column->begin() + static_cast<std::ptrdiff_t>(last));
    }
}

const SourceTextMirror::UnevenBreaks& SourceTextMirror::unevenBreaks() const
{
    if (unevenValid_)
        return uneven_;
    uneven_ = {};
    qsizetype shift = 0;
    std::size_t breakIndex = 0;
    for (qsizetype display = display_.indexOf(u'\n'); display >= 0;
         display = display_.indexOf(u'\n', display + 1)) {
        const qsizetype width = breakWidth(breaks_[breakIndex++]);
        if (width == 1)
            continue;
        uneven_.displayAt.push_back(display);
        uneven_.textAt.push_back(display + shift);
        uneven_.width.push_back(width);
        shift += width - 1;
        uneven_.shiftAfter.push_back(shift);
    }
    unevenValid_ = true;
    return uneven_;
}

qsizetype SourceTextMirror::textOffset(qsizetype displayOffset) const
{
    const qsizetype clampedOffset = std::clamp<qsizetype>(displayOffset, 0, display_.size());
    const UnevenBreaks& uneven = unevenBreaks();
    const auto passed = std::lower_bound(uneven.displayAt.begin(), uneven.displayAt.end(), clampedOffset)
        - uneven.displayAt.begin();
    return clampedOffset + (passed == 0 ? 0 : uneven.shiftAfter[static_cast<std::size_t>(passed - 1)]);
}

qsizetype SourceTextMirror::displayOffset(qsizetype textOffset) const
{
    const qsizetype target = std::clamp<qsizetype>(textOffset, 0, text_.size());
    const UnevenBreaks& uneven = unevenBreaks();
    // A break is passed once the target reaches its end; an empty one once the target is past it.
    const auto count = std::ssize(uneven.textAt);
    qsizetype low = 0;
    qsizetype high = count;
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        const auto index = static_cast<std::size_t>(middle);
        const bool passed = uneven.width[index] == 0 ? uneven.textAt[index] < target
                                                     : uneven.textAt[index] + uneven.width[index] <= target;
        if (passed)
            low = middle + 1;
        else
            high = middle;
    }
    qsizetype display = target - (low == 0 ? 0 : uneven.shiftAfter[static_cast<std::size_t>(low - 1)]);
    // Inside a CR LF pair: at its separator.
    if (low < count)
        display = std::min(display, uneven.displayAt[static_cast<std::size_t>(low)]);
    return std::clamp<qsizetype>(display, 0, display_.size());
}

bool SourceTextMirror::applyEdit(qsizetype position, qsizetype removed, const QString& inserted)
{
    if (position < 0 || removed < 0 || position + removed > display_.size())
        return false;
    lastChange_ = {};
    QString insertedDisplay = inserted;
    insertedDisplay.replace(paragraphSeparator, u'\n');
    // Editors may report a wider change than was made; keep the untouched ends, and their breaks.
    const auto [prefix, suffix] = CommonEnds::of(display_.mid(position, removed), insertedDisplay);
    position += prefix;
    removed -= prefix + suffix;
    insertedDisplay = insertedDisplay.mid(prefix, insertedDisplay.size() - prefix - suffix);
    if (removed == 0 && insertedDisplay.isEmpty())
        return true;
    copiedFrom_.reset();

    const qsizetype textStart = textOffset(position);
    const qsizetype textEnd = textOffset(position + removed);
    // Keeping two breaks apart may rewrite the unit after the change, never more.
    const qsizetype changedEnd = std::min(textEnd + 1, text_.size());
    QString removedText = text_.mid(textStart, changedEnd - textStart);
    const qsizetype keptTail = text_.size() - changedEnd;
    const auto firstBreak = static_cast<std::ptrdiff_t>(separatorsBefore(position));
    const auto lastBreak = static_cast<std::ptrdiff_t>(separatorsBefore(position + removed));
    breaks_.erase(breaks_.begin() + firstBreak, breaks_.begin() + lastBreak);
    const auto insertedBreaks = std::count(insertedDisplay.cbegin(), insertedDisplay.cend(), u'\n');
    breaks_.insert(breaks_.begin() + firstBreak, static_cast<std::size_t>(insertedBreaks), Break::lineFeed);
    // Room first for the CR that may keep two breaks apart: a text that grows past its room is
    // copied whole.
    makeRoom(text_, 1);
    replaceMovingShorterSide(text_, textStart, textEnd - textStart, insertedDisplay);
    display_.replace(position, removed, insertedDisplay);
    shiftIndexes(position, removed, insertedDisplay);
    const bool separatedFirst = separateBreaksAt(position);
    const bool separatedLast = separateBreaksAt(position + insertedDisplay.size());

    QString insertedText = text_.mid(textStart, text_.size() - keptTail - textStart);
    const auto ends = CommonEnds::of(removedText, insertedText);
    lastChange_.start = textStart + ends.prefix;
    lastChange_.removed = removedText.mid(ends.prefix, removedText.size() - ends.prefix - ends.suffix);
    lastChange_.inserted = insertedText.mid(ends.prefix, insertedText.size() - ends.prefix - ends.suffix);
    lastChange_.breaksChanged
        = lastBreak > firstBreak || insertedBreaks > 0 || separatedFirst || separatedLast;
    return true;
}

bool SourceTextMirror::separateBreaksAt(qsizetype displayOffset)
{
    if (displayOffset <= 0 || displayOffset >= display_.size() || display_.at(displayOffset - 1) != u'\n'
        || display_.at(displayOffset) != u'\n')
        return false;
    const auto later = static_cast<std::size_t>(separatorsBefore(displayOffset));
    if (breaks_[later - 1] != Break::carriageReturn || breaks_[later] != Break::lineFeed)
        return false;
    // A CR, unless an LF follows that it would pair with in turn: then CR LF.
    const qsizetype at = textOffset(displayOffset);
    if (at + 1 < text_.size() && text_[at + 1] == u'\n') {
        breaks_[later] = Break::crLf;
        text_.insert(at, u'\r');
        // A wider break: the text offsets after it move.
        unevenValid_ = false;
    } else {
        breaks_[later] = Break::carriageReturn;
        text_[at] = u'\r';
    }
    return true;
}

std::pair<qsizetype, qsizetype> SourceTextMirror::paragraphsOfLine(qsizetype paragraph) const
{
    qsizetype first = std::clamp<qsizetype>(paragraph, 0, std::ssize(breaks_));
    qsizetype last = first;
    if (!hasParts_)
        return { first, last };
    while (first > 0 && breaks_[static_cast<std::size_t>(first - 1)] == Break::none)
        --first;
    while (last < std::ssize(breaks_) && breaks_[static_cast<std::size_t>(last)] == Break::none)
        ++last;
    return { first, last };
}

qsizetype SourceTextMirror::lineOfParagraph(qsizetype paragraph) const
{
    if (!hasParts_)
        return paragraph;
    const auto end = static_cast<std::ptrdiff_t>(std::clamp<qsizetype>(paragraph, 0, std::ssize(breaks_)));
    return paragraph - std::count(breaks_.cbegin(), breaks_.cbegin() + end, Break::none);
}

SourceTextMirror::BreakRuns SourceTextMirror::breakRuns() const
{
    BreakRuns runs;
    Break last = Break::none;
    for (const Break lineBreak : breaks_) {
        if (!runs.empty() && last == lineBreak)
            ++runs.back().count;
        else
            runs.push_back({ breakText(lineBreak), 1 });
        last = lineBreak;
    }
    return runs;
}

bool SourceTextMirror::restoreBreaks(const BreakRuns& runs)
{
    qsizetype count = 0;
    for (const BreakRun& run : runs) {
        if (!breakOf(run.lineBreak))
            return false;
        count += run.count;
    }
    if (count != static_cast<qsizetype>(breaks_.size()))
        return false;
    changed();
    std::size_t index = 0;
    for (const BreakRun& run : runs) {
        const Break lineBreak = *breakOf(run.lineBreak);
        for (qsizetype repeat = 0; repeat < run.count; ++repeat)
            breaks_[index++] = lineBreak;
    }
    QString text;
    text.reserve(display_.size() + count);
    index = 0;
    const auto [first, second] = display_.pieces(0, display_.size());
    for (const QStringView piece : { first, second }) {
        for (const QChar ch : piece) {
            if (ch == u'\n')
                text.append(breakText(breaks_[index++]));
            else
                text.append(ch);
        }
    }
    text_ = std::move(text);
    copiedFrom_.reset();
    return true;
}

} // namespace Quorvane
