/*
 * Checks the parts around a document window inside one process: menu bar, shortcuts, titlebar
 * buttons, breadcrumb, drops, Settings, About and Help. Tests that need a window build a Shell,
 * which joins the real controller, window and delegate to fakes, then trigger an item, button or
 * event and read what the fakes stored, copied or started. Commands travel over the shared bus,
 * where a test can listen for them or post them itself. Other tests hold two sources of the same
 * facts against each other, such as the menu bar against the command table and the manual against
 * the menus and parsers.
 */
#include "Quorvane/Panes/AppDelegate.h"

#include "Platform/Fakes/FakeClipboard.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Core/Settings/SettingsKeys.h"
#include "Quorvane/Core/Window/CommandTable.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Fakes/FakeProcessLauncher.h"
#include "Quorvane/Panes/DocumentWindow.h"
#include "Quorvane/Panes/HelpWindowController.h"
#include "Quorvane/Panes/PathControlView.h"
#include "Quorvane/Panes/SettingsWindowController.h"
#include "Quorvane/Panes/ShortcutLayer.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "Quorvane/Panes/TitlebarAccessoryView.h"
#include "WidgetTestServices.h"
#include "ZephCore/StructuredParsers/JSONPathEvaluator.h"
#include "ZephCore/StructuredParsers/JSONStructuredParser.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"
#include "ZephCore/StructuredParsers/XPathEvaluator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// A document window on the payload text "text", wired to fakes and ready for use once constructed.
// The home folder given to the delegate does not exist and its date is fixed, so results do not
// depend on the user's own startup files or on the day.
struct Shell {
    Shell()
        : controller(
            QuorvaneWidgetTesting::payloadLaunch(u"text"_s), bus, settings, sessionStore, prompter, launcher)
        , window(controller)
        , delegate(window,
              { bus, settings, launcher, clipboard, nullptr, nullptr,
                  { u"/nonexistent-home"_s, u"/bin/zsh"_s, {}, QDate(2026, 1, 1) } })
    {
        // The menu has to be installed before a test can look anything up through item() or
        // menuBar().
        delegate.installMenu();
        window.setPathControl(delegate.makePathControl(&window));
        // Just two commands are recorded, so a test can demand that posted holds exactly one entry
        // without counting unrelated traffic on the bus.
        bus.observe(QuorvaneMenuAction::openFile, &window,
            [this](const CommandNotification& notification) { posted.push_back(notification); });
        bus.observe(QuorvaneMenuAction::pasteFromClipboard, &window,
            [this](const CommandNotification& notification) { posted.push_back(notification); });
    }

    // Finds an item by its exact current title, submenus included, and gives null when there is
    // none. Titles can change with the document's mode, so a test that changes the mode must fetch
    // its pointers first.
    QAction* item(const QString& title) const
    {
        for (QAction* action : delegate.menuBar()->findChildren<QAction*>()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse. The controller, window and
    // delegate are handed the bus and the fakes, so these must stay declared above them.
    CommandBus bus;
    QuorvaneFakes::FakeSettingsStore settings;
    QuorvaneFakes::FakeSessionStore sessionStore;
    QuorvaneFakes::FakePrompter prompter;
    QuorvaneFakes::FakeProcessLauncher launcher;
    Platform::FakeClipboard clipboard;
    DocumentWindowController controller;
    DocumentWindow window;
    AppDelegate delegate;
    std::vector<CommandNotification> posted;
};

// Each menu as lines: the title, then its items ("-" for a separator, keys after a tab, hidden
// items marked).
QStringList menuTree(const QMenuBar& bar)
{
    QStringList lines;
    for (QAction* top : bar.actions()) {
        lines.append(u"# "_s + top->text());
        // Only one level is walked: a submenu appears as a line ending in " >" and its own items
        // are left out. Each entry of the bar is expected to open a menu.
        for (QAction* action : top->menu()->actions()) {
            if (action->isSeparator()) {
                lines.append(u"-"_s);
                continue;
            }
            // The parts are appended in a fixed order: text, tab and keys, hidden mark, submenu
            // mark. The F1 item thus reads "Quorvane Help (F1)", a tab, then "F1 (hidden)".
            QString line = action->text();
            if (!action->shortcut().isEmpty())
                line += u'\t' + action->shortcut().toString(QKeySequence::NativeText);
            if (!action->isVisible())
                line += u" (hidden)"_s;
            if (action->menu())
                line += u" >"_s;
            lines.append(line);
        }
    }
    return lines;
}

} // namespace

// Compares the whole menu bar line by line, so an added, moved or renamed item, a changed key or a
// lost separator fails here and has to be entered in the list.
TEST(ShellMenu, TreeTitlesSeparatorsAndKeys)
{
    Shell shell;
    // This is the state before any mode is reported: the HTML export has its neutral title and its
    // PNG twin is hidden. The export test further down covers what a reported mode changes.
    const QStringList expected {
        u"# Quorvane"_s,
        u"About Quorvane"_s,
        u"-"_s,
        u"Settings\u2026\tCtrl+,"_s,
        u"Check for Updates\u2026"_s,
        u"-"_s,
        u"Quit Quorvane\tCtrl+Q"_s,
        u"# File"_s,
        u"New\tCtrl+N"_s,
        u"Open\u2026\tCtrl+O"_s,
        u"Reload\tCtrl+R"_s,
        u"Reload as Binary"_s,
        u"Open Recent >"_s,
        u"-"_s,
        u"Close Window\tCtrl+W"_s,
        u"-"_s,
        u"Save\tCtrl+S"_s,
        u"Save As\u2026\tCtrl+Shift+S"_s,
        u"-"_s,
        u"Export Rendered HTML\u2026"_s,
        u"Export Rendered HTML (PNG Images)\u2026 (hidden)"_s,
        u"Export Pageless PDF\u2026\tCtrl+Shift+P"_s,
        u"-"_s,
        u"Print\u2026\tCtrl+P"_s,
        u"Print Render\u2026"_s,
        u"Print Source\u2026"_s,
        u"# View"_s,
        u"Stay on Top (Pin)\tCtrl+Alt+P"_s,
        u"-"_s,
        u"Hex View\tCtrl+H"_s,
        u"Text View\tCtrl+T"_s,
        u"-"_s,
        u"Mode (Cycle)\tCtrl+Alt+M"_s,
        u"Transform (Cycle)\tCtrl+Alt+T"_s,
        u"Snippets (Insert Next)\tCtrl+Alt+I"_s,
        u"-"_s,
        u"Zoom In\tCtrl+="_s,
        u"Zoom Out\tCtrl+-"_s,
        u"Actual Size\tCtrl+0"_s,
        u"-"_s,
        u"Hide Raw / Source\tCtrl+Shift+R"_s,
        u"Show Raw / Source\tCtrl+Shift+0"_s,
        u"Immersive Preview\tMeta+Ctrl+Shift+R"_s,
        u"-"_s,
        u"Toggle Source Word Wrap\tCtrl+Alt+W"_s,
        u"Toggle Line Numbers\tCtrl+Alt+L"_s,
        u"# Edit"_s,
        u"Undo\tCtrl+Z"_s,
        u"Redo\tCtrl+Shift+Z"_s,
        u"Undo History\u2026\tCtrl+Alt+Z"_s,
        u"-"_s,
        u"Cut\tCtrl+X"_s,
        u"Copy\tCtrl+C"_s,
        u"Paste\tCtrl+V"_s,
        u"Select All\tCtrl+A"_s,
        u"-"_s,
        u"Find / Replace\u2026\tCtrl+F"_s,
        u"Find Next\tCtrl+G"_s,
        u"Jump to Line\u2026\tCtrl+J"_s,
        u"Jump to Match\tCtrl+M"_s,
        u"Select Match Block\tCtrl+Shift+M"_s,
        u"-"_s,
        u"Indent\tCtrl+]"_s,
        u"Outdent\tCtrl+["_s,
        u"-"_s,
        u"Apply Transform\tCtrl+Return"_s,
        u"-"_s,
        u"Import Image as Data URI\u2026"_s,
        u"Export Selected Data URI Image\u2026"_s,
        u"-"_s,
        u"Edit Byte at Offset\u2026\tCtrl+Shift+E"_s,
        u"Insert Byte\tMeta+Alt+I"_s,
        u"Delete Byte\tMeta+Alt+Backspace"_s,
        u"-"_s,
        u"Path Query\u2026\tCtrl+Alt+F"_s,
        u"# Help"_s,
        u"Quorvane Help\tCtrl+Shift+/"_s,
        u"Quorvane Help (F1)\tF1 (hidden)"_s,
        u"-"_s,
        u"Harrowfen Website"_s,
    };
    EXPECT_EQ(menuTree(*shell.delegate.menuBar()), expected);
    EXPECT_FALSE(shell.item(u"Check for Updates\u2026"_s)->isEnabled());
    // The settings fake starts without recent files, so the submenu has nothing to offer.
    EXPECT_FALSE(shell.delegate.openRecentMenu()->menuAction()->isEnabled());
    // The buttons sit in the menu bar's corner.
    EXPECT_EQ(shell.delegate.menuBar()->cornerWidget(Qt::TopRightCorner), shell.delegate.titlebar());
}

TEST(ShellMenu, NoSequenceIsRegisteredTwiceInTheWindow)
{
    Shell shell;
    // Qt treats a sequence held by two active shortcuts as ambiguous and triggers neither as
    // usual, so a duplicate would silently disable the key for both commands.
    std::map<QString, int> registered;
    for (const QShortcut* shortcut : shell.window.findChildren<QShortcut*>()) {
        // A shortcut in widget context answers only while its own widget has the focus, and a
        // disabled one not at all, so neither can clash across the window.
        if (shortcut->context() != Qt::WidgetShortcut && shortcut->isEnabled())
            for (const QKeySequence& keys : shortcut->keys())
                ++registered[keys.toString()];
    }
    QList<QKeySequence> menuRegistered;
    for (const QAction* action : shell.window.findChildren<QAction*>()) {
        // An item that merely shows the keys of a shortcut layer row must be in this context. In a
        // wider one it would register the sequence a second time beside the layer.
        if (action->shortcutContext() == Qt::WidgetShortcut)
            continue;
        for (const QKeySequence& keys : action->shortcuts()) {
            ++registered[keys.toString()];
            menuRegistered.append(keys);
        }
    }
    for (const auto& [keys, count] : registered)
        EXPECT_EQ(count, 1) << keys.toStdString();
    // The menu registers exactly its own keys.
    for (const QKeySequence& keys : AppDelegate::menuOwnedSequences())
        EXPECT_TRUE(menuRegistered.contains(keys)) << keys.toString().toStdString();
    // The loop above proves that no owned key is missing. Equal sizes then leave no room for an
    // extra one, as long as the owned list repeats none.
    EXPECT_EQ(menuRegistered.size(), AppDelegate::menuOwnedSequences().size());
}

// Built from one table, the menu bar and the shortcut layer must agree: an item shows the keys its
// command's row answers, or keys of its own where the table gives it some, and no key sequence is
// shown or answered for two commands.
TEST(ShellMenu, EveryMenuItemShowsTheKeysOfItsShortcutRow)
{
    Shell shell;
    ShortcutLayer& layer = shell.window.shortcutLayer();
    // A command may have several shortcuts, each with several sequences; they are joined in order,
    // because the list is later compared with the item's own list as a whole.
    const auto layerKeys = [&layer](CommandId id) {
        QList<QKeySequence> keys;
        for (const QShortcut* shortcut : layer.shortcuts(id))
            keys.append(shortcut->keys());
        return keys;
    };
    // Holds command ids instead of a count, since one command may both show and answer a sequence.
    // The row and the item of one command insert the same id and leave a set of one; a second
    // command makes it two.
    std::map<QString, std::set<int>> commandsOfSequence;
    int compared = 0;
    for (const CommandEntry& command : CommandTable::entries()) {
        SCOPED_TRACE(
            command.menuTitle.isEmpty() ? command.rowTitle.toStdString() : command.menuTitle.toStdString());
        const QAction* item = shell.delegate.menuItem(command.id);
        // An item must exist exactly when the table puts the command in a menu and it is not a
        // submenu; a stray item fails as much as a missing one.
        EXPECT_EQ(
            item != nullptr, command.menu != CommandMenu::none && command.menuAction != MenuAction::submenu);
        const QList<QKeySequence> answered = layerKeys(command.id);
        for (const QKeySequence& keys : answered)
            commandsOfSequence[keys.toString(QKeySequence::PortableText)].insert(
                static_cast<int>(command.id));
        // Commands without an item stop here, but only after their row's keys were entered above,
        // so they still take part in the clash check at the end.
        if (!item)
            continue;
        for (const QKeySequence& keys : item->shortcuts())
            commandsOfSequence[keys.toString(QKeySequence::PortableText)].insert(
                static_cast<int>(command.id));
        if (!command.hasRow())
            continue;
        // A row without keys binds nothing; every other row answers what the table gives it.
        EXPECT_EQ(answered.isEmpty(), command.keys.isEmpty());
        // Without menu keys of its own, the item must show the row's sequences in the same order.
        // With its own, the two lists must share nothing, or one key would be held twice.
        if (command.menuKeys.isEmpty()) {
            EXPECT_EQ(item->shortcuts(), answered);
            ++compared;
        } else {
            // Keys of its own beside the row's: both work.
            EXPECT_FALSE(answered.isEmpty());
            for (const QKeySequence& keys : item->shortcuts())
                EXPECT_FALSE(answered.contains(keys)) << keys.toString().toStdString();
        }
    }
    // Guards against the comparison being skipped unnoticed. The number moves whenever a command
    // with both an item and a row, and no separate menu keys, is added or removed.
    EXPECT_EQ(compared, 33);
    for (const auto& [keys, commands] : commandsOfSequence)
        EXPECT_EQ(commands.size(), 1u) << keys.toStdString();
}

TEST(ShellMenu, HelpShortcutListAgreesWithTheMenuBar)
{
    Shell shell;
    std::map<QString, QString> menu;
    for (QAction* top : shell.delegate.menuBar()->actions()) {
        for (QAction* action : top->menu()->actions()) {
            if (action->isVisible() && !action->shortcut().isEmpty())
                menu[top->text() + u" \u25B8 "_s + action->text()]
                    = action->shortcut().toString(QKeySequence::NativeText);
        }
    }
    const QString manual = HelpWindowController::manual();
    const qsizetype start = manual.indexOf(u"\n## Keyboard shortcuts\n"_s);
    ASSERT_GE(start, 0);
    // The section runs from its heading to the next one of the same level. The search starts one
    // character further on, otherwise it would find the section's own heading and cut an empty
    // piece.
    const QString section = manual.mid(start, manual.indexOf(u"\n## "_s, start + 1) - start);
    std::map<QString, QString> listed;
    static const QRegularExpression row(
        u"^\\| `([^`]+)` \\| (.+ \u25B8 .+) \\|$"_s, QRegularExpression::MultilineOption);
    for (auto match = row.globalMatch(section); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        listed[found.captured(2)] = found.captured(1);
    }
    // Equality works in both directions: a menu key the manual omits fails, and so does a row for
    // an item that is gone or has other keys.
    EXPECT_EQ(listed, menu);
    // A floor on the size notices a manual that was loaded empty or cut short. The headings are
    // then looked for as whole lines, so a mention in running text does not count.
    EXPECT_GT(manual.toUtf8().size(), 24'000);
    for (const char* heading : { "Modes", "Tabs and session restore", "Structured tree (JSON / XML)",
             "Path Query (JSON / XML)", "Path interactivity", "Hex view", "ASCII mode", "Editor status row",
             "Hide Raw", "Zoom", "Titlebar buttons", "Snippets", "Keyboard shortcuts", "File operations",
             "Rendered HTML export", "Transforms", "Window behavior", "Command line" })
        EXPECT_TRUE(manual.contains(u"\n## "_s + QString::fromUtf8(heading) + u'\n')) << heading;
}

// The manual states the diagram limits the preview pages use.
TEST(ShellMenu, ManualStatesTheDiagramLimits)
{
    const QString manual = HelpWindowController::manual();
    // The numbers are written with English digit grouping, as 1000 becomes "1,000", whatever the
    // locale of the machine. Changing a limit in PreviewDocument therefore means changing the
    // manual's wording too.
    const QLocale english(QLocale::English);
    EXPECT_TRUE(manual.contains(english.toString(PreviewDocument::mermaidMaxTextSize) + u" characters"_s));
    EXPECT_TRUE(manual.contains(english.toString(PreviewDocument::mermaidMaxEdges) + u" links"_s));
}

// The manual's example paths are ones the Path Query prompt takes: each parses and selects a node
// of a document shaped as the manual's examples assume.
TEST(ShellMenu, ManualPathExamplesWorkInThePathQueryPrompt)
{
    const QString manual = HelpWindowController::manual();
    const qsizetype start = manual.indexOf(u"\n## Path Query (JSON / XML)\n"_s);
    ASSERT_GE(start, 0);
    const QString section = manual.mid(start, manual.indexOf(u"\n## "_s, start + 1) - start);

    const ZephCore::JSONParseResult json = ZephCore::JSONStructuredParser::parse(
        R"({"store": {"book": [{"title": "A", "price": 8}, {"title": "B", "price": 9}]}})");
    const ZephCore::XMLParseResult xml
        = ZephCore::XMLStructuredParser::parse("<catalog><book id='bk100'><title>A</title></book><book "
                                               "id='bk101'><title>B</title></book></catalog>");
    // Parsing returns either a tree or an error. This has to be settled before the std::get calls
    // below, which throw when the other alternative is held.
    ASSERT_TRUE(std::holds_alternative<ZephCore::JSONTree>(json));
    ASSERT_TRUE(std::holds_alternative<ZephCore::XMLTree>(xml));

    int tried = 0;
    // Takes the text after "For example" up to the first full stop that a space or line end
    // follows. The dots inside a path such as $.store.book have neither after them, so they do not
    // end the sentence.
    static const QRegularExpression example(
        u"For example ([^\n]+?)\\.(?: |$)"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression code(u"`([^`]+)`"_s);
    for (auto sentence = example.globalMatch(section); sentence.hasNext();) {
        const QString line = sentence.next().captured(1);
        for (auto span = code.globalMatch(line); span.hasNext();) {
            const std::string path = span.next().captured(1).toStdString();
            SCOPED_TRACE(path);
            ++tried;
            std::size_t matched = 0;
            // A leading dollar sign marks a JSONPath; anything else is tried as an XPath on the
            // catalog document. A path that parses but selects nothing is still a failure, because
            // the reader would see no jump.
            if (path.starts_with('$')) {
                const auto result
                    = ZephCore::JSONPathEvaluator::evaluate(path, std::get<ZephCore::JSONTree>(json).root());
                ASSERT_TRUE(std::holds_alternative<std::vector<const ZephCore::JSONNode*>>(result));
                matched = std::get<std::vector<const ZephCore::JSONNode*>>(result).size();
            } else {
                const auto result
                    = ZephCore::XPathEvaluator::evaluate(path, std::get<ZephCore::XMLTree>(xml).root());
                ASSERT_TRUE(std::holds_alternative<std::vector<const ZephCore::XMLStructuredNode*>>(result));
                matched = std::get<std::vector<const ZephCore::XMLStructuredNode*>>(result).size();
            }
            EXPECT_GT(matched, 0u);
        }
    }
    // If the manual's wording stopped fitting the patterns, the loops would find nothing and pass.
    // The fixed count turns that into a failure, and must follow when an example is added.
    EXPECT_EQ(tried, 5);
    // What the manual says the XML prompt refuses, it refuses.
    for (const char* refused : { "//book", "/catalog/book/text()" })
        EXPECT_TRUE(std::holds_alternative<ZephCore::XPathError>(
            ZephCore::XPathEvaluator::evaluate(refused, std::get<ZephCore::XMLTree>(xml).root())))
            << refused;
}

TEST(ShellMenu, ExportItemsFollowTheReportedMode)
{
    Shell shell;
    // An item without an observer for its command stands disabled. These empty handlers take that
    // cause away, so the checks below see the effect of the mode alone.
    shell.bus.observe(
        QuorvaneMenuAction::exportRenderedHTML, &shell.window, [](const CommandNotification&) {});
    shell.bus.observe(
        QuorvaneMenuAction::exportPagelessPDF, &shell.window, [](const CommandNotification&) {});
    shell.bus.observe(
        QuorvaneMenuAction::exportRenderedHTMLPNG, &shell.window, [](const CommandNotification&) {});
    // Fetched before any mode is posted, because the posts rename the items and a later lookup by
    // these titles would come back null.
    QAction* rendered = shell.item(u"Export Rendered HTML\u2026"_s);
    ASSERT_NE(rendered, nullptr);
    QAction* images = shell.item(u"Export Rendered HTML (PNG Images)\u2026"_s);
    QAction* pageless = shell.item(u"Export Pageless PDF\u2026"_s);
    // Markdown is the case with two HTML exports: the plain item gets "(SVG)" in its title and the
    // PNG twin becomes visible beside it.
    shell.bus.post(QuorvaneMenuAction::exportMenuStateChanged, {}, { { u"mode"_s, u"markdown"_s } });
    EXPECT_EQ(rendered->text(), u"Export Rendered HTML (SVG)\u2026"_s);
    EXPECT_TRUE(rendered->isEnabled() && images->isVisible() && images->isEnabled() && pageless->isEnabled());
    shell.bus.post(QuorvaneMenuAction::exportMenuStateChanged, {}, { { u"mode"_s, u"json"_s } });
    EXPECT_EQ(rendered->text(), u"Export JSON HTML Tree\u2026"_s);
    EXPECT_EQ(pageless->text(), u"Export JSON Pageless PDF\u2026"_s);
    EXPECT_FALSE(images->isVisible());
    // HTML mode switches off the rendered HTML export but leaves the pageless PDF available, so
    // the two items cannot share one condition.
    shell.bus.post(QuorvaneMenuAction::exportMenuStateChanged, {}, { { u"mode"_s, u"html"_s } });
    EXPECT_FALSE(rendered->isEnabled());
    EXPECT_TRUE(pageless->isEnabled());
}

TEST(ShellMenu, ItemsFollowWhetherTheWindowCarriesTheirCommandsOut)
{
    Shell shell;
    // Every command of these items has its handler in the window now.
    for (const QString& title : { u"Reload"_s, u"Reload as Binary"_s, u"New"_s, u"Zoom In"_s }) {
        QAction* item = shell.item(title);
        ASSERT_NE(item, nullptr) << title.toStdString();
        EXPECT_TRUE(item->isEnabled()) << title.toStdString();
    }
    // An item stands disabled while nothing observes its command, and follows observers coming and going.
    QAction* reload = shell.item(u"Reload"_s);
    // Disabled by hand, so that the check after the new observer can only pass if the arrival of
    // an observer on the bus refreshes the item.
    reload->setEnabled(false);
    {
        QObject handler;
        shell.bus.observe(QuorvaneMenuAction::reloadFile, &handler, [](const CommandNotification&) {});
        EXPECT_TRUE(reload->isEnabled());
    }
    // The local handler went away with its scope, but the window still observes the command, so
    // losing one of several observers must not disable the item.
    EXPECT_TRUE(reload->isEnabled());
}

TEST(ShellMenu, EditItemsActOnTheFocusedFieldAndPasteFallsBackToTheCommand)
{
    Shell shell;
    // A widget in a window that was never shown cannot take the focus, and the Edit items depend
    // on which widget has it.
    shell.window.show();
    QPlainTextEdit* editor = shell.window.sourcePane()->editor();
    editor->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != editor)
        GTEST_SKIP() << "the offscreen platform gave the focus elsewhere";
    QMenu* edit = shell.delegate.menuBar()->findChild<QMenu*>(u"editMenu"_s);
    // The menu is never opened here, so its signal is sent by hand; the Edit items bring their
    // enabled state up to date on it. It is sent again below, after the focus has moved.
    emit edit->aboutToShow();
    EXPECT_TRUE(shell.item(u"Select All"_s)->isEnabled());
    shell.item(u"Select All"_s)->trigger();
    EXPECT_EQ(editor->textCursor().selectedText(), u"text"_s);

    editor->clearFocus();
    shell.window.setFocus();
    QApplication::processEvents();
    emit edit->aboutToShow();
    EXPECT_FALSE(shell.item(u"Copy"_s)->isEnabled());
    // With no text field focused, Paste becomes a command for the window. A count of one also
    // shows that the earlier Select All went to the editor and posted nothing recorded here.
    shell.item(u"Paste"_s)->trigger();
    ASSERT_EQ(shell.posted.size(), 1u);
    EXPECT_EQ(shell.posted[0].name, QuorvaneMenuAction::pasteFromClipboard.toString());
}

TEST(ShellMenu, StayOnTopFlipsTheStoredValueTheCheckMarkAndThePin)
{
    Shell shell;
    QAction* stayOnTop = shell.item(u"Stay on Top (Pin)"_s);
    TitlebarAccessoryView* titlebar = shell.delegate.titlebar();
    QToolButton* pin = titlebar->pinButton();
    // Nothing is stored yet, so this is the default: a missing value counts as on.
    EXPECT_TRUE(stayOnTop->isChecked());
    EXPECT_TRUE(titlebar->pinned());
    EXPECT_EQ(pin->property("symbol").toString(), u"pin.fill"_s);
    EXPECT_EQ(pin->toolTip(), u"Unpin (window will not stay on top) Ctrl+Alt+P"_s);

    // One trigger must reach the stored value, the check mark, the pin and the window flag. The
    // pin's tooltip names what a click would do next, so it reads "Unpin" while pinned.
    stayOnTop->trigger();
    EXPECT_EQ(shell.settings.values.value(SettingsKeys::alwaysOnTop), QVariant(false));
    EXPECT_FALSE(stayOnTop->isChecked());
    EXPECT_FALSE(titlebar->pinned());
    EXPECT_EQ(pin->property("symbol").toString(), u"pin"_s);
    EXPECT_EQ(pin->toolTip(), u"Pin (keep window on top) Ctrl+Alt+P"_s);
    EXPECT_FALSE(shell.window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The way back goes through the pin button instead of the menu item, which shows that both
    // ends drive the same switch and keep each other up to date.
    pin->click();
    EXPECT_EQ(shell.settings.values.value(SettingsKeys::alwaysOnTop), QVariant(true));
    EXPECT_TRUE(stayOnTop->isChecked());
    EXPECT_TRUE(titlebar->pinned());
    EXPECT_TRUE(shell.window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    const std::pair<const char16_t*, const char16_t*> tips[] = { { u"findButton", u"Find (Ctrl+F)" },
        { u"zoomOutButton", u"Zoom out (Ctrl+-)" }, { u"zoomInButton", u"Zoom in (Ctrl++)" },
        { u"pathQueryButton", u"JSONPath / XPath jump (Ctrl+Alt+F)" } };
    for (const auto& [name, tip] : tips) {
        const auto* button = titlebar->findChild<QToolButton*>(QString::fromUtf16(name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), QString::fromUtf16(tip));
    }
}

TEST(ShellWindow, ADropOfThreeFilesOpensTheFirstOnly)
{
    Shell shell;
    QMimeData data;
    // The web address comes first on purpose of the check: "first" means the first local file, so
    // a.txt is opened, the address is passed over, and b.txt and c.txt are ignored.
    data.setUrls({ QUrl(u"https://example.com/x"_s), QUrl::fromLocalFile(u"/tmp/a.txt"_s),
        QUrl::fromLocalFile(u"/tmp/b.txt"_s), QUrl::fromLocalFile(u"/tmp/c.txt"_s) });
    QDragEnterEvent enter(
        QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&shell.window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The source offers both copy and move. The window has to settle on copy, since after a move a
    // source may remove its own file.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&shell.window, &drop);
    ASSERT_EQ(shell.posted.size(), 1u);
    EXPECT_EQ(shell.posted[0].object.toUrl(), QUrl::fromLocalFile(u"/tmp/a.txt"_s));

    // Text without any URL has to be refused when the drag enters, before a drop can be attempted.
    QMimeData words;
    words.setText(u"just text"_s);
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&shell.window, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST(ShellWindow, BreadcrumbSegmentsAndTheirTwoKindsOfClick)
{
    Shell shell;
    auto* breadcrumb = shell.window.findChild<PathControlView*>();
    ASSERT_NE(breadcrumb, nullptr);
    EXPECT_TRUE(breadcrumb->segmentButtons().empty());
    // Without a URL there are no segments, and a click on an index must leave the clipboard
    // untouched.
    breadcrumb->pathClicked(0);
    EXPECT_TRUE(shell.clipboard.changes.empty());

    breadcrumb->setUrl(QUrl::fromLocalFile(u"/srv/data/report.json"_s));
    QStringList titles;
    for (const QToolButton* button : breadcrumb->segmentButtons())
        titles.append(button->text());
    // The root is a segment of its own, so a path with three names gives four buttons and the file
    // itself has index 3.
    EXPECT_EQ(titles, (QStringList { u"/"_s, u"srv"_s, u"data"_s, u"report.json"_s }));
    EXPECT_TRUE(breadcrumb->toolTip().startsWith(u"File: /srv/data/report.json\n"_s));
    breadcrumb->pathClicked(3);
    EXPECT_EQ(shell.clipboard.contents, "/srv/data/report.json");

    const std::unique_ptr<QMenu> menu = breadcrumb->makeMenu();
    QStringList items;
    for (QAction* action : menu->actions())
        items.append(action->isSeparator() ? u"-"_s : action->text());
    EXPECT_EQ(menu->title(), u"File Path"_s);
    EXPECT_EQ(items,
        (QStringList { u"Open File"_s, u"Reveal in File Manager"_s, u"-"_s, u"Copy Full Path"_s,
            u"Copy File Name"_s, u"Copy Folder Path"_s }));
    // Positions include the separator at index 2, so 5 is "Copy Folder Path", 0 "Open File" and 1
    // "Reveal in File Manager".
    menu->actions().at(5)->trigger();
    EXPECT_EQ(shell.clipboard.contents, "/srv/data");
    menu->actions().at(0)->trigger();
    // No file manager service here: Reveal opens the folder.
    menu->actions().at(1)->trigger();
    // The fake keeps each started command as a list of arguments, in order: first the file for
    // Open, then its folder for Reveal.
    EXPECT_EQ(shell.launcher.started,
        (std::vector<QStringList> {
            { u"xdg-open"_s, u"/srv/data/report.json"_s }, { u"xdg-open"_s, u"/srv/data"_s } }));

    breadcrumb->setUrl(std::nullopt);
    EXPECT_TRUE(breadcrumb->segmentButtons().empty());
    EXPECT_TRUE(breadcrumb->toolTip().isEmpty());
}

TEST(ShellWindow, SettingsSwitchesStoreAndAnnounce)
{
    CommandBus bus;
    QuorvaneFakes::FakeSettingsStore settings;
    // Neither value is one the lists offer as it stands. The two are treated differently further
    // down: the mode is shown as "Plain", while the output list is left with no selection at all.
    settings.values.insert(SettingsKeys::defaultMode, u"HEX"_s);
    settings.values.insert(SettingsKeys::defaultOutput, u"sometimes"_s);
    settings.values.insert(SettingsKeys::recentFiles, QStringList { u"/"_s });
    std::vector<CommandNotification> posted;
    QObject observer;
    for (const QStringView name : { QuorvaneMenuAction::syntaxHighlightingChanged,
             QuorvaneMenuAction::stayOnTopChanged, QuorvaneMenuAction::editorWordWrapChanged })
        bus.observe(name, &observer,
            [&posted](const CommandNotification& notification) { posted.push_back(notification); });
    SettingsWindowController controller(
        bus, settings, ShellAliasInstaller({ u"/nonexistent-home"_s, u"/bin/zsh"_s, {}, QDate(2026, 1, 1) }));
    QWidget& window = controller.window();
    EXPECT_EQ(window.windowTitle(), u"Quorvane Settings"_s);
    EXPECT_EQ(window.width(), 460);

    window.findChild<QCheckBox*>(u"syntaxHighlighting"_s)->click();
    EXPECT_EQ(settings.values.value(SettingsKeys::syntaxHighlighting), QVariant(false));
    ASSERT_EQ(posted.size(), 1u);
    // A notification counts as equal only if name, object and extra data all agree: the new value
    // travels as the object and the extra data stays empty.
    EXPECT_EQ(posted[0],
        (CommandNotification { QuorvaneMenuAction::syntaxHighlightingChanged.toString(), false, {} }));
    // This switch stores its value without posting any of the three observed commands, so the
    // count stays at one.
    window.findChild<QCheckBox*>(u"hideRawOnOpenSVG"_s)->click();
    EXPECT_EQ(settings.values.value(SettingsKeys::hideRawOnOpenSVG), QVariant(true));
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_FALSE(window.findChild<QCheckBox*>(u"automaticUpdateChecks"_s)->isEnabled());

    // Shown as read; nothing written until the user chooses.
    EXPECT_EQ(window.findChild<QComboBox*>(u"defaultMode"_s)->currentText(), u"Plain"_s);
    EXPECT_EQ(window.findChild<QComboBox*>(u"defaultOutput"_s)->currentIndex(), -1);
    // Showing "Plain" must not write it back: merely opening Settings leaves the odd stored value
    // alone.
    EXPECT_EQ(settings.values.value(SettingsKeys::defaultMode), QVariant(u"HEX"_s));

    EXPECT_EQ(window.findChild<QLabel*>(u"recentCount"_s)->text(), u"1"_s);
    auto* clear = window.findChild<QPushButton*>(u"clearRecentFiles"_s);
    ASSERT_TRUE(clear->isEnabled());
    clear->click();
    // Clearing removes the key itself instead of storing an empty list; the button and the count
    // then follow at once.
    EXPECT_FALSE(settings.values.contains(SettingsKeys::recentFiles));
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_EQ(window.findChild<QLabel*>(u"recentCount"_s)->text(), u"0"_s);

    // The startup file named here follows from the shell given to the installer, /bin/zsh.
    EXPECT_EQ(
        window.findChild<QLabel*>(u"shellAliasStatus"_s)->text(), u"Adds quorvane and qv to ~/.zshrc."_s);
    window.findChild<QPushButton*>(u"installAliases"_s)->click();
    // A failed installation is reported in the same label that announced it.
    EXPECT_EQ(window.findChild<QLabel*>(u"shellAliasStatus"_s)->text(),
        u"Could not update ~/.zshrc: Quorvane executable was not found in /usr/local/bin, /usr/bin or the "
        u"running program."_s);
}

TEST(ShellWindow, AboutPanelShowsTheVersionAndVisitsTheWebsite)
{
    Shell shell;
    QString message;
    QString information;
    QStringList buttons;
    // menuAbout() does not return while the panel is open, so the inspection is queued beforehand
    // and runs inside the panel's own event loop. What it reads is copied to outer variables for
    // the checks afterwards.
    QTimer::singleShot(0, &shell.window, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != u"aboutPanel"_s || !widget->isVisible())
                continue;
            message = widget->findChild<QLabel*>(u"alertMessage"_s)->text();
            information = widget->findChild<QLabel*>(u"alertInformation"_s)->text();
            for (const QPushButton* button : widget->findChildren<QPushButton*>())
                buttons.append(button->text());
            EXPECT_EQ(widget->findChild<QLabel*>(u"aboutLink"_s)->size(), QSize(260, 18));
            // The button names were gathered before this click, because the click ends the panel.
            // Nothing presses OK, so menuAbout() returns only because Visit Website closes it.
            for (QPushButton* button : widget->findChildren<QPushButton*>()) {
                if (button->text() == u"Visit Website"_s)
                    button->click();
            }
        }
    });
    shell.delegate.menuAbout();
    EXPECT_EQ(message, u"Quorvane"_s);
    EXPECT_EQ(information,
        u"Quorvane v0.1.0.131 (built 2026-06-12)\nBuild 131 \u2014 2026-06-12\n\n"
        u"Copyright \u00A9 2026 Dunmere. All rights reserved."_s);
    EXPECT_TRUE(buttons.contains(u"Visit Website"_s) && buttons.contains(u"OK"_s));
    EXPECT_EQ(shell.launcher.started,
        (std::vector<QStringList> { { u"xdg-open"_s, u"https://www.harrowfen.com"_s } }));
}

TEST(ShellWindow, HelpPageIsTheManualInThePreviewLayout)
{
    const QString page = HelpWindowController::page();
    EXPECT_TRUE(page.startsWith(u"<!DOCTYPE html>"_s));
    EXPECT_TRUE(page.contains(u"<title>Quorvane Help</title>"_s));
    EXPECT_TRUE(page.contains(u"id=\"keyboard-shortcuts\""_s));
    // Anchors are made from headings: "Structured tree (JSON / XML)" loses its punctuation, goes
    // to lower case and gets single hyphens, which gives "structured-tree-json-xml". Links inside
    // the manual depend on that form.
    EXPECT_TRUE(page.contains(u"href=\"#structured-tree-json-xml\""_s));
    EXPECT_FALSE(page.contains(u"quorvanePreviewReady"_s));
}

TEST(ShellWindow, BundledSymbolsAreDrawnInTheAskedColourAtEverySize)
{
    const QColor red(200, 0, 0);
    for (const QString& name :
        { u"pin"_s, u"pin.fill"_s, u"function"_s, u"tag"_s, u"wand.and.stars"_s, u"bolt.slash"_s,
            u"textformat.size.smaller"_s, u"textformat.size.larger"_s, u"magnifyingglass"_s }) {
        SCOPED_TRACE(name.toStdString());
        const QIcon icon = TitlebarAccessoryView::symbol(name, red);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes(), (QList<QSize> { { 16, 16 }, { 32, 32 }, { 48, 48 } }));
        // Every drawn pixel is the colour, at the coverage of the outline.
        const QImage drawn = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
        int covered = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                // Faint edge pixels are skipped because premultiplied storage rounds their colour.
                // Red 200 at alpha 10 is stored as 8 and reads back as 204, while at alpha 128 it
                // is stored as 100 and reads back as 199, within the tolerance of 2.
                if (pixel.alpha() < 128)
                    continue;
                ++covered;
                EXPECT_NEAR(pixel.red(), red.red(), 2);
                EXPECT_LE(pixel.green() + pixel.blue(), 4);
            }
        }
        // A fully transparent picture would pass every pixel check above without testing anything.
        EXPECT_GT(covered, 0);
    }
    // The hex view's and the open button's symbols keep their own colours; an unknown name draws
    // nothing.
    EXPECT_FALSE(TitlebarAccessoryView::picture(u"doc-viewfinder"_s).isNull());
    EXPECT_FALSE(TitlebarAccessoryView::picture(u"folder.open"_s).isNull());
    EXPECT_TRUE(TitlebarAccessoryView::symbol(u"no.such.symbol"_s, red).isNull());
}

TEST(ShellWindow, StandardIconsMadeWhenFirstDrawnDrawAsTheDesktopStylesOwn)
{
    // Read before the call below changes the application's style: the name is needed to build the
    // reference style and to restore the desktop's own at the end.
    const QString desktop = QApplication::style()->name();
    AppDelegate::installToolTipDelay();
    // A separate, untouched instance of the same style supplies the expected icons. The factory
    // gives null for a name it does not know.
    const std::unique_ptr<QStyle> own(QStyleFactory::create(desktop));
    ASSERT_TRUE(own);
    for (const QStyle::StandardPixmap kind : { QStyle::SP_DialogOpenButton,
             QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_MessageBoxWarning }) {
        SCOPED_TRACE(kind);
        const QIcon icon = QApplication::style()->standardIcon(kind);
        const QIcon expected = own->standardIcon(kind);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes(), expected.availableSizes());
        // At a plain and at a double pixel ratio: the sizes are handed on once, not scaled twice.
        for (const qreal ratio : { 1.0, 2.0 }) {
            // A 16 by 16 request at ratio 2 stands for 32 by 32 device pixels. Applying the ratio
            // a second time on the way would ask for 64 by 64 and yield another picture or ratio.
            const QPixmap drawn = icon.pixmap(QSize(16, 16), ratio);
            const QPixmap wanted = expected.pixmap(QSize(16, 16), ratio);
            EXPECT_EQ(drawn.size(), wanted.size());
            EXPECT_EQ(drawn.devicePixelRatio(), wanted.devicePixelRatio());
            EXPECT_EQ(drawn.toImage(), wanted.toImage());
        }
        // A size between the usual icon sizes, so that the choice of the nearest available one has
        // to be passed on as well.
        EXPECT_EQ(icon.actualSize(QSize(24, 24)), expected.actualSize(QSize(24, 24)));
    }
    // The style belongs to the one QApplication that the tests share, so it is put back for those
    // that run afterwards.
    QApplication::setStyle(desktop);
}
