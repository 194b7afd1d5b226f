/*
 * Holds the one list of the application's commands, with their menu places, titles, keys, bus
 * names and handlers, and connects the named ones to the command bus. The list is built at the
 * first call of entries() and shared by all callers, so the handlers keep no window of their own
 * and get their target as an argument. The type of a handler decides which observe() overload
 * subscribes it: one serves the window controller, the other the source commands. Both must be
 * called for the commands of both kinds to answer on the bus.
 */
#include "Quorvane/Core/Window/CommandTable.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Window/SourceCommands.h"

#include <algorithm>
#include <cassert>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

using Id = CommandId;
using Menu = CommandMenu;
using Window = DocumentWindowController;
using Source = SourceCommands;
namespace Name = QuorvaneMenuAction;

// Fixes which alternative of CommandHandler the lambda is stored as. The window overload of
// observe() looks for a ControllerHandler with std::get_if, so a command wrapped here is
// subscribed there and passed over by the overload for SourceCommands.
CommandHandler onWindow(ControllerHandler handler)
{
    return handler;
}

// The counterpart of onWindow() for commands that work on the source text. The handler also
// receives the content view, so that it can look at the view's state when it runs; a handler that
// has no use for it leaves the parameter unnamed.
CommandHandler onSource(SourceHandler handler)
{
    return handler;
}

// Tells whether a path query makes sense for the view. It asks for the effective mode at the
// moment of the call and accepts JSON and XML only: HTML, SVG and YAML give false, though they
// have structure too.
bool isStructuredMode(const ContentView& view)
{
    const AppMode mode = view.effectiveMode();
    return mode == AppMode::json || mode == AppMode::xml;
}

// Builds the whole table, first the entries of each menu, menu by menu, then the shortcut rows
// that have no menu item. An entry takes part in the bus only if it has both a bus name and a
// handler that one of the observe() overloads knows. Save has both and is subscribed for the
// window. Next Document has a handler but no bus name, so neither overload subscribes it. The
// snippets command has a bus name, but its PaneHandler is of neither kind, so both overloads pass
// it over.
std::vector<CommandEntry> makeEntries()
{
    // Fields that an entry leaves out keep their defaults. C++ wants the named fields in the order
    // in which CommandEntry declares them, so a new field has to be written at its declared place:
    // here the id comes first and the handler, where there is one, last. Each id appears once;
    // entry() returns the first match, so it would never find a second entry with the same id,
    // while observe() would still subscribe it. The braces go through an initializer list, which
    // copies the entries into the vector, so CommandEntry must stay copyable.
    return {
        // Application menu.
        { .id = Id::about,
            .menu = Menu::application,
            .menuTitle = u"About Quorvane"_s,
            .menuAction = MenuAction::shell },
        { .id = Id::settings,
            .menu = Menu::application,
            .startsGroup = true,
            .menuTitle = u"Settings\u2026"_s,
            .menuAction = MenuAction::shell,
            .keys = { u"Ctrl+,"_s },
            .keyOwner = KeyOwner::menu },
        // No updater: updates come from the package manager.
        { .id = Id::checkForUpdates,
            .menu = Menu::application,
            .menuTitle = u"Check for Updates\u2026"_s,
            .menuAction = MenuAction::disabled },
        // Quit ends the run as closing the window does.
        { .id = Id::quit,
            .menu = Menu::application,
            .startsGroup = true,
            .menuTitle = u"Quit Quorvane"_s,
            .menuAction = MenuAction::shell,
            .keys = { u"Ctrl+Q"_s },
            .keyOwner = KeyOwner::menu },

        // File menu.
        { .id = Id::newDocument,
            .menu = Menu::file,
            .menuTitle = u"New"_s,
            .busName = Name::newDocument,
            .rowTitle = u"New"_s,
            .keys = { u"Ctrl+N"_s },
            .handler = onWindow([](Window& window) { window.tabs().newDocument(); }) },
        // The bus's open command may carry a file; the row always asks for one.
        { .id = Id::openFile,
            .menu = Menu::file,
            .menuTitle = u"Open\u2026"_s,
            .busName = Name::openFile,
            .rowTitle = u"Open File\u2026"_s,
            .keys = { u"Ctrl+O"_s },
            .handler = onWindow([](Window& window) { window.files().handleOpenFileCommand(); }) },
        { .id = Id::reloadFile,
            .menu = Menu::file,
            .menuTitle = u"Reload"_s,
            .busName = Name::reloadFile,
            .keys = { u"Ctrl+R"_s },
            .keyOwner = KeyOwner::menu,
            .handler = onWindow([](Window& window) { window.files().reloadCurrentFileFromDisk(); }) },
        { .id = Id::reloadAsBinary,
            .menu = Menu::file,
            .menuTitle = u"Reload as Binary"_s,
            .busName = Name::reloadAsBinary,
            .handler = onWindow([](Window& window) { window.files().reloadCurrentFileAsBinary(); }) },
        { .id = Id::openRecent,
            .menu = Menu::file,
            .menuTitle = u"Open Recent"_s,
            .menuAction = MenuAction::submenu },
        { .id = Id::closeWindow,
            .menu = Menu::file,
            .startsGroup = true,
            .menuTitle = u"Close Window"_s,
            .menuAction = MenuAction::shell,
            .rowTitle = u"Close Window"_s,
            .keys = { u"Ctrl+W"_s },
            .handler = onWindow([](Window& window) { window.handleCloseShortcut(); }) },
        { .id = Id::saveFile,
            .menu = Menu::file,
            .startsGroup = true,
            .menuTitle = u"Save"_s,
            .busName = Name::saveFile,
            .rowTitle = u"Save"_s,
            .keys = { u"Ctrl+S"_s },
            .handler = onWindow([](Window& window) { window.files().save(); }) },
        { .id = Id::saveFileAs,
            .menu = Menu::file,
            .menuTitle = u"Save As\u2026"_s,
            .busName = Name::saveFileAs,
            .rowTitle = u"Save As\u2026"_s,
            .keys = { u"Ctrl+Shift+S"_s },
            .handler = onWindow([](Window& window) { window.files().saveFileAs(); }) },
        { .id = Id::exportRenderedHTML,
            .menu = Menu::file,
            .startsGroup = true,
            .menuTitle = u"Export Rendered HTML (SVG)\u2026"_s,
            .busName = Name::exportRenderedHTML,
            .rowTitle = u"Export Rendered HTML (SVG)\u2026"_s,
            .handler = onWindow([](Window& window) {
                // Two entries share this export method and differ only in the image mode. A
                // handler is given the window and not the notification, so the choice cannot
                // travel with the command: it is fixed here, and each variant needs its own id and
                // bus name.
                window.exports().exportRenderedHTML(QuorvaneExportSupport::RenderedHTMLImageMode::inlineSVG);
            }) },
        { .id = Id::exportRenderedHTMLPNG,
            .menu = Menu::file,
            .menuTitle = u"Export Rendered HTML (PNG Images)\u2026"_s,
            .busName = Name::exportRenderedHTMLPNG,
            .rowTitle = u"Export Rendered HTML (PNG Images)\u2026"_s,
            .handler = onWindow([](Window& window) {
                // The same export with images as PNG data. Swapping the two modes would still
                // compile, and each menu title would then promise the other's output.
                window.exports().exportRenderedHTML(QuorvaneExportSupport::RenderedHTMLImageMode::pngDataURI);
            }) },
        { .id = Id::exportPagelessPDF,
            .menu = Menu::file,
            .menuTitle = u"Export Pageless PDF\u2026"_s,
            .busName = Name::exportPagelessPDF,
            .rowTitle = u"Export Pageless PDF\u2026"_s,
            .keys = { u"Ctrl+Shift+P"_s },
            .handler = onWindow([](Window& window) { window.exports().exportPagelessPDF(); }) },
        { .id = Id::printDefault,
            .menu = Menu::file,
            .startsGroup = true,
            .menuTitle = u"Print\u2026"_s,
            .busName = Name::printDefault,
            .rowTitle = u"Print"_s,
            .keys = { u"Ctrl+P"_s },
            .handler = onWindow([](Window& window) { window.exports().printDefault(); }) },
        { .id = Id::printRender,
            .menu = Menu::file,
            .menuTitle = u"Print Render\u2026"_s,
            .busName = Name::printRender,
            .handler = onWindow([](Window& window) { window.exports().printRender(); }) },
        { .id = Id::printSource,
            .menu = Menu::file,
            .menuTitle = u"Print Source\u2026"_s,
            .busName = Name::printSource,
            .handler = onWindow([](Window& window) { window.exports().printSource(); }) },

        // View menu.
        { .id = Id::stayOnTop,
            .menu = Menu::view,
            .menuTitle = u"Stay on Top (Pin)"_s,
            .menuAction = MenuAction::shell,
            .keys = { u"Ctrl+Alt+P"_s },
            .keyOwner = KeyOwner::menu },
        { .id = Id::enterHex,
            .menu = Menu::view,
            .startsGroup = true,
            .menuTitle = u"Hex View"_s,
            .busName = Name::enterHex,
            .rowTitle = u"Enter Hex View"_s,
            .keys = { u"Ctrl+H"_s },
            .handler = onWindow([](Window& window) { window.hex().enterHexView(); }) },
        { .id = Id::exitHex,
            .menu = Menu::view,
            .menuTitle = u"Text View"_s,
            .busName = Name::exitHex,
            .rowTitle = u"Exit Hex View"_s,
            .keys = { u"Ctrl+T"_s },
            .handler = onWindow([](Window& window) { window.hex().exitHexView(); }) },
        { .id = Id::shortcutMode,
            .menu = Menu::view,
            .startsGroup = true,
            .menuTitle = u"Mode (Cycle)"_s,
            .busName = Name::shortcutMode,
            .rowTitle = u"Mode Shortcut"_s,
            .keys = { u"Ctrl+Alt+M"_s },
            .handler = onWindow([](Window& window) { window.editing().cycleModeShortcut(); }) },
        // Desktops grab Ctrl+Alt+T and Ctrl+Alt+L: Shift+Ctrl+T and Shift+Ctrl+L answer too.
        { .id = Id::shortcutTransform,
            .menu = Menu::view,
            .menuTitle = u"Transform (Cycle)"_s,
            .busName = Name::shortcutTransform,
            .rowTitle = u"Transform Shortcut"_s,
            .keys = { u"Ctrl+Alt+T"_s, u"Ctrl+Shift+T"_s },
            .handler = onWindow([](Window& window) { window.transforms().cycleTransformShortcut(); }) },
        { .id = Id::shortcutSnippets,
            .menu = Menu::view,
            .menuTitle = u"Snippets (Insert Next)"_s,
            .busName = Name::shortcutSnippets,
            .rowTitle = u"Snippets Shortcut"_s,
            .keys = { u"Ctrl+Alt+I"_s },
            .handler = PaneHandler {} },
        { .id = Id::zoomIn,
            .menu = Menu::view,
            .startsGroup = true,
            .menuTitle = u"Zoom In"_s,
            .busName = Name::zoomIn,
            .rowTitle = u"Zoom In"_s,
            .keys = { u"Ctrl+="_s },
            .handler = onWindow([](Window& window) { window.editing().zoomIn(); }) },
        { .id = Id::zoomOut,
            .menu = Menu::view,
            .menuTitle = u"Zoom Out"_s,
            .busName = Name::zoomOut,
            .rowTitle = u"Zoom Out"_s,
            .keys = { u"Ctrl+-"_s },
            .handler = onWindow([](Window& window) { window.editing().zoomOut(); }) },
        { .id = Id::zoomReset,
            .menu = Menu::view,
            .menuTitle = u"Actual Size"_s,
            .busName = Name::zoomReset,
            .rowTitle = u"Reset Zoom"_s,
            .keys = { u"Ctrl+0"_s },
            .handler = onWindow([](Window& window) { window.editing().zoomReset(); }) },
        { .id = Id::toggleHideRaw,
            .menu = Menu::view,
            .startsGroup = true,
            .menuTitle = u"Hide Raw / Source"_s,
            .busName = Name::toggleHideRaw,
            .rowTitle = u"Toggle Hide Raw"_s,
            .keys = { u"Ctrl+Shift+R"_s },
            .handler = onWindow([](Window& window) { window.editing().toggleHideRaw(); }) },
        { .id = Id::showRaw,
            .menu = Menu::view,
            .menuTitle = u"Show Raw / Source"_s,
            .busName = Name::showRaw,
            .rowTitle = u"Show Raw"_s,
            .keys = { u"Ctrl+Shift+0"_s },
            .handler = onWindow([](Window& window) { window.editing().showRaw(); }) },
        { .id = Id::toggleImmersivePreview,
            .menu = Menu::view,
            .menuTitle = u"Immersive Preview"_s,
            .busName = Name::toggleImmersivePreview,
            .rowTitle = u"Toggle Immersive Preview"_s,
            .keys = { u"Meta+Ctrl+Shift+R"_s },
            .handler = onWindow([](Window& window) { window.editing().toggleImmersivePreview(); }) },
        { .id = Id::toggleWordWrap,
            .menu = Menu::view,
            .startsGroup = true,
            .menuTitle = u"Toggle Source Word Wrap"_s,
            .busName = Name::toggleWordWrap,
            .rowTitle = u"Toggle Word Wrap"_s,
            .keys = { u"Ctrl+Alt+W"_s },
            .handler = onWindow([](Window& window) { window.editing().toggleWordWrap(); }) },
        { .id = Id::toggleLineNumbers,
            .menu = Menu::view,
            .menuTitle = u"Toggle Line Numbers"_s,
            .busName = Name::toggleLineNumbers,
            .rowTitle = u"Toggle Line Numbers"_s,
            .keys = { u"Ctrl+Alt+L"_s, u"Ctrl+Shift+L"_s },
            .handler = onWindow([](Window& window) { window.editing().toggleLineNumbers(); }) },

        // Edit menu.
        { .id = Id::undo,
            .menu = Menu::edit,
            .menuTitle = u"Undo"_s,
            .menuAction = MenuAction::responder,
            .responderSlot = "undo()",
            .keys = { u"Ctrl+Z"_s },
            .keyOwner = KeyOwner::menu },
        { .id = Id::redo,
            .menu = Menu::edit,
            .menuTitle = u"Redo"_s,
            .menuAction = MenuAction::responder,
            .responderSlot = "redo()",
            .keys = { u"Ctrl+Shift+Z"_s },
            .keyOwner = KeyOwner::menu },
        { .id = Id::showUndoHistory,
            .menu = Menu::edit,
            .menuTitle = u"Undo History\u2026"_s,
            .busName = Name::showUndoHistory,
            .rowTitle = u"Undo History"_s,
            .keys = { u"Ctrl+Alt+Z"_s },
            .handler = onWindow(
                [](Window& window) { window.editing().callEditor(&SourceEditorPort::showUndoHistory); }) },
        { .id = Id::cut,
            .menu = Menu::edit,
            .startsGroup = true,
            .menuTitle = u"Cut"_s,
            .menuAction = MenuAction::responder,
            .responderSlot = "cut()",
            .keys = { u"Ctrl+X"_s },
            .keyOwner = KeyOwner::menu },
        { .id = Id::copy,
            .menu = Menu::edit,
            .menuTitle = u"Copy"_s,
            .menuAction = MenuAction::responder,
            .responderSlot = "copy()",
            .keys = { u"Ctrl+C"_s },
            .keyOwner = KeyOwner::menu },
        // The menu item pastes into the focused control when it can, else posts the command.
        { .id = Id::pasteFromClipboard,
            .menu = Menu::edit,
            .menuTitle = u"Paste"_s,
            .menuAction = MenuAction::shell,
            .busName = Name::pasteFromClipboard,
            .rowTitle = u"Paste"_s,
            .keys = { u"Ctrl+V"_s },
            .handler = onWindow([](Window& window) { window.editing().pasteFromClipboardShortcut(); }) },
        { .id = Id::selectAll,
            .menu = Menu::edit,
            .menuTitle = u"Select All"_s,
            .menuAction = MenuAction::responder,
            .responderSlot = "selectAll()",
            .keys = { u"Ctrl+A"_s },
            .keyOwner = KeyOwner::menu },
        { .id = Id::findShortcut,
            .menu = Menu::edit,
            .startsGroup = true,
            .menuTitle = u"Find / Replace\u2026"_s,
            .busName = Name::findShortcut,
            .rowTitle = u"Find\u2026"_s,
            .keys = { u"Ctrl+F"_s },
            .handler = onWindow([](Window& window) { window.find().handleFindShortcut(); }) },
        { .id = Id::findNextShortcut,
            .menu = Menu::edit,
            .menuTitle = u"Find Next"_s,
            .busName = Name::findNextShortcut,
            .rowTitle = u"Find Next"_s,
            .keys = { u"Ctrl+G"_s },
            .handler = onWindow([](Window& window) { window.find().handleFindNextShortcut(); }) },
        { .id = Id::goToLine,
            .menu = Menu::edit,
            .menuTitle = u"Jump to Line\u2026"_s,
            .busName = Name::goToLine,
            .rowTitle = u"Jump to Line"_s,
            .keys = { u"Ctrl+J"_s },
            .handler = onWindow([](Window& window) { window.editing().promptGoToLine(); }) },
        { .id = Id::jumpToMate,
            .menu = Menu::edit,
            .menuTitle = u"Jump to Match"_s,
            .busName = Name::jumpToMate,
            .rowTitle = u"Jump to Match"_s,
            .keys = { u"Ctrl+M"_s },
            .handler = onSource([](Source& commands, const ContentView&) { commands.jumpToMate(); }) },
        { .id = Id::selectMateBlock,
            .menu = Menu::edit,
            .menuTitle = u"Select Match Block"_s,
            .busName = Name::selectMateBlock,
            .rowTitle = u"Select Match Block"_s,
            .keys = { u"Ctrl+Shift+M"_s },
            .handler = onSource([](Source& commands, const ContentView&) { commands.selectMateBlock(); }) },
        { .id = Id::indentSelection,
            .menu = Menu::edit,
            .startsGroup = true,
            .menuTitle = u"Indent"_s,
            .busName = Name::indentSelection,
            .rowTitle = u"Indent"_s,
            .keys = { u"Ctrl+]"_s },
            .handler = onWindow(
                [](Window& window) { window.editing().callEditor(&SourceEditorPort::indentSelection); }) },
        { .id = Id::outdentSelection,
            .menu = Menu::edit,
            .menuTitle = u"Outdent"_s,
            .busName = Name::outdentSelection,
            .rowTitle = u"Outdent"_s,
            .keys = { u"Ctrl+["_s },
            .handler = onWindow(
                [](Window& window) { window.editing().callEditor(&SourceEditorPort::outdentSelection); }) },
        // The header's Apply button holds the keys: it presses itself only while enabled.
        { .id = Id::applyTransform,
            .menu = Menu::edit,
            .startsGroup = true,
            .menuTitle = u"Apply Transform"_s,
            .busName = Name::applyTransform,
            .keys = { u"Ctrl+Return"_s },
            .keyOwner = KeyOwner::other,
            .handler = onWindow([](Window& window) { window.transforms().applyTransform(); }) },
        { .id = Id::importImageDataURI,
            .menu = Menu::edit,
            .startsGroup = true,
            .menuTitle = u"Import Image as Data URI\u2026"_s,
            .busName = Name::importImageDataURI,
            .handler
            = onSource([](Source& commands, const ContentView&) { commands.importImageAsDataURI(); }) },
        { .id = Id::exportImageDataURI,
            .menu = Menu::edit,
            .menuTitle = u"Export Selected Data URI Image\u2026"_s,
            .busName = Name::exportImageDataURI,
            .handler
            = onSource([](Source& commands, const ContentView&) { commands.exportSelectedDataURIImage(); }) },
        { .id = Id::editByte,
            .menu = Menu::edit,
            .startsGroup = true,
            .menuTitle = u"Edit Byte at Offset\u2026"_s,
            .busName = Name::editByte,
            .rowTitle = u"Edit Byte at Offset\u2026"_s,
            .keys = { u"Ctrl+Shift+E"_s },
            .handler = onWindow([](Window& window) { window.hex().promptEditByte(); }) },
        // The menu's own keys for the two byte edits register beside the row's; both work.
        { .id = Id::insertByte,
            .menu = Menu::edit,
            .menuTitle = u"Insert Byte"_s,
            .busName = Name::insertByte,
            .rowTitle = u"Insert Byte"_s,
            .keys = { u"Meta+Ctrl+I"_s },
            .menuKeys = { u"Meta+Alt+I"_s },
            .handler = onWindow([](Window& window) { window.hex().insertByteAtSelection(); }) },
        { .id = Id::deleteByte,
            .menu = Menu::edit,
            .menuTitle = u"Delete Byte"_s,
            .busName = Name::deleteByte,
            .rowTitle = u"Delete Byte"_s,
            .keys = { u"Meta+Ctrl+Backspace"_s },
            .menuKeys = { u"Meta+Alt+Backspace"_s },
            .handler = onWindow([](Window& window) { window.hex().deleteByteAtSelection(); }) },
        { .id = Id::openPathPrompt,
            .menu = Menu::edit,
            .startsGroup = true,
            .menuTitle = u"Path Query\u2026"_s,
            .busName = Name::openPathPrompt,
            .rowTitle = u"Path Query"_s,
            .keys = { u"Ctrl+Alt+F"_s },
            .handler = onSource([](Source& commands, const ContentView& view) {
                // The mode is tested when the command runs, not when it is subscribed, so a change
                // of mode counts at once. In a mode other than JSON or XML the command does
                // nothing and reports nothing. This is the one source handler that reads the view.
                if (isStructuredMode(view))
                    commands.promptForPath();
            }) },

        // Help menu. The help keys belong to the shell's key filter, which also works in the Help
        // and Settings windows; the hidden F1 item only shows the key.
        { .id = Id::help,
            .menu = Menu::help,
            .menuTitle = u"Quorvane Help"_s,
            .menuAction = MenuAction::shell,
            .keys = { u"Ctrl+Shift+/"_s },
            .keyOwner = KeyOwner::other },
        { .id = Id::helpF1,
            .menu = Menu::help,
            .menuTitle = u"Quorvane Help (F1)"_s,
            .menuAction = MenuAction::shell,
            .menuHidden = true,
            .keys = { u"F1"_s },
            .keyOwner = KeyOwner::other },
        { .id = Id::website,
            .menu = Menu::help,
            .startsGroup = true,
            .menuTitle = u"Harrowfen Website"_s,
            .menuAction = MenuAction::shell },

        // Shortcut rows without a menu item.
        { .id = Id::nextDocument,
            .rowTitle = u"Next Document"_s,
            .keys = { u"Ctrl+Tab"_s },
            .handler = onWindow([](Window& window) { window.tabs().selectNextDocument(); }) },
        { .id = Id::previousDocument,
            .rowTitle = u"Previous Document"_s,
            .keys = { u"Ctrl+Shift+Tab"_s },
            .handler = onWindow([](Window& window) { window.tabs().selectPreviousDocument(); }) },
        { .id = Id::escape,
            .rowTitle = u"Escape"_s,
            .keys = { u"Esc"_s },
            .handler = onWindow([](Window& window) { window.handleEscapeShortcut(); }) },
        { .id = Id::zoomInPlus,
            .rowTitle = u"Zoom In (+)"_s,
            .keys = { u"Ctrl++"_s },
            .handler = onWindow([](Window& window) { window.editing().zoomIn(); }) },
        { .id = Id::bold,
            .rowTitle = u"Bold"_s,
            .keys = { u"Ctrl+B"_s },
            .markupOnly = true,
            .handler = onSource([](Source& commands, const ContentView&) {
                // The six formatting entries, from bold to heading 3, are built alike: no menu, no
                // bus name and the markupOnly flag. Without a bus name neither observe() overload
                // subscribes them, so they are reached through the table's entries alone. The
                // handler does not look at the view's mode; the limit to markup is stated by the
                // flag, which has to be read before the handler is called.
                commands.applyFormatting(SourceCommands::FormatAction::bold);
            }) },
        { .id = Id::italic,
            .rowTitle = u"Italic"_s,
            .keys = { u"Ctrl+I"_s },
            .markupOnly = true,
            .handler = onSource([](Source& commands, const ContentView&) {
                commands.applyFormatting(SourceCommands::FormatAction::italic);
            }) },
        { .id = Id::link,
            .rowTitle = u"Link"_s,
            .keys = { u"Ctrl+K"_s },
            .markupOnly = true,
            .handler = onSource([](Source& commands, const ContentView&) {
                commands.applyFormatting(SourceCommands::FormatAction::link);
            }) },
        { .id = Id::heading1,
            .rowTitle = u"Heading 1"_s,
            .keys = { u"Ctrl+1"_s },
            .markupOnly = true,
            .handler = onSource([](Source& commands, const ContentView&) {
                // The heading level is part of the action's name and not a number passed along. A
                // further level therefore needs its own FormatAction, its own CommandId and its
                // own entry here.
                commands.applyFormatting(SourceCommands::FormatAction::heading1);
            }) },
        { .id = Id::heading2,
            .rowTitle = u"Heading 2"_s,
            .keys = { u"Ctrl+2"_s },
            .markupOnly = true,
            .handler = onSource([](Source& commands, const ContentView&) {
                commands.applyFormatting(SourceCommands::FormatAction::heading2);
            }) },
        { .id = Id::heading3,
            .rowTitle = u"Heading 3"_s,
            .keys = { u"Ctrl+3"_s },
            .markupOnly = true,
            .handler = onSource([](Source& commands, const ContentView&) {
                commands.applyFormatting(SourceCommands::FormatAction::heading3);
            }) },
        { .id = Id::documentTop,
            .rowTitle = u"Document Top"_s,
            .keys = { u"Ctrl+Up"_s },
            .handler = onSource([](Source& commands, const ContentView&) {
                // One method serves both ends of the document, and the flag picks the end: true is
                // the top, false in the next entry the end. Like the formatting entries, the two
                // have no bus name and are not subscribed by observe().
                commands.handleDocumentBoundaryShortcut(true);
            }) },
        { .id = Id::documentEnd,
            .rowTitle = u"Document End"_s,
            .keys = { u"Ctrl+Down"_s },
            .handler = onSource([](Source& commands, const ContentView&) {
                commands.handleDocumentBoundaryShortcut(false);
            }) },
    };
}

} // namespace

// Gives the menus, the shortcut rows and the bus one common source, so that a title or key changed
// in makeEntries() changes for all who read it. The reference stays good for the rest of the run,
// and so do references to single entries, because the vector is const and never grows.
const std::vector<CommandEntry>& CommandTable::entries()
{
    // A static inside the function is built at the first call and not at program start, so its
    // strings and handlers do not depend on the order in which other globals are set up. The
    // language lets only one thread build it while others wait. Later calls return the same table
    // without building it again.
    static const std::vector<CommandEntry> table = makeEntries();
    return table;
}

// Looks an entry up by walking the table from the start, so the cost grows with the table. The
// result is a reference into the shared table, not a copy, and needs no null check.
const CommandEntry& CommandTable::entry(CommandId id)
{
    const std::vector<CommandEntry>& table = entries();
    const auto found
        = std::find_if(table.begin(), table.end(), [id](const CommandEntry& each) { return each.id == id; });
    // Every id asked for must have an entry, because there is no value to return for a missing
    // one. The check exists only in builds with assertions on; the dereference below relies on the
    // rule in all builds. A CommandId added to the enum therefore needs its entry in makeEntries()
    // before anyone looks it up.
    assert(found != table.end());
    return *found;
}

// Subscribes the commands that act on the window. The closures hold the window by reference, so no
// subscription may be used after the window is gone. Commands for the source text are left to the
// other overload, since each entry has a single handler and so belongs to one overload at most.
void CommandTable::observe(CommandBus& bus, DocumentWindowController& window)
{
    for (const CommandEntry& command : entries()) {
        // Yields null when the entry holds another kind of handler, which is how the source
        // commands and the snippets command drop out here. The pointer leads into the static table
        // and is used only within this turn of the loop.
        const auto* handler = std::get_if<ControllerHandler>(&command.handler);
        // Both conditions are needed. Close Window has a fitting handler but no bus name, so there
        // is nothing to listen for; Jump to Match has a bus name, but its handler is for
        // SourceCommands; Undo has neither a bus name nor a handler of its own.
        if (command.busName.isEmpty() || !handler)
            continue;
        // The bus's open command carries the file and its mode when a drop or a forwarded open sends one.
        if (command.id == CommandId::openFile) {
            // The general closure further down drops the notification, and with it the file to
            // open, so this command needs a closure of its own. The handler in the table calls the
            // same method without arguments, which serves the shortcut row; on the bus that
            // handler is not used.
            bus.observe(command.busName, &window, [&window](const CommandNotification& notification) {
                // The object and the user info go on as they came. Nothing is tested here, so a
                // notification without a file is for the file commands to tell apart from one that
                // has it.
                window.files().handleOpenFileCommand(notification.object, notification.userInfo);
            });
            // Without this the loop would go on to the general subscription and the open command
            // would be observed twice: one notification would run it once with its file and once
            // without.
            continue;
        }
        // The handler is copied into the closure, because the pointer from std::get_if belongs to
        // this turn of the loop. The window is captured by reference and handed to the handler at
        // each call, which is what lets the shared table serve any window. What the notification
        // carries is ignored: apart from opening a file, a window command gets nothing but its
        // window.
        bus.observe(
            command.busName, &window, [&window, run = *handler](const CommandNotification&) { run(window); });
    }
}

// Subscribes the commands that act on the source text, such as Jump to Match, the data URI
// commands and Path Query. It walks the same table as the window overload and picks the entries
// with a SourceHandler. Both the commands and the view are kept by reference, so both must live as
// long as the subscriptions can fire.
void CommandTable::observe(CommandBus& bus, SourceCommands& commands, const ContentView& view)
{
    for (const CommandEntry& command : entries()) {
        // Null for the window commands and for the snippets command. Opening a file needs no
        // special case in this overload, because its entry holds a ControllerHandler and is
        // skipped here.
        const auto* handler = std::get_if<SourceHandler>(&command.handler);
        // Bold, Italic and the other formatting entries have a SourceHandler but stop here for
        // want of a bus name, as do Document Top and Document End.
        if (command.busName.isEmpty() || !handler)
            continue;
        // The view is captured as a reference and not as a mode read now, so a handler sees the
        // state at the time of the command. Path Query depends on this: subscribed while the view
        // shows Markdown, it still works once the mode becomes JSON. The handler itself is copied,
        // as in the window overload.
        bus.observe(command.busName, &commands,
            [&commands, &view, run = *handler](const CommandNotification&) { run(commands, view); });
    }
}

} // namespace Quorvane
