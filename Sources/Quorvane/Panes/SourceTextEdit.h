#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Quorvane {

class LongLineLayout;

// The source pane's text widget: a plain-text editor with a line-number ruler on its left, whose
// pastes and drops go to the pane so that their line breaks reach the exact text unchanged.
class SourceTextEdit final : public QPlainTextEdit {
    Q_OBJECT

public:
    using Insert = std::function<void(const QString&)>;

    // One number of the ruler: where its visual line starts (viewport y) and the 1-based line.
    struct LineLabel {
        int top = 0;
        qsizetype number = 0;

        bool operator==(const LineLabel&) const = default;
    };

    static constexpr int minimumRulerWidth = 44;

    // `hasLineSeparators` tells whether the text holds a U+2028, so that the ruler looks for them
    // only in texts that have some.
    SourceTextEdit(QWidget* parent, Insert insert, std::function<bool()> hasLineSeparators);

    // The line of the exact text a paragraph belongs to (0-based), when paragraphs are not lines
    // one for one: a long line is shown in several.
    void setLineOfParagraph(std::function<qsizetype(qsizetype)> lineOfParagraph)
    {
        lineOfParagraph_ = std::move(lineOfParagraph);
    }
    // The exact text of the selection, which copies and drags carry instead of the shown one.
    void setSelectedExactText(std::function<QString()> selectedExactText)
    {
        selectedExactText_ = std::move(selectedExactText);
    }
    // Alt+Shift with a left-button drag makes a column block: one range per visual line the
    // rectangle crosses, in editor positions, top to bottom. `changed` hears each new shape.
    using ColumnBlockChanged = std::function<void(const std::vector<std::pair<int, int>>&)>;
    void setColumnBlockChanged(ColumnBlockChanged changed) { columnBlockChanged_ = std::move(changed); }
    // Undo and redo as the menu asks for them, by name: `step` (true to undo) takes them, so
    // that they cross the pane's large edits too. Without one they are the editor's own. Unlike
    // the plain editor's, they leave a read-only editor's text as it is, as a line field does.
    void setUndoStep(std::function<void(bool)> step) { undoStep_ = std::move(step); }
    Q_SLOT void undo();
    Q_SLOT void redo();
    // Runs before a change of the text's width while wrapping; the answer runs after it.
    using PlaceKeeper = std::function<std::function<void()>()>;
    void setPlaceKeeper(PlaceKeeper keeper) { placeKeeper_ = std::move(keeper); }
    // Editor positions from the first visible block's start to the last visible block's end.
    std::pair<int, int> visiblePositions() const;
    // The paragraphs that may show, as runs of paragraph numbers (first, last), top to bottom: of
    // a long line's rows, only the parts within the view's width.
    std::vector<std::pair<int, int>> shownParagraphs() const;
    // The vertical scroll value that puts the visual line holding `position` mid-view.
    int centringScrollValue(int position) const;
    // Shows another document, with its own undo stack; the caller owns both documents, and the
    // document needs a plain-text layout.
    void showDocument(QTextDocument* document);
    // As QPlainTextEdit's, and the shown text is laid out again for the new wrap: the editor
    // itself no longer does (see showDocument).
    void setLineWrapMode(LineWrapMode mode);
    void setWordWrapMode(QTextOption::WrapMode mode);
    // Runs `step` with the parts of long rows measured without a layout (see LongLineLayout):
    // for steps that ask where paragraphs are but read no part's lines.
    void measuring(const std::function<void()>& step);
    void setLineNumbersShown(bool shown);
    bool lineNumbersShown() const { return lineNumbersShown_; }
    // A number at every visible visual line, a wrapped line's at each of its parts. LF, CR, CR LF
    // and U+2029 end a paragraph of the editor; U+2028 ends a line inside one.
    std::vector<LineLabel> visibleLineLabels() const;
    // The ruler's width for the largest number it shows.
    static int rulerWidthFor(qsizetype largestNumber);
    // Paints the ruler and widens or narrows it to the largest number painted.
    void paintRuler(QWidget& ruler);
    // The editor position under a viewport point, the parts of a long line's row included.
    int positionAt(const QPointF& viewportPosition) const;
    // Qt's own, run as a walk over the rows (see walkingRows): asked from outside the editor's
    // events (a jump, a search, the end of a transform), they find the caret by walking from the
    // view's top paragraph, which on a long row would lay out every part on the way.
    void ensureCursorVisible();
    using QPlainTextEdit::cursorRect;
    QRect cursorRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void doSetTextCursor(const QTextCursor& cursor) override;
    // Every event of the editor and its viewport runs as a walk over the rows (see walkingRows):
    // focus, the caret's blink, keys and the pointer all ask where the caret is.
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A point of the text as a visual line (block and line within it) and an x in its layout.
    struct VisualPoint {
        int block = 0;
        int line = 0;
        qreal x = 0;
    };

    void placeRuler();
    // Forgets what is known of the shown text's line separators at each change of it.
    void watchContents();
    // Whether the shown text holds a U+2028, asked once per change of it.
    bool hasLineSeparators() const;
    // As hasLineSeparators, as last seen, without looking; true when not known.
    bool mayHaveLineSeparators() const;
    // Qt's editor lays out the whole text again (a pass over every paragraph, which also gives
    // each one a text layout it keeps) whenever it shows a document or its width changes, as the
    // layout's main view. A hidden editor takes that role for our documents, so that a document
    // is laid out only when the width, wrap or font it was laid out for changes.
    void fitLayout(LongLineLayout& rows, int width);
    // The viewport's width once `document` shows: the vertical scroll bar may come or go.
    int viewportWidthFor(const QTextDocument& document) const;
    // The shown document's layout when we set its width.
    LongLineLayout* fittedLayout() const;
    // Lays the shown text out again for a new wrap, and measures the scroll range for it.
    void refitAfterWrapChange();
    // The editor's own measure of its scroll range, run as above.
    Q_SLOT void adjustScrollRange();
    // The layout when it puts the parts of long lines on one row (without wrapping), else null.
    LongLineLayout* rowLayout() const;
    // Whether the editor's own timer event is being passed on inside a walk (see eventFilter).
    bool passingTimer_ = false;
    // Runs `call` as a walk over the rows (see LongLineLayout::beginWalk): Qt's editor, moving
    // the caret or finding the pointer, asks every paragraph between the view's top and the one
    // it wants where it is.
    void walkingRows(const std::function<void()>& call) const;

    // Keys and pointer along rows of parts, and the column-block drag.
    // Moves the caret as one line would for the keys that a row of parts would otherwise break.
    bool moveAlongRow(QKeyEvent& event);
    // Scrolls the caret's row into view, a later part's included.
    void showCaretRow();
    // Moves the view a page of rows up or down and the caret along with it.
    void pageAlongRows(QTextCursor& cursor, bool down, QTextCursor::MoveMode mode);
    // Sets the caret where the pointer is when the editor's own placing missed a part of a row.
    void followPointer(const QPointF& viewportPosition, bool keepAnchor);
    // The visual line under a viewport point: a row of parts is named by its first paragraph's line.
    VisualPoint visualPoint(const QPointF& viewportPosition) const;
    // The editor position at `x` on the visual line `line` of `block` and, at its last line, on
    // the parts that go on on the same row.
    int rowPositionAt(const QTextBlock& block, int line, qreal x) const;
    // The last of `block` and the parts after it on its row that starts at or left of `x`.
    QTextBlock lastPartFrom(const QTextBlock& block, qreal x) const;
    void dragColumnBlock(const QPointF& viewportPosition);

    // Keeps the shaped glyphs of the caret's paragraph between paints (see paintEvent).
    void keepCaretParagraphShaped();

    Insert insert_;
    std::function<bool()> hasLineSeparators_;
    std::function<qsizetype(qsizetype)> lineOfParagraph_;
    std::function<QString()> selectedExactText_;
    QWidget* ruler_;
    bool lineNumbersShown_ = false;
    mutable bool lineSeparatorsKnown_ = false;
    // In the paragraph whose layout keeps its glyphs; a cursor follows the edits.
    QTextCursor shapedAt_;
    mutable bool textHasLineSeparators_ = false;
    int rulerWidth_ = minimumRulerWidth;
    ColumnBlockChanged columnBlockChanged_;
    PlaceKeeper placeKeeper_;
    std::function<void(bool)> undoStep_;
    std::optional<VisualPoint> columnDrag_; // the anchor while a column drag lasts
    QMetaObject::Connection contentsConnection_;
    QMetaObject::Connection contentsChangedConnection_;
    std::unique_ptr<QPlainTextEdit> layoutOwner_;
};

} // namespace Quorvane
