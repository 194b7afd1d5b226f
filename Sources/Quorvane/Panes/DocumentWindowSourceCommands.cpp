#include "Quorvane/Panes/DocumentWindow.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Window/SourceCommands.h"
#include "Quorvane/Panes/FlowRowLayout.h"
#include "Quorvane/Panes/ShortcutLayer.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "Quorvane/Panes/SyntaxHighlightAdapter.h"
#include "Quorvane/Panes/SourceStatusRow.h"

#include <QSplitter>

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace Quorvane {

void DocumentWindow::installSourceCommands()
{
    sourceCommands_ = new SourceCommands(controller_, this);
    statusRow_ = new SourceStatusRow(controller_, *sourceCommands_, this);
    auto* layout = qobject_cast<QBoxLayout*>(this->layout());
    // The row heads the main region, where the source editor is.
    layout->insertWidget(layout->indexOf(mainRegion_), statusRow_);

    if (auto* rows = qobject_cast<QBoxLayout*>(header_->layout()))
        if (auto* controls = dynamic_cast<FlowRowLayout*>(rows->itemAt(0)->layout())) {
            snippetsButton_ = SourceMenus::snippetsMenuButton(*sourceCommands_, controller_, header_);
            controls->insertWidget(controls->indexOf(applyButton_) + 1, snippetsButton_);
        }

    // The editor's own menu gives way to the window's.
    SourceTextEdit* editor = sourcePane_->editor();
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint& position) {
        SourceMenus::contextMenu(*sourceCommands_, this)->popup(editor->viewport()->mapToGlobal(position));
    });

    SourceCommands& commands = *sourceCommands_;
    using R = ShortcutRowId;
    const std::pair<R, std::function<void()>> table[] = {
        {R::jumpToMatch, [&commands] { commands.jumpToMate(); }},
        {R::selectMatchBlock, [&commands] { commands.selectMateBlock(); }},
        {R::pathQuery,
         [this, &commands] {
             const AppMode mode = controller_.view().effectiveMode();
             if (mode == AppMode::json || mode == AppMode::xml)
                 commands.promptForPath();
         }},
        {R::snippetsShortcut, [this] { openSnippetsShortcutMenu(); }},
        {R::documentTop, [&commands] { commands.handleDocumentBoundaryShortcut(true); }},
        {R::documentEnd, [&commands] { commands.handleDocumentBoundaryShortcut(false); }},
    };
    for (const auto& [row, action] : table)
        shortcutLayer_->bind(row, action);
    using Action = SourceCommands::FormatAction;
    const std::pair<R, Action> formatting[] = {
        {R::bold, Action::bold},         {R::italic, Action::italic},     {R::link, Action::link},
        {R::heading1, Action::heading1}, {R::heading2, Action::heading2}, {R::heading3, Action::heading3},
    };
    for (const auto& [row, action] : formatting)
        shortcutLayer_->bind(row, [&commands, format = action] { commands.applyFormatting(format); });
    controller_.bus().observe(QuorvaneMenuAction::shortcutSnippets, this,
                              [this](const CommandNotification&) { openSnippetsShortcutMenu(); });
    renderSourceCommands();
}

void DocumentWindow::renderSourceCommands()
{
    if (!sourceCommands_)
        return;
    const AppMode mode = controller_.view().effectiveMode();
    // Disabled, not merely idle: outside markdown and html Ctrl+K must reach the editor.
    const bool formatting = mode == AppMode::markdown || mode == AppMode::html;
    for (const ShortcutRowId row : {ShortcutRowId::bold, ShortcutRowId::italic, ShortcutRowId::link,
                                    ShortcutRowId::heading1, ShortcutRowId::heading2, ShortcutRowId::heading3})
        shortcutLayer_->setEnabled(row, formatting);
    if (snippetsButton_)
        snippetsButton_->setVisible(hasSnippets(mode));
    // The row goes with the source editor: not in the hex view, nor while only the rendered view shows.
    const QuorvaneDocumentState& tab = controller_.view().activeDocument();
    const bool sourceHidden = isPreviewCapable(controller_.view().effectiveMode()) && tab.hideRaw;
    statusRow_->setVisible(!tab.hexViewEnabled && !sourceHidden);
}

void DocumentWindow::openSnippetsShortcutMenu()
{
    if (!isActiveWindow() && QApplication::activeWindow() != nullptr)
        return;
    if (!hasSnippets(controller_.view().effectiveMode()))
        return;
    SourceMenus::snippetsPopup(*sourceCommands_, controller_, this)->popup(QCursor::pos());
}

} // namespace Quorvane
