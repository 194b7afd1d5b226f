#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <variant>
#include <vector>

namespace Quorvane {

class CommandBus;
class ContentView;
class DocumentWindowController;
class SourceCommands;

// Every command of the app, each named once. The first 47 are the rows of the window's shortcut
// table, numbered and ordered as that table numbers them; the rest only have a menu item.
enum class CommandId : int {
    newDocument = 1,
    openFile,
    saveFile,
    saveFileAs,
    nextDocument,
    previousDocument,
    exportRenderedHTML,
    exportRenderedHTMLPNG,
    exportPagelessPDF,
    printDefault,
    pasteFromClipboard,
    findShortcut,
    findNextShortcut,
    closeWindow,
    escape,
    zoomIn,
    zoomInPlus,
    zoomOut,
    zoomReset,
    toggleHideRaw,
    showRaw,
    toggleImmersivePreview,
    toggleWordWrap,
    toggleLineNumbers,
    goToLine,
    showUndoHistory,
    indentSelection,
    outdentSelection,
    jumpToMate,
    selectMateBlock,
    openPathPrompt,
    shortcutMode,
    shortcutTransform,
    shortcutSnippets,
    enterHex,
    exitHex,
    editByte,
    insertByte,
    deleteByte,
    bold,
    italic,
    link,
    heading1,
    heading2,
    heading3,
    documentTop,
    documentEnd,
    // Menu items only.
    about,
    settings,
    checkForUpdates,
    quit,
    reloadFile,
    reloadAsBinary,
    openRecent,
    printRender,
    printSource,
    stayOnTop,
    undo,
    redo,
    cut,
    copy,
    selectAll,
    applyTransform,
    importImageDataURI,
    exportImageDataURI,
    help,
    helpF1,
    website,
};

// The menu bar's menus, in their order.
enum class CommandMenu { none, application, file, view, edit, help };

// What a command's menu item does when chosen.
enum class MenuAction {
    post, // posts the command's bus name; the window carries it out
    shell, // a procedure of the application shell (About, Quit, Close Window, Paste...)
    responder, // calls `responderSlot` on the focused control, disabled when it has none
    submenu, // holds a submenu the shell fills
    disabled, // shown, never enabled
};

// Where a command's keys are registered when its menu item shows them.
enum class KeyOwner {
    layer, // the window's shortcut layer (every command with a shortcut row)
    menu, // the menu item itself
    other, // another control: the header's Apply button, the shell's help-key filter
};

// How the window carries a command out. A command's bus observer and its shortcut row call the
// same handler.
using ControllerHandler = void (*)(DocumentWindowController&);
using SourceHandler = void (*)(SourceCommands&, const ContentView&);
// The window's widgets carry it out themselves (the snippets pop-up opens at the pointer).
struct PaneHandler {
    bool operator==(const PaneHandler&) const = default;
};
using CommandHandler = std::variant<std::monostate, ControllerHandler, SourceHandler, PaneHandler>;

// One command: its menu item, its shortcut row, its keys and its handler.
struct CommandEntry {
    CommandId id = CommandId::newDocument;
    CommandMenu menu = CommandMenu::none;
    bool startsGroup = false; // a separator goes before its menu item
    QString menuTitle {};
    MenuAction menuAction = MenuAction::post;
    QStringView busName {}; // the command's name on the bus, if it has one
    const char* responderSlot = nullptr; // with MenuAction::responder
    bool menuHidden = false;
    QString rowTitle {}; // the shortcut row's title; empty when it has no row
    // The key sequences in Qt's portable text, first shown: Command is Ctrl, Option Alt, Control
    // Meta, the Delete key Backspace; Control-Tab stays Ctrl+Tab. A command with a row answers all
    // of them there; a menu item with keys of its own (`menuKeys`) registers those itself.
    QStringList keys {};
    QStringList menuKeys {};
    KeyOwner keyOwner = KeyOwner::layer;
    bool markupOnly = false; // its row acts only while the tab is in markdown or html
    CommandHandler handler {};

    bool hasRow() const { return !rowTitle.isEmpty(); }
    // The keys the menu item shows.
    const QStringList& shownKeys() const { return menuKeys.isEmpty() ? keys : menuKeys; }
};

// The one table of the app's commands: the menu bar, the window's shortcut layer, the command
// bus and every text that names a command's keys are built from it. To add a command, give it an
// id, an entry in CommandTable.cpp and a handler in its command class.
class CommandTable final {
public:
    // Every command, in menu-bar order, then the commands that only have a shortcut row.
    static const std::vector<CommandEntry>& entries();
    static const CommandEntry& entry(CommandId id);

    // Observes, for `window`'s lifetime, the bus name of every command that `window` carries out.
    static void observe(CommandBus& bus, DocumentWindowController& window);
    // The same for the commands of `commands`, for its lifetime.
    static void observe(CommandBus& bus, SourceCommands& commands, const ContentView& view);
};

} // namespace Quorvane
