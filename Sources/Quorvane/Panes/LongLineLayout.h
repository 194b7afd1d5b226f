#pragma once

#include <QDeadlineTimer>
#include <QFont>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextOption>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTimer;

namespace Quorvane {

class FontWidths;
class ParagraphWidths;

// The source editor's document layout. A very long line reaches the editor as several
// paragraphs (laying out one paragraph of millions of characters takes seconds at every
// change). Without wrapping, each paragraph that continues the line before it is laid out on
// that line's row, right after it: it takes no height and no line of the vertical scroll, so the
// line shows as one row whatever its length. With wrapping the paragraphs simply follow each
// other; each ends after a blank, so no word is cut.
class LongLineLayout final : public QPlainTextDocumentLayout {
    Q_OBJECT

public:
    // Whether the paragraph with this number continues the line of the one before it.
    using ContinuesLine = std::function<bool(int)>;

    explicit LongLineLayout(QTextDocument* document);
    ~LongLineLayout() override;

    // The first and the last paragraph of the line a paragraph is a part of.
    using ParagraphsOfLine = std::function<std::pair<int, int>(int)>;

    // `hasParts` tells whether any paragraph continues a line, asked first: most texts have none.
    // `paragraphsOfLine` finds the ends of a row without walking its parts.
    void setContinuesLine(ContinuesLine continuesLine, std::function<bool()> hasParts = {},
        ParagraphsOfLine paragraphsOfLine = {});
    // Whether the text is known to hold no U+2028: a part then takes no line below its row, and
    // its text is not looked at to tell.
    void setSeparatorFree(std::function<bool()> separatorFree) { separatorFree_ = std::move(separatorFree); }
    // A line runs on one row for at most this many characters, then goes on on the next row:
    // text layouts keep positions in 26.6 fixed point, which ends at 33,554,431 pixels.
    static constexpr int rowLength = 1'000'000;

    // Whether any paragraph continues a line (see setContinuesLine).
    bool hasParts() const { return continuesLine_ && (!hasParts_ || hasParts_()); }
    // A paragraph that continues the line of the one before it, without wrapping.
    bool joinsRow(const QTextBlock& block) const;
    // Asks `continuesLine` afresh about every paragraph: for a document shown again, whose
    // paragraphs were asked about while another text was current.
    void forgetJoins();
    // Whether a continuing paragraph begins a row of its own (see rowLength); `rowPosition` is
    // where its line starts.
    static bool startsOwnRow(const QTextBlock& block, int rowPosition);
    // The first paragraph of the row `block` is on.
    QTextBlock rowStart(QTextBlock block) const;
    // The last paragraph of the row `block` is on.
    QTextBlock rowEnd(QTextBlock block) const;
    // After `part`, a part of the line starting at `linePosition`: the first part of the line's
    // next row (see rowLength), or the paragraph after the line. Found, not walked to: a line of
    // 64 MiB has 16,000 parts, and paint and the highlighting ask at every key.
    QTextBlock nextRowOfLine(const QTextBlock& part, int linePosition) const;
    // The last part of the row starting at `rowFirst` placed left of `right` (layout x), or
    // `rowFirst` when none is.
    QTextBlock lastPlacedWithin(const QTextBlock& rowFirst, int linePosition, qreal right) const;
    // The first and the last paragraph of the row starting at `rowFirst` that may show between
    // `left` and `right` (layout x): those placed, by where they are; after them, by their width
    // from the font. Found by halving among the placed ones, which are the row's first.
    std::pair<QTextBlock, QTextBlock> shownOfRow(
        const QTextBlock& rowFirst, int linePosition, qreal left, qreal right) const;
    // Where a part of a row starts and ends on it: a part laid out and placed, or one given its
    // place from its width without being laid out (a row's first paragraph, laid out, ends
    // too). None for a part not placed yet.
    std::optional<qreal> startOnRow(const QTextBlock& part) const;
    std::optional<qreal> endOnRow(const QTextBlock& part) const;
    // Places the parts of the row starting at `rowFirst` after those already placed by their
    // widths, as far as `x` (layout x) and while the widths are exact: none is laid out.
    void positionUpTo(const QTextBlock& rowFirst, int linePosition, qreal x) const;
    // Brings the rows that changed since the last call back in line. The paragraphs of the text
    // are only known to match the editor's once a change is through, so the editor calls this
    // before it paints or measures.
    void settle();

    // Whether the editor can find where `block` is without laying out other paragraphs: it is a
    // line of its own, or a part placed on the first row of its line. (The editor finds a
    // paragraph by walking from the view's first one: on a long line, through every part
    // before it.)
    bool measuresAlone(const QTextBlock& block) const;

    // Between these, a part of a row not laid out yet answers blockBoundingRect with what it
    // takes once placed (its lines, none of them laid out) instead of being laid out. The editor
    // asks every paragraph from the last one up when it measures its scroll range, and the text
    // cursor its paragraph when it moves: on a long line either would lay out the whole line.
    // Nothing reads a part's lines meanwhile.
    void beginMeasuring() const;
    void endMeasuring() const;
    // Between these, the editor's own walks pass a part not placed yet as while measuring,
    // unless its lines are read: the part holding `caret`, and a part that begins a row. Qt's
    // editor finds a paragraph (the caret's, the pointer's) by walking from the view's first
    // one and asking each on the way where it is: on a long row, every part before the caret.
    void beginWalk(std::function<int()> caret) const;
    void endWalk() const;
    // Between these, a new size is told once, at the end: a paint places the first part of
    // every row in view, and each new size has the editor measure its scroll range, from the
    // last paragraph up, over thousands of parts.
    void holdSize() const;
    void releaseSize() const;

    // What the paragraphs were last laid out for, kept by the editor that sets the layout's
    // width itself (see SourceTextEdit::showDocument); none while Qt's editor sets it.
    struct Fit {
        int width = -1;
        QTextOption::WrapMode wrap = QTextOption::NoWrap; // NoWrap also when the editor does not wrap
        QFont font;

        bool operator==(const Fit&) const = default;
    };
    const std::optional<Fit>& fit() const { return fit_; }
    void setFit(Fit fit) { fit_ = std::move(fit); }

    // Lays out a part of a row and places it, the parts before it by their widths where exact.
    void place(const QTextBlock& block) const;
    QRectF blockBoundingRect(const QTextBlock& block) const override;
    QSizeF documentSize() const override;
    // How many times a shown part was measured (blockBoundingRect): what a paint or a key costs
    // on a long line follows it.
    int partsMeasured() const { return partsMeasured_; }
    // Whether rows are still being estimated over later turns (see estimateAllRows).
    bool estimating() const { return passNext_.isValid(); }
    // Reads every paragraph's entry once, a few milliseconds' worth a turn. The table of a text
    // that went in piece by piece grew by moving its pages (Platform::GrowingBuffers), and under
    // a hypervisor that keeps its own page tables the first read of each moved page costs
    // microseconds: Qt's own walk over every paragraph (a wrap change) met 100 ms of them at once.
    void touchParagraphsSoon();
    bool touchingParagraphs() const { return touchNext_ >= 0; }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // The width the widest line of the row chain starting at `first` takes, from the font alone,
    // looking only at the paragraphs from `from` to `to` of it (both on the chain).
    qreal estimatedWidth(const QTextBlock& first, QTextBlock from, const QTextBlock& to) const;
    // The same, or nothing when `deadline` passes first: text that shapes (a script of its own,
    // marks) is measured at about 0.5 s a million characters the first time.
    std::optional<qreal> estimatedWidth(
        const QTextBlock& first, QTextBlock from, const QTextBlock& to, const QDeadlineTimer& deadline) const;
    // Estimates the rows of the paragraphs from `first` to `last` and widens the estimate to
    // them; a change that may have narrowed the widest row estimates every row again.
    void estimateRows(const QTextBlock& first, const QTextBlock& last);
    // A long text's rows are estimated a few at a time between events (see estimateSome): the
    // widest estimated so far, or the last estimate when wider, stands until every row is. Without
    // `measureNow` (this turn's measuring spent) the pass starts on the next turn.
    void estimateAllRows(bool measureNow = true);
    // Estimates the next rows of the pass estimateAllRows started, some `units` characters' worth;
    // the caller tells of a new size.
    void estimateSome(qint64 units);
    // The widest long row starting in the blocks from `block` up to position `end`, by estimate.
    std::pair<qreal, QTextBlock> widestLongRow(QTextBlock block, int end) const;
    // The same, or nothing when `deadline` passes first.
    std::optional<std::pair<qreal, QTextBlock>> widestLongRow(
        QTextBlock block, int end, const QDeadlineTimer& deadline) const;
    // Widens the estimate to the row `block` is on, after typing in it.
    void widenToRowOf(const QTextBlock& block);
    // The last part of the row starting at `rowFirst` that is placed and for which `holds` is
    // true, or `rowFirst` when none is.
    QTextBlock lastPlacedWhere(const QTextBlock& rowFirst, int linePosition,
        const std::function<bool(const QTextBlock&)>& holds) const;
    // Where the row of `part` (a part that continues a line) starts.
    int rowPosition(const QTextBlock& part) const;
    // What a part of a row not laid out yet takes while measuring: as many lines as it will once
    // placed.
    QRectF unplacedRect(const QTextBlock& block) const;
    // The U+2028s of a part, counted once while its text stays as it is.
    int separatorsOf(const QTextBlock& block) const;
    // Where `block` starts in the document, found from the paragraph asked before in the same
    // measure when it is next to it.
    int positionOf(const QTextBlock& block) const;
    // Lays out `block` when needed and puts it after the end of the paragraph before it.
    void placeAfterPrevious(const QTextBlock& block, int rowPosition) const;
    // Where the paragraph after `previous` starts on their row, and the row's top in the next
    // one's coordinates; NaN first when `previous` is neither laid out nor placed by its width.
    std::pair<qreal, qreal> rowAfter(const QTextBlock& previous) const;
    // Places a part not laid out after the paragraph before it by its width from the font,
    // when that width is exact; false, and nothing placed, otherwise.
    bool positionUnplaced(const QTextBlock& part, const FontWidths& font) const;
    // A part's place from positionUnplaced while it holds: the part is not laid out since, and
    // neither its text nor the font changed.
    const ParagraphWidths* unplacedStart(const QTextBlock& part) const;
    // The document's font, once the widths remembered in another are forgotten.
    const QFont& estimatedFont() const;
    // Widths in the estimated font, with what it learnt of its characters' advances so far.
    const FontWidths& fontWidths() const;
    // Places the paragraphs after `block` on its row again, as far as they are laid out.
    void replaceRowFrom(QTextBlock block) const;
    // Whether a walk reads the lines of `part` (see beginWalk).
    bool linesRead(const QTextBlock& part) const;
    // Tells of a new size, or keeps it for releaseSize.
    void tellSize() const;

    ContinuesLine continuesLine_;
    std::function<bool()> hasParts_;
    ParagraphsOfLine paragraphsOfLine_;
    std::function<bool()> separatorFree_;
    mutable int measuring_ = 0;
    mutable int walking_ = 0;
    mutable std::function<int()> caret_;
    mutable int sizeHeld_ = 0;
    mutable bool sizeChangedMeanwhile_ = false;
    // The line spacing of the font it was measured in: asked at every part while measuring.
    mutable QFont spacedFont_;
    mutable qreal lineSpacing_ = -1;
    // The part of a row last asked where its row starts, and the answer.
    mutable QTextBlock lastAsked_;
    mutable int lastAskedRow_ = 0;
    // The paragraph positionOf last answered for, and where it starts.
    mutable QTextBlock positioned_;
    mutable int positionedAt_ = 0;
    // Document positions from which rows may be out of line, and up to where.
    int staleFrom_ = -1;
    int staleTo_ = -1;
    mutable qreal widestRow_ = 0;
    // The width of the widest row of parts before they are laid out, so that the horizontal
    // scroll range is right from the start; and the first paragraph of that row.
    qreal estimatedWidest_ = 0;
    QTextBlock estimatedWidestRow_;
    // The pass over every row: the next paragraph it looks at (invalid when none runs), the first
    // paragraph of the line it is in the middle of, and the widest row it found so far.
    QTextBlock passNext_;
    QTextBlock passLine_;
    qreal passWidest_ = 0;
    QTextBlock passWidestRow_;
    QTimer* passTimer_;
    int touchNext_ = -1; // the number of the next paragraph to read, -1 when done
    QTimer* touchTimer_;
    // Bumped when the font or the rows may have changed: each paragraph's remembered widths
    // are measured again then.
    mutable int estimateGeneration_ = 0;
    // Bumped when every paragraph is laid out afresh: the places parts took from their widths
    // are found again then.
    int startsGeneration_ = 0;
    mutable QFont estimatedFont_;
    mutable std::unique_ptr<FontWidths> fontWidths_;
    mutable bool widthsRemembered_ = false;
    std::optional<Fit> fit_;
    // joinsRow's answers are kept in each paragraph's user state with this generation.
    int joinsGeneration_ = 0;
    // Whether a paragraph of the document was ever found to be a part: only a former part can
    // be left without its line.
    mutable bool partsSeen_ = false;
    int knownBlocks_ = 1;
    mutable int partsMeasured_ = 0;
    // The last paragraph of the line starting at `lineEndFor_`, as nextRowOfLine last found it.
    mutable QTextBlock lineEnd_;
    mutable int lineEndFor_ = -1;
    mutable int lineEndGeneration_ = -1;
};

} // namespace Quorvane
