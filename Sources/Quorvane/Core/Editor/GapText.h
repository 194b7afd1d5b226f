#pragma once

#include <QString>
#include <QStringView>

#include <utility>

namespace Quorvane {

// A text kept with a gap at the place of the last edit: an edit moves only the units between the
// gap and itself, never the whole tail, so typing at one place costs what it types. Readers see
// the text without the gap; whole() closes it, moving the shorter side.
class GapText {
public:
    // Room a gap is opened with: typing fills it before anything is moved again.
    static constexpr qsizetype gapRoom = qsizetype(1) << 16;

    GapText() = default;
    // The gap starts at the front, where a freshly shown text's caret is.
    explicit GapText(QStringView text);

    qsizetype size() const { return buffer_.size() - gapLength_; }
    bool isEmpty() const { return size() == 0; }
    QChar at(qsizetype index) const { return buffer_[index < gapStart_ ? index : index + gapLength_]; }
    // The units of [position, position + length) as the parts before and after the gap.
    std::pair<QStringView, QStringView> pieces(qsizetype position, qsizetype length) const;
    QString mid(qsizetype position, qsizetype length) const;
    bool matches(qsizetype position, QStringView other) const;
    // The first `ch` at or after `from`, or -1.
    qsizetype indexOf(QChar ch, qsizetype from = 0) const;
    bool contains(QChar ch) const { return indexOf(ch) >= 0; }

    // `removed` units at `position` give way to `inserted`; false, changing nothing, when the
    // range is not in the text.
    bool replace(qsizetype position, qsizetype removed, QStringView inserted);
    void set(QStringView text);
    // Takes `text` without copying it and without a gap: the buffer stays shared until the first
    // edit, which copies it with room to type.
    void share(QString text);
    bool isShared() const { return !buffer_.isDetached(); }
    // A buffer of its own with a gap at `gapAt`, when it shares one (with a copy of this text
    // too).
    void detach(qsizetype gapAt = 0);
    // The text it shares without a gap, for a copy made elsewhere; null when it has its own.
    QString sharedText() const { return isShared() && gapLength_ == 0 ? buffer_ : QString(); }
    // What detach() makes of a shared text, in two steps: an empty buffer with room for a text of
    // `size` units, then the copy of `text` in it, made on any thread without a new allocation.
    static QString reserveDetached(qsizetype size);
    static void copyDetached(const QString& text, QString& own);
    // Takes `copy`, made by copyDetached from `shared`, in place of the buffer it shares; false,
    // changing nothing, when that is no longer `shared`.
    bool adoptDetached(QString copy, const QString& shared);
    void reserve(qsizetype size) { buffer_.reserve(size + gapRoom); }
    void append(QChar ch);
    void append(QStringView text);

    // The whole text in one piece. Closes the gap by moving the units on its shorter side; what
    // was the gap stays as room at that end, so the next edit near it moves no more than that
    // side again, not the whole text.
    const QString& whole() const;

private:
    void moveGapTo(qsizetype position) const;
    void growGap(qsizetype length);

    // The gap lies inside buffer_ at gapStart_; its units are no text.
    mutable QString buffer_;
    mutable qsizetype gapStart_ = 0;
    mutable qsizetype gapLength_ = 0;
};

} // namespace Quorvane
