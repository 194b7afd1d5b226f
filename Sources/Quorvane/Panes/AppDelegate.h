#pragma once

#include "Quorvane/Core/Shell/ShellAliasInstaller.h"
#include "Quorvane/Core/Window/CommandTable.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace Platform {
class Clipboard;
class ItemRevealer;
class WindowSystem;
} // namespace Platform

namespace Quorvane {

class CommandBus;
class HelpWindowController;
class MainWindowController;
class PathControlView;
class ProcessLauncher;
class SettingsStore;
class SettingsWindowController;
class TitlebarAccessoryView;

// The application shell around the one document window: the menu bar built from the command table, the
// title-bar buttons, the Help and Settings windows, the help keys, About and the maker's website.
// Menu items post their command on the bus; an item whose command nobody carries out stands
// disabled until something observes it.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    struct Services {
        CommandBus& bus;
        SettingsStore& settings;
        ProcessLauncher& launcher; // xdg-open
        Platform::Clipboard& clipboard;
        Platform::ItemRevealer* revealer = nullptr;
        Platform::WindowSystem* windows = nullptr;
        ShellAliasInstaller::Environment aliasEnvironment = ShellAliasInstaller::Environment::current();
    };

    // The maker's website, opened by the Help menu and the About panel.
    static constexpr const char16_t* websiteAddress = u"https://www.harrowfen.com";
    static constexpr const char16_t* websiteHost = u"www.harrowfen.com";

    AppDelegate(QWidget& window, Services services, QObject* parent = nullptr);
    // Closes and deletes the Help and Settings windows and their web views.
    ~AppDelegate() override;

    // Builds the menu bar into the window, with the title-bar buttons in its corner.
    void installMenu();
    // F1, Ctrl+? and Ctrl+/ open Help from any window of the app.
    void installHelpHotkeyMonitor();
    // Retitles, enables and hides the three export items for the window's effective mode.
    void updateExportMenuItems(const std::optional<QString>& mode);

    void menuPaste();
    void menuToggleStayOnTop();
    void menuAbout();
    void menuWebsite();
    void menuHelp();
    void menuSettings();

    QMenuBar* menuBar() const { return menuBar_; }
    // The menu item of a command; null for a command without one, or before installMenu().
    QAction* menuItem(CommandId id) const
    {
        const auto found = items_.find(id);
        return found == items_.end() ? nullptr : found->second;
    }
    TitlebarAccessoryView* titlebar() const { return titlebar_; }
    // The breadcrumb for the window's file row.
    PathControlView* makePathControl(QWidget* parent) const;
    // The File menu's Open Recent submenu, disabled and empty until its filler is connected.
    QMenu* openRecentMenu() const { return openRecentMenu_; }

    // Tool tips of the whole app appear after 350 ms.
    static void installToolTipDelay();

    // The sequences the menu registers itself; every other item only shows its keys, which the
    // window's shortcut table owns.
    static const QList<QKeySequence>& menuOwnedSequences();

private:
    struct CommandItem {
        QAction* action;
        QString command;
    };
    struct ResponderItem {
        QAction* action;
        const char* slot;
    };

    void addMenuItem(QMenu& menu, const CommandEntry& command);
    // The shell's own procedure of a menu item.
    void connectShellItem(QAction& action, CommandId id);
    void refreshCommandItems();
    void refreshResponderItems();
    void showAuxiliaryWindow(QWidget& window);

    QWidget& window_;
    Services services_;
    std::unique_ptr<MainWindowController> windowController_;
    QMenuBar* menuBar_ = nullptr; // the window owns it
    TitlebarAccessoryView* titlebar_ = nullptr;
    QMenu* openRecentMenu_ = nullptr;
    QAction* stayOnTopMenuItem_ = nullptr;
    QAction* exportRenderedHTMLMenuItem_ = nullptr;
    QAction* exportRenderedHTMLPNGMenuItem_ = nullptr;
    QAction* exportPagelessPDFMenuItem_ = nullptr;
    std::optional<QString> exportMode_;
    std::map<CommandId, QAction*> items_; // every menu item of a command, the menu owns them
    std::vector<CommandItem> commandItems_;
    std::vector<ResponderItem> responderItems_;
    std::unique_ptr<HelpWindowController> helpController_;
    std::unique_ptr<SettingsWindowController> settingsController_;
    std::unique_ptr<QObject> helpHotkeyMonitor_;
};

} // namespace Quorvane
