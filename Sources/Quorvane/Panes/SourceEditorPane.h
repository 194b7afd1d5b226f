#pragma once

#include "Quorvane/Core/QuorvaneDocumentState.h"
#include "Quorvane/Core/SourceEditHistory.h"
#include "Quorvane/Core/SourceTextMirror.h"

#include "Quorvane/Panes/SourceTextEdit.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QDialog;
class QLineEdit;

namespace Quorvane {

class DocumentWindowController;
class SyntaxHighlightAdapter;

// The active tab's text in a plain-text editor. The tab keeps the exact text; the editor shows a
// mirror of it, and every change the user makes is mapped back onto the exact text. The window
// drives the editor through the operations installed on its EditorSelection. Offsets outside the
// editor widget are UTF-16 units of the exact text.
class SourceEditorPane final : public QWidget {
    Q_OBJECT

public:
    // Runs a modal dialog and returns its result code; tests answer it without blocking.
    using DialogRunner = std::function<int(QDialog&)>;

    explicit SourceEditorPane(DocumentWindowController& controller, QWidget* parent = nullptr);

    SourceTextEdit* editor() const { return editor_; }
    // Covers the editor while the tab's launch file is being read.
    QWidget* loadingOverlay() const { return loadingOverlay_; }
    QWidget* findBar() const { return findBar_; }
    QLineEdit* findField() const { return findField_; }
    const SourceEditHistory& editHistory() const { return history_; }
    void setHistoryClock(SourceEditHistory::Clock clock)
    {
        historyClock_ = clock;
        history_.setClock(std::move(clock));
    }
    // A tab in the hex view shows at most this many bytes as a read-only dump, and a line saying
    // how many more there are.
    static constexpr qsizetype shownDumpBytes = 1024 * 1024;
    // A line longer than this is wrapped anywhere: searching a long run without a word boundary
    // for one at every wrapped line would take time that grows with the square of its length.
    static constexpr qsizetype wordWrapLineLength = 10'000;
    // The editor's colours, and the bracket pairs of its text for the mate band and Jump to Match.
    SyntaxHighlightAdapter& syntaxHighlighting() const { return *syntaxHighlighting_; }
    void setDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }

    // The undo-history dialog for `history`, not yet shown; each item carries its entry's index.
    static std::unique_ptr<QDialog> makeUndoHistoryDialog(const SourceEditHistory& history, QWidget* parent);
    void showUndoHistory();
    // Restores the state before the entry as one undoable edit; the history stays as it is.
    void rollback(qsizetype index);
    void adjustIndent(bool outdent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the editor's undo stack holds at one of its positions: the breaks of the exact text,
    // which the editor's own text cannot tell apart, and whether a roll-back made that state.
    struct UndoRecord {
        SourceTextMirror::BreakRuns breaks;
        bool rollback = false;
    };

    // Reloads the editor when the tab's text no longer matches what it shows, and follows the
    // window's wrap and line-number switches. Another tab, or the hex view, gets an editor of its
    // own: history, undo, find bar and long-line wrapping start afresh.
    void render();
    void startAfresh(const QuorvaneDocumentState& tab);
    // Shows `display` without making it an edit: the undo stack starts again from it.
    void loadEditor(const QString& display, qsizetype caretDisplayOffset);
    void applyViewSettings();
    // The monospaced system font at its standard size times `zoom`.
    void applyZoom(double zoom);
    void installBridge();
    void documentChanged(int position, int removed, int added);
    // The exact-text selection the editor shows.
    IndexRange currentSelection() const;
    void select(IndexRange range);
    // Selects, scrolls to and focuses `range`, clamped to the text.
    void selectRange(IndexRange range);
    void publishSelection();
    // Replaces `range` of the exact text as one undoable edit, records it and stores the text.
    void editText(IndexRange range, const QString& text);
    void rememberUndoState(bool rollback);
    // Column blocks on the clipboard are not supported yet: a plain paste follows.
    bool pasteRectangularSelection() { return false; }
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
    SourceTextMirror mirror_;
    SourceEditHistory history_;
    SourceEditHistory::Clock historyClock_ = &QDateTime::currentDateTime;
    QUuid shownDocument_;
    bool shownHex_ = false;
    SharedBytes shownBinary_;
    bool wrapAnywhere_ = false;
    DialogRunner runDialog_;
    IndexRange selection_;
    std::map<int, UndoRecord> undoRecords_; // keyed by the editor's count of undo steps
    int undoPosition_ = 0;
    bool commandAdded_ = false;
    bool updatingEditor_ = false;
    bool rollingBack_ = false;
};

} // namespace Quorvane
