#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Editor/SourceEditHistory.h"
#include "Quorvane/Core/Editor/SourceEditingSession.h"
#include "Quorvane/Core/Editor/SourceEditorPort.h"
#include "Quorvane/Core/Editor/SourceTextMirror.h"
#include "Quorvane/Core/WindowModel/ContentView.h"

#include "Platform/LargeBuffer.h"
#include "Quorvane/Panes/DocumentDisposal.h"
#include "Quorvane/Panes/SourceTextEdit.h"

#include <QColor>
#include <QFuture>
#include <QFutureWatcher>
#include <QPalette>
#include <QTextCursor>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QDialog;
class QKeyEvent;
class QLineEdit;
class QScrollBar;
class QTextDocument;
class QTimer;

namespace Quorvane {

class DocumentWindowController;
class SyntaxHighlightAdapter;

// The active tab's text in a plain-text editor. The tab keeps the exact text; the editor shows a
// mirror of it, and every change the user makes is mapped back onto the exact text. The window
// drives the editor through the port it attaches to the window's EditorSelection. Offsets outside
// the editor widget are UTF-16 units of the exact text.
class SourceEditorPane final : public QWidget, public SourceEditorPort {
    Q_OBJECT

public:
    // Runs a modal dialog and returns its result code; tests answer it without blocking.
    using DialogRunner = std::function<int(QDialog&)>;

    explicit SourceEditorPane(DocumentWindowController& controller, QWidget* parent = nullptr);
    ~SourceEditorPane() override;

    SourceTextEdit* editor() const { return editor_; }
    QWidget* findBar() const { return findBar_; }
    QLineEdit* findField() const { return findField_; }
    const SourceEditHistory& editHistory() const { return session_.history(); }
    // The shown tab's editing: its exact text, history, undo records and column block.
    const SourceEditingSession& session() const { return session_; }
    void setHistoryClock(SourceEditHistory::Clock clock)
    {
        historyClock_ = clock;
        session_.setClock(std::move(clock));
    }
    // A line longer than this is wrapped anywhere: searching a long run without a word boundary
    // for one at every wrapped line would take time that grows with the square of its length.
    static constexpr qsizetype wordWrapLineLength = 10'000;
    // A hidden tab's editor let go of with at least this many characters gives the freed memory
    // back to the system.
    static constexpr qsizetype trimmedDocumentLength = 64 * 1024;
    // A text this long is taken to need the vertical scroller when it is loaded.
    static constexpr qsizetype longTextForScroller = 100'000;
    // A text more than twice this long is shown up to a line break near this many units at
    // once, and the rest goes in piece by piece on later turns, so that the window paints and
    // answers at once. Meanwhile the editor takes no edits and nothing is saved or handed back.
    static constexpr qsizetype firstFillPart = 256 * 1024;
    // ... and up to the line break that ends this many lines, when that comes first.
    static constexpr qsizetype firstFillLines = 4096;
    // The later pieces: the first of this size, each at most twice the one before and within these.
    static constexpr qsizetype fillFirstPiece = 64 * 1024;
    static constexpr qsizetype fillSmallestPiece = 16 * 1024;
    static constexpr qsizetype fillLargestPiece = 256 * 1024;
    // For tests: a smaller first part and piece, so that a short text is filled in pieces.
    void setFillParts(qsizetype firstPart, qsizetype piece)
    {
        fillFirstPart_ = firstPart;
        fillFixedPiece_ = piece;
    }
    // An edit over at least this many paragraphs (removed or inserted) is too large for the
    // editor's own undo, which puts them back one by one: it shows a new document instead, and
    // undo and redo across it switch documents.
    static constexpr qsizetype largeEditParagraphs = 20'000;
    // For tests: fewer paragraphs that count as a large edit.
    void setLargeEditParagraphs(qsizetype paragraphs) { largeEditParagraphs_ = paragraphs; }
    // Wrapping turned on for a document of at least this many paragraphs with no step to undo or
    // redo fills it again rather than laying it out again: Qt gives every paragraph a text layout
    // for the new width, over half a second and some 300 MB for a million lines.
    static constexpr qsizetype refillToWrapParagraphs = 50'000;
    // For tests: fewer paragraphs.
    void setRefillToWrapParagraphs(qsizetype paragraphs) { refillToWrapParagraphs_ = paragraphs; }
    // ... or at least this many units removed or inserted: Qt's editor takes about a second to
    // insert 50 MB, even as one paragraph.
    static constexpr qsizetype largeEditUnits = 1024 * 1024;
    // An edit of a text at least this long (before or after it) is made on a worker: the next
    // text, its mirror and the stretch that differs. Meanwhile the editor takes no edits, as
    // while it fills; the edit is then placed in one step.
    static constexpr qsizetype preparedEditLength = 1024 * 1024;
    // For tests: shorter texts whose edits are made on a worker.
    void setPreparedEditLength(qsizetype length) { preparedEditLength_ = length; }
    bool isPreparingEdit() const override { return prepared_.has_value(); }
    bool changeTextOnWorker(const EditorChangeMaker& make) override;
    // Waits for an edit being made on a worker and places it.
    void finishPreparedEdit();
    // A long text shown afresh, with no mirror made for it, has it made on a worker: meanwhile the
    // editor is empty and takes no key, as while a long text goes in.
    static constexpr qsizetype mirrorOnWorkerLength = 4 * 1024 * 1024;
    // For tests: shorter texts whose mirrors are made on a worker.
    void setMirrorOnWorkerLength(qsizetype length) { mirrorOnWorkerLength_ = length; }
    bool isMakingMirror() const { return makingMirror_.has_value(); }
    // Waits for the mirror being made on a worker and shows its text.
    void finishMakingMirror();
    // Undoes (or redoes) the editor's last step, across a large edit too.
    void undoStep(bool back);
    // Whether the shown text is still going in piece by piece.
    bool isFilling() const { return fill_.has_value(); }
    // Whether a worker is copying a returning long text with room to type.
    bool isMakingRoom() const { return roomWatcher_->isRunning(); }
    // For tests: a shorter text that counts as long for those copies.
    void setRoomOnWorkerLength(qsizetype length) { roomOnWorkerLength_ = length; }
    // The editor's colours, and the bracket pairs of its text for the mate band and Jump to Match.
    SyntaxHighlightAdapter& syntaxHighlighting() const { return *syntaxHighlighting_; }
    void setDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }

    // The undo-history dialog for `history`, not yet shown; each item carries its entry's index.
    static std::unique_ptr<QDialog> makeUndoHistoryDialog(const SourceEditHistory& history, QWidget* parent);

    // What the window drives the editor through.
    void replaceSelection(const QString& text) override;
    void insertAtSelection(const QString& text, std::optional<qsizetype> caretOffset) override;
    bool pasteFromClipboard() override;
    void focusEditor() override;
    void requestUndo() override;
    bool isFocused() const override;
    void openFindBar() override;
    void findNext() override;
    bool isFindBarVisible() const override;
    void dismissFindBar() override;
    void setSelectionRange(IndexRange range) override;
    void showSelectionRange(IndexRange range) override;
    void replaceCharacters(
        IndexRange range, const QString& text, std::optional<IndexRange> selection) override;
    void goToLine(qsizetype line) override;
    void showUndoHistory() override;
    void indentSelection() override;
    void outdentSelection() override;
    EditorMate mateAt(qsizetype caret) override;

    // Restores the state before the entry as one undoable edit; the history stays as it is.
    void rollback(qsizetype index);
    void adjustIndent(bool outdent);

    // The backgrounds painted over the text, each over the ones before it.
    enum class Band { currentLine, findHit, currentHit, mate };
    static QColor bandColor(Band band, const QPalette& palette);
    // The find panel's hits, exact-text ranges, and the current one painted over them. Only the
    // hits in or near the visible part of the text are painted.
    void setFindHighlights(std::vector<IndexRange> ranges, std::optional<IndexRange> current);
    // The column block, exact-text ranges top to bottom; empty when there is none. Setting one
    // of fewer than two ranges selects that range alone.
    std::vector<IndexRange> columnBlock() const;
    void setColumnBlock(const std::vector<IndexRange>& ranges);
    // Puts the block's rows on the clipboard, as plain text and as a block other Quorvane editors
    // paste at their caret's column; a cut then removes them as one undoable edit. False when
    // the block has fewer than two rows on different lines.
    bool copyColumnBlock(bool cut);
    // Pastes a block from the clipboard at the caret's column as one undoable edit; false when
    // the clipboard holds no readable block.
    bool pasteRectangularSelection();
    // Ctrl+V and Shift+Insert: a block first, else the clipboard's plain text.
    void paste();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A document left by a large edit, or by an undo or redo across one, with what its undo
    // stack stands for and where its selection was.
    struct Era {
        QTextDocument* document = nullptr;
        SourceEditingSession::DocumentState state;
        int anchor = 0;
        int position = 0;
        bool wrapAnywhere = false;
        bool leftByRollback = false; // the large edit into the next document was a roll-back
    };
    // The documents before the shown one (oldest first) and after it (newest first).
    struct Eras {
        std::vector<Era> before;
        std::vector<Era> after;
        bool leftByRollback = false; // of the shown document, once it has an after
    };

    // A text tab's editor while another tab is shown: its document, which holds its undo stack,
    // and the editing session that goes with that stack. Kept for as long as the tab lives.
    struct KeptEditor {
        // Null once let go: the document is made again from the session's text when shown.
        QTextDocument* document = nullptr;
        SourceEditingSession session;
        bool wrapAnywhere = false;
        QTextCursor cursor;
        int verticalScroll = 0;
        int horizontalScroll = 0;
        bool partial = false; // left before its fill ended
        // The cursor's ends, kept when the document is let go.
        int anchor = 0;
        int position = 0;
        Eras eras;
    };

    // Reloads the editor when the tab's text no longer matches what it shows, and follows the
    // window's wrap and line-number switches. Another tab, or the hex view, gets the editor it
    // had, or a fresh one: each tab keeps its own undo and history, never another tab's.
    void render();
    // True when the tab's kept editor came back; false when it starts afresh.
    bool switchEditor(const QuorvaneDocumentState& tab);
    void startAfresh(const QuorvaneDocumentState& tab);
    // The session takes the tab's text, with no edit and no history entry.
    void setSessionText(const QuorvaneDocumentState& tab);
    void restoreEditor(KeptEditor kept);
    // Shows `document` in the editor, its signals reaching the pane.
    void showDocument(QTextDocument* document);
    QTextDocument* newDocument();
    // Frees the editors of tabs that are gone.
    void dropClosedTabs();
    // Lets go of the documents of hidden tabs with nothing to undo or redo, all but the one of
    // `justHidden`, which a quick switch back finds as it was: a document's text, paragraphs and
    // layouts cost several times the text, and one made again from the tab's text loses nothing.
    void letGoOfHiddenDocuments(const QUuid& justHidden);
    // Hands the memory of closed tabs and let-go documents back to the system once they are
    // deleted: the allocator keeps freed memory for reuse, which typing in a long text wants.
    void giveBackFreedMemorySoon();
    // Shows `display` without making it an edit: the undo stack starts again from it.
    // Grows the editor document's text buffer for typing, so the first keystroke does not.
    void growDocumentBuffer();
    void loadEditor(const QString& display, qsizetype caretDisplayOffset);
    // Readies memory for the next doubling of the document's text once it is due within the
    // pieces still to come, and hands it over just before the piece that doubles it.
    void readyGrowth(qsizetype adding);
    // Whether turning wrapping on fills the document again (see refillToWrapParagraphs), and the
    // fill, which keeps the selection and the place in view.
    bool refillsToWrap() const;
    void refillToWrap();
    // Where the first part of `display` ends: its whole size when it is shown at once.
    qsizetype firstFillCut(const QString& display) const;
    // The fill of a long text: the next piece goes in at the document's end; a new load, a tab
    // switch or the pane's end stops it.
    void fillNextPiece();
    void stopFill();
    void endFill();
    // Puts the rest in now, for an edit that cannot wait.
    void finishFill();
    // Whether the window wraps lines, so that the parts of a long line are paragraphs of their own
    // rather than one row: only then may a fill's piece end between two of them.
    bool wrapsParts() const;
    // The last display offset the document holds: offsets past it wait for the fill.
    qsizetype shownDisplayEnd() const;
    void applyViewSettings();
    // Whether some line of `text` is longer than `limit`.
    static bool hasLineLongerThan(QStringView text, qsizetype limit);
    // The monospaced system font at its standard size times `zoom`.
    void applyZoom(double zoom);
    void documentChanged(int position, int removed, int added);
    // The exact-text selection the editor shows.
    IndexRange currentSelection() const;
    void select(IndexRange range);
    // Selects and scrolls to `range`, clamped to the text, and focuses the editor when asked.
    void selectRange(IndexRange range, bool focus = true);
    void publishSelection();
    // Replaces `range` of the exact text as one undoable edit, records it and stores the text.
    void editText(IndexRange range, const QString& text);
    // Applies `changed` as one undoable edit of the shown text; false when nothing changed.
    bool replaceText(const QString& changed);
    bool isLargeEdit(qsizetype position, qsizetype removed, const QString& inserted) const
    {
        return isLargeEdit(position, removed, inserted.size(), inserted.count(u'\n'));
    }
    bool isLargeEdit(
        qsizetype position, qsizetype removed, qsizetype inserted, qsizetype insertedBreaks) const;
    // What a worker makes of an edit of a long text.
    struct PreparedResult {
        std::optional<EditorChange> change;
        std::optional<SourceEditingSession::PlannedEdit> edit;
        qsizetype insertedBreaks = 0;
        bool wrapAnywhere = false;
    };
    // An edit asked for while its result is made on a worker, and what comes after it.
    struct PreparedEdit {
        PreparedEdit() { } // as Fill's, for clang 14
        QString before;
        IndexRange beforeSelection;
        bool rollingBack = false;
        std::optional<IndexRange> selection; // asked for after the edit
        bool focusSelection = false;
        QFuture<PreparedResult> result;
    };
    // What a worker makes of a long text shown afresh.
    struct MadeMirror {
        std::shared_ptr<SourceTextMirror> mirror;
        bool wrapAnywhere = false;
    };
    struct MakingMirror {
        QUuid tab;
        QString text;
        QFuture<MadeMirror> result;
    };
    void makeMirrorOnWorker(const QuorvaneDocumentState& tab);
    // Shows the text of the made mirror, or makes one here when the worker could not.
    void placeMadeMirror();
    void dropMakingMirror();
    // Shows the session's text afresh, with `wrapAnywhere` as found for it.
    void showSessionText(bool wrapAnywhere);
    // Starts making the change on a worker.
    void prepareEdit(EditorChangeMaker make);
    // Places the finished edit; nothing when the text changed meanwhile.
    void placePreparedEdit();
    // Lets go of the edit being made: another text or tab is shown.
    void dropPreparedEdit();
    // Applies `edit`, planned from the shown text, as one undo step.
    // `wrapAnywhere`, when known, tells whether the text after it has a line too long to wrap at words.
    void applyPlannedEdit(SourceEditingSession::PlannedEdit edit, qsizetype insertedBreaks,
        std::optional<bool> wrapAnywhere = std::nullopt);
    // Shows the text after `edit` in a new document; the shown one is kept for undo.
    void startDocumentForLargeEdit(
        SourceEditingSession::PlannedEdit edit, std::optional<bool> wrapAnywhere = std::nullopt);
    // An undo (or redo) across a large edit: the document before (or after) it comes back. False
    // when the shown document's own stack has the step.
    bool stepAcrossDocuments(bool back);
    // A large edit replacing the selection typed with `key`; false when the key is no such edit.
    bool replaceLargeSelection(const QKeyEvent& key);
    void dropEras(std::vector<Era>& eras);
    // A column-block edit: one undo step and the given history entry.
    void editBlock(const QString& changed, SourceEditHistory::EditKind kind, IndexRange affected,
        const QString& replacement, const QString& shown, IndexRange selection);
    void deleteColumnBlock();
    void showColumnBlock(std::vector<std::pair<int, int>> shownRanges);
    bool handleEditorKey(const QKeyEvent& key);
    void caretMoved();
    void refreshBands();
    // The caret's line as SourceLines::lineRange bounded to [low, high] finds it, from the ends
    // last found while the text is unchanged: dragging along a line of millions of units read it
    // through at every step.
    IndexRange bandLineRange(const QString& text, qsizetype from, qsizetype low, qsizetype high);
    struct BandLine {
        const QChar* text = nullptr;
        qsizetype size = 0;
        qsizetype low = 0;
        qsizetype high = 0;
        IndexRange line;
    };
    std::optional<BandLine> bandLine_;
    // The window's find matches as the hits to paint, when they changed (or `always`).
    void adoptFindMatches(bool always);

    // What to keep in view across a change of layout: the caret when it was on screen, else the
    // character at the centre.
    struct ViewportAnchor {
        qsizetype characterLocation = 0; // in the shown text
        bool preferSelection = true;
    };
    ViewportAnchor viewportAnchor() const;
    void restoreViewport(const ViewportAnchor& anchor);
    // Runs `change`, then brings the anchor back now and once more on the next turn.
    void keepPlace(const std::function<void()>& change);
    void centerCharacter(qsizetype location);
    // Scrolls without the scroll handlers reacting to the editor's own move.
    void scrollTo(QScrollBar& bar, int value);
    void clampHorizontalScroll();
    void clampHorizontalScrollSoon();
    // Pasted and dropped text goes into the exact text as it is, its CR LF and lone CR included.
    void insertPlainText(const QString& text);
    bool find(bool backward, bool incremental);
    void openFind();
    void closeFind();
    QString shownText() const;

    DocumentWindowController& controller_;
    QWidget* findBar_;
    QLineEdit* findField_;
    SourceTextEdit* editor_;
    QWidget* loadingOverlay_;
    SyntaxHighlightAdapter* syntaxHighlighting_ = nullptr;
    SourceEditHistory::Clock historyClock_ = &QDateTime::currentDateTime;
    SourceEditingSession session_ { historyClock_ };
    // The shown tab's mirror: a tab switch assigns session_ in place, so the reference holds.
    const SourceTextMirror& mirror_ = session_.mirror();
    QUuid shownDocument_;
    bool shownHex_ = false;
    bool wrapAnywhere_ = false;
    DialogRunner runDialog_;
    IndexRange selection_;
    std::map<QUuid, KeptEditor> keptEditors_;
    std::size_t renderedTabCount_ = 0;
    QTimer* freedMemoryTimer_;
    std::array<QMetaObject::Connection, 2> documentConnections_;
    bool updatingEditor_ = false;
    bool keepingBlock_ = false;
    std::vector<IndexRange> findRanges_;
    std::optional<IndexRange> currentFindRange_;
    std::vector<SourceFindMatch> viewFindMatches_;
    std::optional<int> viewFindIndex_;
    bool highlightCurrentLine_ = true;
    bool adjustingScroll_ = false;
    // Finding a long text's bracket pairs takes long: after an edit they wait for a pause.
    QTimer* mateTimer_;
    // A tab that comes back gets room to type in its texts again; a long one's copies are made
    // on a worker, so that the keys typed meanwhile do not wait for them.
    void makeRoomForTypingSoon();
    QFutureWatcher<SourceTextMirror::Room>* roomWatcher_;
    qsizetype roomOnWorkerLength_ = qsizetype(1) << 20;
    struct Fill {
        // Written out: clang 14 takes a nested class with member initialisers for one it cannot
        // yet default-construct, and std::optional's emplace() then finds no constructor.
        Fill() { }
        QString display; // the whole shown text, held until its last piece is in
        qsizetype next = 0;
        qsizetype piece = 0;
        // A selection asked for past what the document holds, made again once it is all in.
        std::optional<IndexRange> selection;
        bool focusSelection = false;
        bool findPending = false;
        bool findBackward = false;
        // Where the view was before the text went in again, brought back at its end unless the
        // user scrolled or moved the caret meanwhile (`viewTaken`).
        std::optional<ViewportAnchor> place;
        bool viewTaken = false;
        // The document's buffers grow as the pieces go in.
        std::unique_ptr<Platform::GrowingBuffers> growing = std::make_unique<Platform::GrowingBuffers>();
        // The size of the memory readied for the document's text to grow into (see readyGrowth).
        quint64 readiedFor = 0;
    };
    std::optional<Fill> fill_;
    QTimer* fillTimer_;
    qsizetype fillFirstPart_ = firstFillPart;
    qsizetype fillFixedPiece_ = 0; // 0: pieces sized to take about half a frame's time
    static constexpr int fillFirstPieceDelay = 50; // ms
    static constexpr qint64 fillPieceNanoseconds = 8'000'000;
    Eras eras_;
    qsizetype largeEditParagraphs_ = largeEditParagraphs;
    qsizetype refillToWrapParagraphs_ = refillToWrapParagraphs;
    std::optional<PreparedEdit> prepared_;
    QFutureWatcher<PreparedResult>* preparedWatcher_;
    qsizetype preparedEditLength_ = preparedEditLength;
    std::optional<MakingMirror> makingMirror_;
    QFutureWatcher<MadeMirror>* mirrorWatcher_;
    qsizetype mirrorOnWorkerLength_ = mirrorOnWorkerLength;
    // Documents let go of: a long one is emptied over later turns, after any fill.
    std::unique_ptr<DocumentDisposal> disposal_;
};

} // namespace Quorvane
