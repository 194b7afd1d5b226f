#include "Quorvane/Panes/SourceEditorPane.h"

#include "Quorvane/Core/DocumentWindowController.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorvane {

SourceEditorPane::SourceEditorPane(DocumentWindowController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), editor_(new QPlainTextEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor_);
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor_->setLineWrapMode(controller_.view().editorWordWrap ? QPlainTextEdit::WidgetWidth
                                                               : QPlainTextEdit::NoWrap);
    editor_->setTabChangesFocus(false);

    connect(editor_->document(), &QTextDocument::contentsChange, this, &SourceEditorPane::documentChanged);
    connect(editor_, &QPlainTextEdit::selectionChanged, this, &SourceEditorPane::publishSelection);
    connect(editor_, &QPlainTextEdit::cursorPositionChanged, this, &SourceEditorPane::publishSelection);
    connect(&controller_, &DocumentWindowController::stateChanged, this, &SourceEditorPane::render);
    installBridge();
    render();
}

QString SourceEditorPane::shownText() const
{
    QString raw = editor_->document()->toRawText();
    raw.replace(QChar(0x2029), u'\n');
    return raw;
}

void SourceEditorPane::render()
{
    const QString& text = controller_.view().editor();
    if (text == mirror_.text())
        return;
    mirror_.setText(text);
    // A change the editor already shows (a transform made as an edit) keeps its undo history.
    if (shownText() == mirror_.displayText())
        return;
    const QScopedValueRollback guard(updatingEditor_, true);
    editor_->setPlainText(mirror_.displayText());
}

void SourceEditorPane::documentChanged(int position, int removed, int added)
{
    if (updatingEditor_)
        return;
    QTextCursor cursor(editor_->document());
    cursor.setPosition(position);
    cursor.setPosition(std::min(position + added, editor_->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    if (!mirror_.applyEdit(position, removed, cursor.selectedText()))
        mirror_.setText(shownText());
    controller_.setEditorText(mirror_.text());
}

void SourceEditorPane::publishSelection()
{
    const QTextCursor cursor = editor_->textCursor();
    const qsizetype start = mirror_.textOffset(cursor.selectionStart());
    const qsizetype end = mirror_.textOffset(cursor.selectionEnd());
    const IndexRange range{start, end - start};
    controller_.editorSelection().publish(range, {range}, mirror_.text().size());
}

void SourceEditorPane::installBridge()
{
    EditorSelection& bridge = controller_.editorSelection();
    const QPointer<SourceEditorPane> pane(this);
    bridge.focusEditor = [pane] {
        if (pane)
            pane->editor_->setFocus();
    };
    bridge.requestUndo = [pane] {
        if (pane && pane->editor_->document()->isUndoAvailable())
            pane->editor_->undo();
    };
    bridge.isFocused = [pane] { return pane && pane->editor_->hasFocus(); };
    bridge.setSelectionRange = [pane](IndexRange range) {
        if (!pane)
            return;
        const IndexRange clamped = EditorSelection::clamped(range, pane->mirror_.text().size());
        QTextCursor cursor = pane->editor_->textCursor();
        cursor.setPosition(static_cast<int>(pane->mirror_.displayOffset(clamped.location)));
        cursor.setPosition(static_cast<int>(pane->mirror_.displayOffset(clamped.location + clamped.length)),
                           QTextCursor::KeepAnchor);
        pane->editor_->setTextCursor(cursor);
        pane->editor_->ensureCursorVisible();
        pane->editor_->setFocus();
    };
    // An edit of the editor, so its undo takes it back; the caller stores the exact text.
    bridge.replaceCharacters = [pane](IndexRange range, const QString& text, std::optional<IndexRange> selection) {
        if (!pane)
            return;
        const IndexRange clamped = EditorSelection::clamped(range, pane->mirror_.text().size());
        QString changed = pane->mirror_.text();
        changed.replace(clamped.location, clamped.length, text);
        // Edit only the part of the shown text that differs: a CR at either end of the result may
        // pair with a neighbouring LF into one line break.
        SourceTextMirror next(changed);
        const QString& before = pane->mirror_.displayText();
        const QString& after = next.displayText();
        qsizetype prefix = 0;
        while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < before.size() - prefix && suffix < after.size() - prefix
               && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
            ++suffix;
        {
            const QScopedValueRollback guard(pane->updatingEditor_, true);
            QTextCursor cursor = pane->editor_->textCursor();
            cursor.setPosition(static_cast<int>(prefix));
            cursor.setPosition(static_cast<int>(before.size() - suffix), QTextCursor::KeepAnchor);
            cursor.insertText(after.mid(prefix, after.size() - prefix - suffix));
        }
        pane->mirror_ = std::move(next);
        const IndexRange chosen = selection.value_or(IndexRange{clamped.location + text.size(), 0});
        QTextCursor cursor = pane->editor_->textCursor();
        cursor.setPosition(static_cast<int>(pane->mirror_.displayOffset(chosen.location)));
        cursor.setPosition(static_cast<int>(pane->mirror_.displayOffset(chosen.location + chosen.length)),
                           QTextCursor::KeepAnchor);
        pane->editor_->setTextCursor(cursor);
    };
}

} // namespace Quorvane
