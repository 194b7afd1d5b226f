#pragma once

#include "Quorvane/Core/Base/SharedText.h"
#include "Quorvane/Core/Editor/GapText.h"
#include "Quorvane/Core/Editor/ShiftedOffsets.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace Quorvane {

// Keeps the tab's exact text beside the form a rich-text editor shows. The editor folds every
// line break (LF, CR LF, lone CR, U+2029) into one paragraph separator; the mirror remembers
// which break each separator stands for, so edits map back onto the exact text and untouched
// breaks come back unchanged. Display offsets are the editor's, text offsets the tab's, both in
// UTF-16 units.
class SourceTextMirror {
public:
    // Consecutive separators standing for the same break, so a text's breaks stay small to keep.
    struct BreakRun {
        QString lineBreak;
        qsizetype count = 0;

        bool operator==(const BreakRun&) const = default;
    };
    using BreakRuns = std::vector<BreakRun>;

    // A line longer than this is shown in parts of about this many units (up to a quarter more to
    // keep a character whole), each its own paragraph of the editor: laying out one paragraph of
    // millions of characters takes seconds at every change. A part ends after the last blank of
    // its last quarter when there is one, so wrapping never cuts a word there, and always between
    // two characters (grapheme clusters). The separator between two parts stands for no text (an
    // empty break).
    static constexpr qsizetype longLinePart = 4096;

    explicit SourceTextMirror(QString text = {});

    void setText(QString text);
    const QString& text() const { return text_; }
    // Whether `other` is the very text the mirror holds: its own buffer, or the one its copy was
    // made from with no edit since. No unit is read: the buffers are held, so neither can be
    // taken again by another text.
    bool holds(const QString& other) const
    {
        return isSameBuffer(text_, other) || (copiedFrom_ && isSameBuffer(*copiedFrom_, other));
    }
    // The text with each line break as one '\n', in one piece: for whole-text work (loading,
    // replacing), as it closes the display text's gap.
    const QString& displayText() const { return display_.whole(); }
    // Parts of the display text that cost what they read.
    qsizetype displaySize() const { return display_.size(); }
    QString displayMid(qsizetype position, qsizetype length) const { return display_.mid(position, length); }
    bool displayMatches(qsizetype position, QStringView other) const
    {
        return display_.matches(position, other);
    }
    bool displayContains(QChar ch) const { return display_.contains(ch); }

    qsizetype textOffset(qsizetype displayOffset) const;
    // A text offset inside a CR LF pair maps to its separator.
    qsizetype displayOffset(qsizetype textOffset) const;

    // Applies an editor change: `removed` display units at `position` gave way to `inserted`,
    // whose paragraph separators ('\n' or U+2029) become line feeds in the text. Returns false,
    // changing nothing, when the change does not fit the display text. A lone CR and an LF that
    // the change leaves side by side would read as one CR LF break where the editor shows two,
    // so that LF becomes a CR (or CR LF where another LF follows it).
    bool applyEdit(qsizetype position, qsizetype removed, const QString& inserted);

    // What the last applyEdit did to the exact text: `removed` at `start` gave way to `inserted`,
    // their common ends trimmed; and whether the breaks changed. An edit costs what it changes
    // (and moving the text after it): nothing here reads the whole text.
    struct TextChange {
        qsizetype start = 0;
        QString removed;
        QString inserted;
        bool breaksChanged = false;
    };
    const TextChange& lastChange() const { return lastChange_; }

    // The 0-based line of the exact text that a paragraph of the editor belongs to: parts of one
    // long line share theirs.
    qsizetype lineOfParagraph(qsizetype paragraph) const;
    // Whether any line is shown in parts.
    bool hasParts() const { return hasParts_; }
    // Whether a paragraph of the editor is a later part of a long line.
    bool continuesLine(qsizetype paragraph) const
    {
        return hasParts_ && paragraph > 0 && paragraph <= std::ssize(breaks_)
            && breaks_[static_cast<std::size_t>(paragraph - 1)] == Break::none;
    }
    // The first and the last paragraph of the line `paragraph` is a part of.
    std::pair<qsizetype, qsizetype> paragraphsOfLine(qsizetype paragraph) const;

    // Where each line the editor shows starts in `text`, as setText divides it: the first at 0,
    // then one after every line break.
    static std::vector<qsizetype> lineStarts(QStringView text);
    // Where each paragraph the editor shows starts in text(): parts of a long line each have
    // their own start.
    std::vector<qsizetype> paragraphStarts() const { return paragraphs().starts(); }
    // What the paragraph starts are read from, sharing the texts: a worker reads them while the
    // mirror goes on (a copy of the mirror would copy a break per line on the editor's thread).
    struct Paragraphs {
        QString text;
        GapText display;
        BreakRuns breaks;

        std::vector<qsizetype> starts() const;
    };
    Paragraphs paragraphs() const { return { text_, display_, breakRuns() }; }

    // While the text is out of view: lets go of the room kept for typing. The exact text becomes
    // `same` when that holds the same units (the tab's own copy), and the display text shares it
    // when every break is an LF. An edit copies them again.
    void letGoOfRoom(const QString& same);
    // Copies of its own with room to type, made before typing rather than at the first key.
    void makeRoomForTyping();
    // The same copies, made on a worker: roomToMake() takes what they are copied from (null
    // where no copy is needed), makeCopies(room) makes them on any thread, and adoptRoom takes
    // those still of the texts the mirror has. A text edited meanwhile made its own copy then.
    struct Room {
        QString text;
        QString display;
        QString roomyText;
        QString roomyDisplay;

        bool isEmpty() const { return text.isNull() && display.isNull(); }
        qsizetype size() const { return std::max(text.size(), display.size()); }
    };
    Room roomToMake() const;
    static void makeCopies(Room& room);
    void adoptRoom(Room room);

    BreakRuns breakRuns() const;
    // Gives the shown separators the breaks of `runs`, in order. Returns false, changing nothing,
    // when the number of breaks differs.
    bool restoreBreaks(const BreakRuns& runs);

private:
    // Which break a separator stands for, a byte each: a text of a million short lines keeps a
    // million of them.
    enum class Break : unsigned char { none, lineFeed, crLf, carriageReturn, paragraphSeparator };
    static QString breakText(Break lineBreak);
    static qsizetype breakWidth(Break lineBreak)
    {
        return lineBreak == Break::none ? 0 : lineBreak == Break::crLf ? 2 : 1;
    }
    // The break `text` spells, or none when it spells none of them.
    static std::optional<Break> breakOf(QStringView text);

    // The separators whose break is not one unit long (CR LF, and the empty breaks between parts
    // of a long line): everywhere else a display offset is the text offset. Built on first use
    // after a change, so a caret move maps offsets by binary search.
    struct UnevenBreaks {
        std::vector<qsizetype> displayAt;
        std::vector<qsizetype> textAt;
        std::vector<qsizetype> width;
        std::vector<qsizetype> shiftAfter; // text minus display offset past each of them
    };

    // Where the part of a long line that starts at `start` ends in text_ (the next part's first
    // unit), or -1 when the line ends first.
    qsizetype partEndFrom(qsizetype start) const;
    const UnevenBreaks& unevenBreaks() const;
    // Where each separator of display_ is, built on first use after a change that does not
    // update it.
    const ShiftedOffsets& separatorOffsets() const;
    void changed()
    {
        unevenValid_ = false;
        separatorsValid_ = false;
    }
    // Moves what the indexes above know past an edit of the display text at `position`: `removed`
    // units gave way to `inserted`, each of its separators an LF.
    void shiftIndexes(qsizetype position, qsizetype removed, const QString& inserted);
    qsizetype separatorsBefore(qsizetype displayOffset) const;
    void keepCopiedFrom(QString from);
    // Keeps the separators on either side of `displayOffset` two breaks in the text; true when
    // that changed a break.
    bool separateBreaksAt(qsizetype displayOffset);

    QString text_;
    // What text_ was copied from (the tab's own text, mostly), until an edit: holds() tells it
    // without reading either.
    std::optional<QString> copiedFrom_;
    // Kept with a gap at the last edit, so that typing does not move the display text after it.
    GapText display_;
    std::vector<Break> breaks_; // one per separator of display_, in order; none between parts
    bool hasParts_ = false;
    mutable UnevenBreaks uneven_;
    mutable bool unevenValid_ = false;
    mutable ShiftedOffsets separators_;
    mutable bool separatorsValid_ = false;
    TextChange lastChange_;
};

} // namespace Quorvane
