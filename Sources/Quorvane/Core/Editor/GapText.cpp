#include "Quorvane/Core/Editor/GapText.h"

#include <algorithm>
#include <cstring>

namespace Quorvane {

GapText::GapText(QStringView text)
{
    set(text);
}

void GapText::set(QStringView text)
{
    buffer_ = QString();
    buffer_.reserve(text.size() + 2 * gapRoom);
    buffer_.resize(gapRoom);
    buffer_.append(text);
    gapStart_ = 0;
    gapLength_ = gapRoom;
}

void GapText::share(QString text)
{
    buffer_ = std::move(text);
    gapStart_ = 0;
    gapLength_ = 0;
}

void GapText::detach(qsizetype gapAt)
{
    if (!isShared())
        return;
    // The units as read, without the gap of whoever shares the buffer (a copy of this text may
    // have one), with a new gap where the next edit goes.
    const qsizetype length = size();
    gapAt = std::clamp<qsizetype>(gapAt, 0, length);
    const auto [before, beforeRest] = pieces(0, gapAt);
    const auto [after, afterRest] = pieces(gapAt, length - gapAt);
    QString own;
    own.reserve(length + 2 * gapRoom);
    own.append(before);
    own.append(beforeRest);
    own.resize(gapAt + gapRoom);
    own.append(after);
    own.append(afterRest);
    buffer_ = std::move(own);
    gapStart_ = gapAt;
    gapLength_ = gapRoom;
}

QString GapText::reserveDetached(qsizetype size)
{
    QString own;
    own.reserve(size + 2 * gapRoom);
    return own;
}

void GapText::copyDetached(const QString& text, QString& own)
{
    own.resize(gapRoom);
    own.append(text);
}

bool GapText::adoptDetached(QString copy, const QString& shared)
{
    if (shared.isNull() || gapLength_ != 0 || buffer_.constData() != shared.constData()
        || buffer_.size() != shared.size() || copy.size() != shared.size() + gapRoom)
        return false;
    buffer_ = std::move(copy);
    gapStart_ = 0;
    gapLength_ = gapRoom;
    return true;
}

void GapText::append(QChar ch)
{
    // Appending goes past the gap: where the gap is does not matter.
    buffer_.append(ch);
}

void GapText::append(QStringView text)
{
    buffer_.append(text);
}

std::pair<QStringView, QStringView> GapText::pieces(qsizetype position, qsizetype length) const
{
    const QStringView all(buffer_);
    const qsizetype end = position + length;
    if (end <= gapStart_)
        return { all.sliced(position, length), {} };
    if (position >= gapStart_)
        return { all.sliced(position + gapLength_, length), {} };
    return { all.sliced(position, gapStart_ - position),
        all.sliced(gapStart_ + gapLength_, end - gapStart_) };
}

QString GapText::mid(qsizetype position, qsizetype length) const
{
    const auto [first, second] = pieces(position, length);
    QString result;
    result.reserve(length);
    result.append(first);
    result.append(second);
    return result;
}

bool GapText::matches(qsizetype position, QStringView other) const
{
    if (position < 0 || position + other.size() > size())
        return false;
    const auto [first, second] = pieces(position, other.size());
    return first == other.first(first.size()) && second == other.sliced(first.size());
}

qsizetype GapText::indexOf(QChar ch, qsizetype from) const
{
    const QStringView all(buffer_);
    if (from < gapStart_) {
        if (const qsizetype found = all.first(gapStart_).indexOf(ch, from); found >= 0)
            return found;
        from = gapStart_;
    }
    const qsizetype found = all.indexOf(ch, from + gapLength_);
    return found < 0 ? -1 : found - gapLength_;
}

void GapText::moveGapTo(qsizetype position) const
{
    if (position == gapStart_)
        return;
    char16_t* data = reinterpret_cast<char16_t*>(buffer_.data());
    if (gapLength_ > 0) {
        if (position < gapStart_)
            std::memmove(data + position + gapLength_, data + position,
                static_cast<std::size_t>(gapStart_ - position) * sizeof(char16_t));
        else
            std::memmove(data + gapStart_, data + gapStart_ + gapLength_,
                static_cast<std::size_t>(position - gapStart_) * sizeof(char16_t));
    }
    gapStart_ = position;
}

void GapText::growGap(qsizetype length)
{
    if (gapLength_ >= length)
        return;
    // Room for this edit and the typing after it.
    const qsizetype needed = length - gapLength_;
    const qsizetype wanted = needed + gapRoom + size() / 64;
    const qsizetype tail = buffer_.size() - gapStart_ - gapLength_;
    // Nearer the front, the gap opens into the room before the text, where a closed gap left it:
    // only the units before it move, so opening it again soon costs little and it opens small.
    // The room is never outgrown here, which would copy it all.
    if (const qsizetype room = buffer_.data_ptr().freeSpaceAtBegin(); gapStart_ < tail && room >= needed) {
        const qsizetype added = std::min(needed + gapRoom, room);
        buffer_.prepend(QString(added, QChar()));
        char16_t* data = reinterpret_cast<char16_t*>(buffer_.data());
        std::memmove(data, data + added, static_cast<std::size_t>(gapStart_) * sizeof(char16_t));
        gapLength_ += added;
        return;
    }
    // Otherwise what follows the gap moves, once, within the room after the text where it has
    // enough.
    const qsizetype backRoom = buffer_.data_ptr().freeSpaceAtEnd();
    const qsizetype added = backRoom >= needed ? std::min(wanted, backRoom) : wanted;
    buffer_.resize(buffer_.size() + added);
    char16_t* data = reinterpret_cast<char16_t*>(buffer_.data());
    std::memmove(data + gapStart_ + gapLength_ + added, data + gapStart_ + gapLength_,
        static_cast<std::size_t>(tail) * sizeof(char16_t));
    gapLength_ += added;
}

bool GapText::replace(qsizetype position, qsizetype removed, QStringView inserted)
{
    if (position < 0 || removed < 0 || position + removed > size())
        return false;
    // Writing into a shared buffer would copy it without room, and again as the gap grows.
    detach(position);
    moveGapTo(position);
    gapLength_ += removed;
    growGap(inserted.size());
    char16_t* data = reinterpret_cast<char16_t*>(buffer_.data());
    std::copy(inserted.utf16(), inserted.utf16() + inserted.size(), data + gapStart_);
    gapStart_ += inserted.size();
    gapLength_ -= inserted.size();
    return true;
}

const QString& GapText::whole() const
{
    if (gapLength_ == 0)
        return buffer_;
    const qsizetype tail = buffer_.size() - gapStart_ - gapLength_;
    if (gapStart_ < tail) {
        // The units before the gap close it; the gap becomes room before the text, which the
        // next edit near the front opens again without moving the rest.
        char16_t* data = reinterpret_cast<char16_t*>(buffer_.data());
        std::memmove(data + gapLength_, data, static_cast<std::size_t>(gapStart_) * sizeof(char16_t));
        buffer_.remove(0, gapLength_);
    } else {
        moveGapTo(size());
        buffer_.truncate(gapStart_);
    }
    gapStart_ = 0;
    gapLength_ = 0;
    return buffer_;
}

} // namespace Quorvane
