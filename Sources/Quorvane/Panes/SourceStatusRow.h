#pragma once

#include "Quorvane/Core/Window/SourceCommands.h"

#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace Quorvane {

class DocumentWindowController;
class PathStatusRow;

// Builds the editor's context menu, the header's snippets menu and the snippets pop-up from the
// source commands; every menu is rebuilt when it opens.
namespace SourceMenus {

QMenu* contextMenu(SourceCommands& commands, QWidget* parent);
void fillSnippetsMenu(QMenu& menu, SourceCommands& commands, AppMode mode);
QMenu* snippetsPopup(SourceCommands& commands, DocumentWindowController& controller, QWidget* parent);
// The header's "Snippets" button: present only when the mode has snippets.
QToolButton* snippetsMenuButton(
    SourceCommands& commands, DocumentWindowController& controller, QWidget* parent);

} // namespace SourceMenus

// The source pane's status row: title, caret position, markup toolbar, Wrap and Lines, and the
// selection badge.
class SourceStatusRow final : public QWidget {
    Q_OBJECT

public:
    SourceStatusRow(
        DocumentWindowController& controller, SourceCommands& commands, QWidget* parent = nullptr);

    QLabel* cursorLabel() const { return cursorLabel_; }
    QLabel* badge() const { return badge_; }
    QWidget* markupToolbar() const { return markupToolbar_; }
    PathStatusRow* pathBar() const { return pathBar_; }
    void refresh();

private:
    DocumentWindowController& controller_;
    SourceCommands& commands_;
    QLabel* cursorLabel_;
    QWidget* pathSeparator_;
    PathStatusRow* pathBar_;
    QWidget* markupSeparator_;
    QWidget* markupToolbar_;
    std::vector<std::pair<QToolButton*, std::function<bool(AppMode)>>> markupButtons_;
    QToolButton* wrap_;
    QToolButton* lines_;
    QLabel* badge_;
};

} // namespace Quorvane
