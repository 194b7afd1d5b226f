/*
 * Sets up the window's source commands and keeps their controls in step with the controller's
 * state. Installation creates the command object first, because the status row, the snippets
 * button and the menus take a reference to it. It then walks the command table, binding handlers
 * to the shortcut layer and the command bus, and ends with a first render. Later renders just
 * enable, disable, show or hide what was installed.
 */
#include "Quorvane/Panes/DocumentWindow.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Window/CommandTable.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Window/SourceCommands.h"
#include "Quorvane/Panes/FlowRowLayout.h"
#include "Quorvane/Panes/ShortcutLayer.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "Quorvane/Panes/SourceStatusRow.h"
#include "Quorvane/Panes/SyntaxHighlightAdapter.h"

#include <QSplitter>

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include <cassert>

using namespace Qt::StringLiterals;

namespace Quorvane {

// The header, main region, source pane, Apply button and shortcut layer must exist before this
// runs, since it dereferences them or places new widgets beside them.
void DocumentWindow::installSourceCommands()
{
    sourceCommands_ = new SourceCommands(controller_, this);
    statusRow_ = new SourceStatusRow(controller_, *sourceCommands_, this);
    auto* layout = qobject_cast<QBoxLayout*>(this->layout());
    // The row heads the main region, where the source editor is.
    layout->insertWidget(layout->indexOf(mainRegion_), statusRow_);

    // When the header's first row is not a flow layout, no button is made and snippetsButton_
    // stays null, which is why rendering tests it.
    if (auto* rows = qobject_cast<QBoxLayout*>(header_->layout()))
        if (auto* controls = dynamic_cast<FlowRowLayout*>(rows->itemAt(0)->layout())) {
            snippetsButton_ = SourceMenus::snippetsMenuButton(*sourceCommands_, controller_, header_);
            controls->insertWidget(controls->indexOf(applyButton_) + 1, snippetsButton_);
        }

    // The editor's own menu gives way to the window's.
    SourceTextEdit* editor = sourcePane_->editor();
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, so it is mapped from the
    // viewport rather than from the editor's outer frame.
    connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint& position) {
        SourceMenus::contextMenu(*sourceCommands_, this)->popup(editor->viewport()->mapToGlobal(position));
    });

    for (const CommandEntry& command : CommandTable::entries()) {
        std::function<void()> action;
        // The handler is copied into the closure, while the view is fetched at each call, so a
        // command acts on the state of that moment and not on that of installation.
        if (const auto* handler = std::get_if<SourceHandler>(&command.handler))
            action = [this, run = *handler] { run(*sourceCommands_, controller_.view()); };
        else if (std::holds_alternative<PaneHandler>(command.handler))
            action = paneHandler(command.id);
        // Entries with neither kind of handler leave the action empty and get no binding.
        if (!action)
            continue;
        if (command.hasRow() && !command.keys.isEmpty())
            shortcutLayer_->bind(command.id, action);
        // The source commands observe their own names; the window observes those it carries out itself.
        if (std::holds_alternative<PaneHandler>(command.handler) && !command.busName.isEmpty())
            controller_.bus().observe(
                command.busName, this, [action](const CommandNotification&) { action(); });
    }
    renderSourceCommands();
}

void DocumentWindow::renderSourceCommands()
{
    // A render that comes before installation stops here, before it reaches the status row, which
    // is still null then.
    if (!sourceCommands_)
        return;
    const AppMode mode = controller_.view().effectiveMode();
    // Disabled, not merely idle: outside markdown and html Ctrl+K must reach the editor.
    const bool formatting = mode == AppMode::markdown || mode == AppMode::html;
    for (const CommandEntry& command : CommandTable::entries()) {
        if (command.markupOnly)
            shortcutLayer_->setEnabled(command.id, formatting);
    }
    if (snippetsButton_)
        snippetsButton_->setVisible(hasSnippets(mode));
    // The row goes with the source editor: not in the hex view, nor while only the rendered view shows.
    const QuorvaneDocumentState& tab = controller_.view().activeDocument();
    // The hide-raw flag counts just in modes with a preview: a tab that has it set in another mode
    // keeps its status row, unless the hex view is on.
    const bool sourceHidden = isPreviewCapable(controller_.view().effectiveMode()) && tab.hideRaw();
    statusRow_->setVisible(!tab.hexViewEnabled() && !sourceHidden);
}

// A table entry with a PaneHandler needs a case here. Without one, installation asserts in debug
// builds; with asserts off, the empty function makes it skip the entry.
std::function<void()> DocumentWindow::paneHandler(CommandId id)
{
    switch (id) {
    case CommandId::shortcutSnippets:
        return [this] { openSnippetsShortcutMenu(); };
    default:
        assert(false && "a command the window does not carry out");
        return {};
    }
}

void DocumentWindow::openSnippetsShortcutMenu()
{
    // Gives way to another active window of this application. When none is active, activeWindow()
    // is null and the menu still opens.
    if (!isActiveWindow() && QApplication::activeWindow() != nullptr)
        return;
    // The same test hides the snippets button, so shortcut and button agree on the mode.
    if (!hasSnippets(controller_.view().effectiveMode()))
        return;
    SourceMenus::snippetsPopup(*sourceCommands_, controller_, this)->popup(QCursor::pos());
}

} // namespace Quorvane
