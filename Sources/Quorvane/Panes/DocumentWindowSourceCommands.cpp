#include "Quorvane/Panes/DocumentWindow.h"

#include "Quorvane/Core/CommandBus.h"
#include "Quorvane/Core/DocumentWindowController.h"
#include "Quorvane/Core/QuorvaneMenuAction.h"
#include "Quorvane/Core/SourceCommands.h"
#include "Quorvane/Panes/PreviewPane.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "Quorvane/Panes/SyntaxHighlightAdapter.h"
#include "Quorvane/Panes/SourceStatusRow.h"

#include <QSplitter>

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

QShortcut* sourceShortcut(const char16_t* keys, QWidget* window)
{
    auto* shortcut = new QShortcut(QKeySequence(QString::fromUtf16(keys)), window);
    shortcut->setContext(Qt::WindowShortcut);
    return shortcut;
}

} // namespace

void DocumentWindow::installSourceCommands()
{
    sourceCommands_ = new SourceCommands(controller_, this);
    statusRow_ = new SourceStatusRow(controller_, *sourceCommands_, this);
    auto* layout = qobject_cast<QBoxLayout*>(this->layout());
    // The row heads the main region, where the source editor is.
    layout->insertWidget(layout->indexOf(mainRegion_), statusRow_);

    if (auto* rows = qobject_cast<QBoxLayout*>(header_->layout()))
        if (auto* controls = qobject_cast<QBoxLayout*>(rows->itemAt(0)->layout())) {
            snippetsButton_ = SourceMenus::snippetsMenuButton(*sourceCommands_, controller_, header_);
            controls->insertWidget(controls->indexOf(transformGroup_) + 1, snippetsButton_);
        }

    // The editor's own menu gives way to the window's.
    SourceTextEdit* editor = sourcePane_->editor();
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint& position) {
        SourceMenus::contextMenu(*sourceCommands_, this)->popup(editor->viewport()->mapToGlobal(position));
    });

    SourceCommands& commands = *sourceCommands_;
    commands.navigateToPath = [this](const QString& path) { controller_.navigateToPath(path); };
    commands.bracketMate = [this](qsizetype caret) { return sourcePane_->syntaxHighlighting().mateIndex().mate(caret); };
    previewPane_->setPathPrompt([&commands] { commands.promptForPath(); });
    const std::pair<const char16_t*, std::function<void()>> table[] = {
        {u"Ctrl+M", [&commands] { commands.jumpToMate(); }},
        {u"Shift+Ctrl+M", [&commands] { commands.selectMateBlock(); }},
        {u"Alt+Ctrl+F",
         [this, &commands] {
             const AppMode mode = controller_.view().effectiveMode();
             if (mode == AppMode::json || mode == AppMode::xml)
                 commands.promptForPath();
         }},
        {u"Alt+Ctrl+I", [this] { openSnippetsShortcutMenu(); }},
        {u"Ctrl+Up", [&commands] { commands.handleDocumentBoundaryShortcut(true); }},
        {u"Ctrl+Down", [&commands] { commands.handleDocumentBoundaryShortcut(false); }},
    };
    for (const auto& [keys, action] : table)
        connect(sourceShortcut(keys, this), &QShortcut::activated, this, action);
    using Action = SourceCommands::FormatAction;
    const std::pair<const char16_t*, Action> formatting[] = {
        {u"Ctrl+B", Action::bold},         {u"Ctrl+I", Action::italic},       {u"Ctrl+K", Action::link},
        {u"Ctrl+1", Action::heading1},     {u"Ctrl+2", Action::heading2},     {u"Ctrl+3", Action::heading3},
    };
    for (const auto& [keys, action] : formatting) {
        QShortcut* shortcut = sourceShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [&commands, action] { commands.applyFormatting(action); });
        formattingShortcuts_.push_back(shortcut);
    }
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
    for (QShortcut* shortcut : formattingShortcuts_)
        shortcut->setEnabled(formatting);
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
