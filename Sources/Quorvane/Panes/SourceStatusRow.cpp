/*
 * Builds the snippet and context menus and the status row over the source editor, and keeps the
 * row in step with the window. Menu entries and buttons hold no document state: they call into
 * SourceCommands or the window controller, which have to outlive them. The row creates its widgets
 * once in the constructor; after that, refresh() reads the controller's state on each state or
 * selection change and only shows, hides or relabels them. Clicks go the other way, to the
 * commands and the controller, and the row shows their effect at the next refresh.
 */
#include "Quorvane/Panes/SourceStatusRow.h"
#include "Quorvane/Panes/LiteralTitle.h"

#include "Quorvane/Panes/CommandKeys.h"
#include "Quorvane/Panes/FlowRowLayout.h"
#include "Quorvane/Panes/PathStatusRow.h"
#include "Quorvane/Panes/TitlebarAccessoryView.h"

#include "Quorvane/Core/Editor/DataURIImage.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"

#include <QCursor>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

using Action = SourceCommands::FormatAction;

// The colour is set as a palette role, not as a fixed value, so the label follows a change of
// theme.
QLabel* smallLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(11);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// "Bold (Ctrl+B)": the shortcut in the desktop's own text.
QString withShortcut(const QString& help, CommandId command)
{
    return help + u" ("_s + commandKeysText(command) + u')';
}

// Serves as the visibility test of the text formatting buttons; refresh() calls it with the
// current mode.
bool formatting(AppMode mode)
{
    return mode == AppMode::markdown || mode == AppMode::html;
}

} // namespace

namespace SourceMenus {

// The menu deletes itself once closed, so a caller must not keep the pointer or show the menu a
// second time. Handlers are connected with the menu as context and end with it.
QMenu* contextMenu(SourceCommands& commands, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const SourceCommands::MenuEntry& entry : commands.editorContextMenuItems()) {
        switch (entry.kind) {
        case SourceCommands::MenuEntry::Kind::separator:
            menu->addSeparator();
            break;
        case SourceCommands::MenuEntry::Kind::action:
            QObject::connect(menu->addAction(entry.title), &QAction::triggered, menu, entry.action);
            break;
        // Each handler holds its own copy of the snippet, as it runs after this loop and its
        // entries are gone. Qt reads an ampersand in a menu title as a mnemonic mark; snippet
        // names go through literalTitle, command titles are passed as they stand.
        case SourceCommands::MenuEntry::Kind::snippets: {
            QMenu* submenu = menu->addMenu(entry.title);
            for (const Snippet& snippet : entry.snippets)
                QObject::connect(submenu->addAction(literalTitle(snippet.name)), &QAction::triggered, menu,
                    [&commands, snippet] { commands.insertSnippet(snippet); });
            break;
        }
        }
    }
    return menu;
}

// Fills a menu that lives on between openings: the commands come first, then a separator, then the
// mode's snippets by group.
void fillSnippetsMenu(QMenu& menu, SourceCommands& commands, AppMode mode)
{
    // Without this, each opening would add the same entries again.
    menu.clear();
    for (const SourceCommands::MenuEntry& entry : commands.snippetsMenuCommands())
        QObject::connect(menu.addAction(entry.title), &QAction::triggered, &menu, entry.action);
    menu.addSeparator();
    const auto addSnippets = [&commands, &menu](QMenu& into, const std::vector<Snippet>& list) {
        for (const Snippet& snippet : list)
            QObject::connect(into.addAction(literalTitle(snippet.name)), &QAction::triggered, &menu,
                [&commands, snippet] { commands.insertSnippet(snippet); });
    };
    // A group with an empty key has no submenu of its own: its snippets go straight into the top
    // menu. Within a group, the loose snippets stand before the nested submenus.
    for (const auto& [key, group] : snippetMenuGroups(snippets(mode))) {
        QMenu* into = key.isEmpty() ? &menu : menu.addMenu(literalTitle(key));
        addSnippets(*into, group.root);
        for (const auto& [title, list] : group.submenus)
            addSnippets(*into->addMenu(literalTitle(title)), list);
    }
}

// Unlike the other menus, this one inserts nothing itself: a choice sends the item's tag to the
// controller's shortcut target. The tags come from the prepareSnippetsPopup() call made here, so
// each pop-up is built from a fresh call. It too is deleted on closing.
QMenu* snippetsPopup(SourceCommands& commands, DocumentWindowController& controller, QWidget* parent)
{
    auto* menu = new QMenu(u"Snippets"_s, parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const SourceCommands::PopupGroup& group : commands.prepareSnippetsPopup()) {
        QMenu* into = group.title.isEmpty() ? menu : menu->addMenu(literalTitle(group.title));
        for (const auto& [tag, snippet] : group.items)
            QObject::connect(into->addAction(literalTitle(snippet.name)), &QAction::triggered, menu,
                [&controller, tag = tag] {
                    controller.snippetsShortcutTarget().handleSnippetSelection(tag);
                });
    }
    return menu;
}

// The parent must not be null, as its palette colours the icon. That colour is read once, when the
// button is made.
QToolButton* snippetsMenuButton(
    SourceCommands& commands, DocumentWindowController& controller, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(u"snippetsMenu"_s);
    button->setText(u"Snippets"_s);
    button->setIcon(TitlebarAccessoryView::symbol(u"tag"_s, parent->palette().color(QPalette::ButtonText)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setMaximumWidth(140);
    // The button has no action of its own, so a press opens the menu at once.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolTip(
        u"Insert a pre-canned snippet for the current mode at the cursor (%1; then ↓↩ or ↓→↩ in submenus)"_s
            .arg(commandKeysText(CommandId::shortcutSnippets)));
    // setMenu() does not take ownership: the menu is freed because the button is its parent.
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    // The mode is read at each opening, so the menu fits the document shown then, not the one
    // shown when the button was made.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &commands, &controller] {
        fillSnippetsMenu(*menu, commands, controller.view().effectiveMode());
    });
    return button;
}

} // namespace SourceMenus

// Widgets are added in the order they appear on the row. The pointer members have no initial
// values, so refresh() may run only after all of them are set, which is why it is called last.
SourceStatusRow::SourceStatusRow(
    DocumentWindowController& controller, SourceCommands& commands, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , commands_(commands)
{
    setObjectName(u"sourceStatusRow"_s);
    // The badge goes on a line of its own when the row has no room for it.
    auto* row = new FlowRowLayout(6, this);
    row->setContentsMargins(12, 8, 12, 0);
    row->addWidget(smallLabel(u"Source / Editor"_s, this));
    row->addWidget(smallLabel(u"·"_s, this));
    cursorLabel_ = smallLabel(QString(), this);
    cursorLabel_->setObjectName(u"cursorPositionLabel"_s);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    // The minimum width below is measured in this same font; a change to one must go with the
    // other.
    cursorLabel_->setFont(mono);
    // Room for a long position and a selection, so that the row does not flow anew as they grow.
    cursorLabel_->setMinimumWidth(
        QFontMetrics(mono).horizontalAdvance(u"Ln 99999, Col 9999  ·  Sel 999999"_s));
    row->addWidget(cursorLabel_);

    // Each separator moves to a new line with what it leads: they are shown and hidden together.
    const auto group = [this, row] {
        // The dot and what follows it share this parent, which is added to the row as one item.
        auto* widget = new QWidget(this);
        auto* line = new QHBoxLayout(widget);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(smallLabel(u"·"_s, widget));
        row->addWidget(widget);
        return std::pair { widget, line };
    };
    const auto [pathGroup, pathLine] = group();
    // This holds the whole group, dot and path bar, so hiding it leaves no stray separator.
    pathSeparator_ = pathGroup;
    pathBar_ = new PathStatusRow(
        controller_, [this] { commands_.promptForPath(); }, pathGroup);
    pathLine->addWidget(pathBar_);

    const auto [markupGroup, markupLine] = group();
    markupSeparator_ = markupGroup;
    markupToolbar_ = new QWidget(markupGroup);
    markupLine->addWidget(markupToolbar_);
    markupToolbar_->setObjectName(u"markupToolbar"_s);
    auto* buttons = new QHBoxLayout(markupToolbar_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(3);
    // Makes one toolbar button and files it with the test that tells in which modes it shows. The
    // lambda captures by reference, which works because it is called only within this constructor.
    const auto add = [&](const QString& title, QFont::Weight weight, const QString& help,
                         std::function<bool(AppMode)> shown, std::function<void()> action) {
        auto* button = new QToolButton(markupToolbar_);
        button->setText(title);
        button->setToolTip(help);
        // Words and symbols are told apart by length: "Link" has four characters and gets the
        // fixed font and a width of at least 26, while "H1" has two and keeps the button's font
        // and a minimum of 20.
        QFont font = title.size() > 2 ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : button->font();
        font.setPointSize(10);
        font.setWeight(weight);
        button->setFont(font);
        button->setMinimumSize(title.size() > 2 ? 26 : 20, 18);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(button, &QToolButton::clicked, this, std::move(action));
        buttons->addWidget(button);
        markupButtons_.emplace_back(button, std::move(shown));
    };
    // The returned handler runs long after the constructor, so it holds the action by value.
    const auto format
        = [this](Action action) { return [this, action] { commands_.applyFormatting(action); }; };
    add(u"B"_s, QFont::Bold, withShortcut(u"Bold"_s, CommandId::bold), formatting, format(Action::bold));
    add(u"I"_s, QFont::Normal, withShortcut(u"Italic"_s, CommandId::italic), formatting,
        format(Action::italic));
    add(u"Link"_s, QFont::Normal, withShortcut(u"Link"_s, CommandId::link), formatting, format(Action::link));
    add(u"H1"_s, QFont::DemiBold, withShortcut(u"Heading 1"_s, CommandId::heading1), formatting,
        format(Action::heading1));
    add(u"H2"_s, QFont::DemiBold, withShortcut(u"Heading 2"_s, CommandId::heading2), formatting,
        format(Action::heading2));
    add(u"H3"_s, QFont::DemiBold, withShortcut(u"Heading 3"_s, CommandId::heading3), formatting,
        format(Action::heading3));
    add(u"•"_s, QFont::Normal, u"Bullet list"_s, formatting, format(Action::bulletList));
    add(u"1."_s, QFont::Normal, u"Numbered list"_s, formatting, format(Action::numberedList));
    add(
        u"Transform"_s, QFont::Normal, u"Apply SVG transform"_s,
        [](AppMode mode) { return mode == AppMode::svg; }, format(Action::svgTransform));
    add(
        u"Image"_s, QFont::Normal, u"Import image as a Base64 data URI"_s,
        [](AppMode mode) { return DataURI::isDataURIMode(mode); },
        [this] { commands_.importImageAsDataURI(); });
    // The test is true for every mode, but the button sits in the markup toolbar and shows only
    // when refresh() shows that toolbar.
    add(
        u"Color"_s, QFont::Normal, u"Insert color"_s, [](AppMode) { return true; },
        format(Action::insertColor));

    // The separator and the two toggles move to a new line together.
    auto* toggles = new QWidget(this);
    auto* toggleRow = new QHBoxLayout(toggles);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->addWidget(smallLabel(u"·"_s, toggles));
    const auto toggle = [toggles, toggleRow](const QString& title, const QString& help) {
        auto* button = new QToolButton(toggles);
        button->setText(title);
        button->setToolTip(help);
        button->setCheckable(true);
        button->setAutoRaise(true);
        toggleRow->addWidget(button);
        return button;
    };
    row->addWidget(toggles);
    wrap_ = toggle(
        u"Wrap"_s, withShortcut(u"Wrap long source lines to the editor width"_s, CommandId::toggleWordWrap));
    wrap_->setObjectName(u"wrapToggle"_s);
    lines_ = toggle(u"Lines"_s,
        withShortcut(u"Show source line numbers in the raw/source pane"_s, CommandId::toggleLineNumbers));
    lines_->setObjectName(u"linesToggle"_s);
    // clicked comes from the user only, while setChecked() in refresh() does not emit it, so a
    // refresh never toggles the setting back. The button has already flipped here: if wrapping is
    // off, a click gives true, which differs, and the setting is toggled. When both already agree,
    // a toggle would undo what the button shows.
    connect(wrap_, &QToolButton::clicked, this, [this](bool on) {
        if (on != controller_.view().editorWordWrap)
            controller_.editing().toggleWordWrap();
    });
    connect(lines_, &QToolButton::clicked, this, [this](bool on) {
        if (on != controller_.view().showLineNumbers)
            controller_.editing().toggleLineNumbers();
    });
    badge_ = new QLabel(this);
    badge_->setObjectName(u"selectionBadge"_s);
    QFont badgeFont = badge_->font();
    badgeFont.setPointSize(11);
    badge_->setFont(badgeFont);
    badge_->setForegroundRole(QPalette::Link);
    // The badge keeps its place while nothing is selected, empty, so that selecting text never moves
    // the editor down a line under the pointer; it stands at the row's trailing end.
    badge_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    badge_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Its room is that of the usual badge; the longer one for a rectangular selection wraps in
    // a window too narrow for it.
    badge_->setText(u"Selection: 999999 chars — Apply Transform acts on selection only"_s);
    // The order matters: the sample text is measured while word wrap is still off, so the hint is
    // the width of one full line. Only then is the text cleared and wrapping turned on.
    badge_->setMinimumSize(badge_->sizeHint());
    badge_->clear();
    badge_->setWordWrap(true);
    row->addWidget(badge_);

    connect(&controller_, &DocumentWindowController::stateChanged, this, &SourceStatusRow::refresh);
    connect(
        &controller_.editorSelection(), &EditorSelection::selectionChanged, this, &SourceStatusRow::refresh);
    refresh();
}

// Safe to repeat, as it only copies state into the widgets. The badge has one text at a time,
// chosen by early returns: a file being read comes first, then an editor still filling, then no
// selection, then a rectangular selection, then a plain one.
void SourceStatusRow::refresh()
{
    const AppMode mode = controller_.view().effectiveMode();
    const QuorvaneDocumentState& tab = controller_.view().activeDocument();
    cursorLabel_->setText(commands_.cursorPositionLabel());
    // A format-engine file's JSON is not the editor's text: its path bar is the preview's.
    const bool paths
        = (mode == AppMode::json || mode == AppMode::xml) && !(tab.isKorvidFile() && mode == AppMode::json);
    pathSeparator_->setVisible(paths);
    pathBar_->setVisible(paths);
    // The path bar is brought up to date only while it shows.
    if (paths)
        pathBar_->refresh();
    // The hex view hides the markup tools whatever the mode; the path bar does not depend on it.
    const bool markup = !tab.hexViewEnabled()
        && (mode == AppMode::markdown || mode == AppMode::html || mode == AppMode::mermaid
            || mode == AppMode::svg);
    markupSeparator_->setVisible(markup);
    markupToolbar_->setVisible(markup);
    // Each button's own visibility is set even while the toolbar is hidden, so the right set
    // appears when the toolbar does.
    for (const auto& [button, shown] : markupButtons_)
        button->setVisible(shown(mode));
    wrap_->setChecked(controller_.view().editorWordWrap);
    lines_->setChecked(controller_.view().showLineNumbers);
    // Keys that change nothing would look like a fault: say why while the file is read, or while
    // a long text goes in.
    if (tab.sourceFileLoading()) {
        badge_->setText(u"Loading file…"_s);
        badge_->setToolTip(
            u"The file is still being read: until it is in, the editor takes no edits, and saving and copying wait."_s);
        return;
    }
    if (controller_.isEditorFilling()) {
        badge_->setText(u"Loading file…"_s);
        badge_->setToolTip(
            u"The rest of the text is still going in. Editing, saving and copying wait for it."_s);
        return;
    }
    const EditorSelection& selection = controller_.editorSelection();
    if (selection.range().length < 1) {
        badge_->clear();
        // The tooltip has to go too, or that of an earlier state would stay on an empty badge.
        badge_->setToolTip(QString());
        return;
    }
    if (selection.hasRectangularSelection()) {
        // Only ranges that hold text count as rows: lengths of 4, 0 and 4 give 2.
        qsizetype rows = 0;
        for (const IndexRange& range : selection.ranges())
            rows += range.length > 0 ? 1 : 0;
        badge_->setText(u"Rectangular selection: "_s + QString::number(rows)
            + u" rows — copy/cut/paste preserves columns in Quorvane"_s);
        // The text of modifiers without a key ends in its plus sign where the platform writes one,
        // as in "Alt+Shift+", so "drag" is joined on without a space.
        const QString gesture = QKeySequence(Qt::ALT | Qt::SHIFT).toString(QKeySequence::NativeText);
        badge_->setToolTip(u"Rectangular selection uses "_s + gesture
            + u"drag. Quorvane-to-Quorvane paste inserts at the current source column."_s);
    } else {
        badge_->setText(u"Selection: "_s + QString::number(selection.range().length)
            + u" chars — Apply Transform acts on selection only"_s);
        badge_->setToolTip(u"Transforms and snippets operate on the selected source text."_s);
    }
}

} // namespace Quorvane
