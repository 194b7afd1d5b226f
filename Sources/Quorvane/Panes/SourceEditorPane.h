#pragma once

#include "Quorvane/Core/SourceTextMirror.h"

#include <QWidget>

class QPlainTextEdit;

namespace Quorvane {

class DocumentWindowController;

// The active tab's text in a plain-text editor. The tab keeps the exact text; the editor shows a
// mirror of it, and every change the user makes is mapped back onto the exact text.
class SourceEditorPane final : public QWidget {
    Q_OBJECT

public:
    explicit SourceEditorPane(DocumentWindowController& controller, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return editor_; }

private:
    // Reloads the editor when the tab's text no longer matches what it shows.
    void render();
    void installBridge();
    void documentChanged(int position, int removed, int added);
    void publishSelection();
    QString shownText() const;

    DocumentWindowController& controller_;
    QPlainTextEdit* editor_;
    SourceTextMirror mirror_;
    bool updatingEditor_ = false;
};

} // namespace Quorvane
