#pragma once

#include "Quorvane/Core/Settings/SettingsValues.h"
#include "Quorvane/Core/Shell/ShellAliasInstaller.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace Quorvane {

class CommandBus;
class SettingsStore;

// The Settings form: window and editor switches, invocation defaults, file-open defaults with the
// recent files, and the shell aliases. Each control writes its preference at once; the window
// switches also announce it, so every open window follows.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    SettingsView(
        CommandBus& bus, SettingsStore& store, ShellAliasInstaller installer, QWidget* parent = nullptr);

private:
    QCheckBox* windowSwitch(
        const QString& label, const QString& objectName, bool value, void (*store)(SettingsView&, bool));
    QLabel* note(const QString& text);

    CommandBus& bus_;
    SettingsStore& store_;
    ShellAliasInstaller installer_;
    SettingsValues values_;
    QLabel* recentCount_ = nullptr;
    QPushButton* clearRecent_ = nullptr;
    QLabel* aliasStatus_ = nullptr;
};

// The "Quorvane Settings" window, made once and kept when closed.
class SettingsWindowController {
public:
    static constexpr int width = 460;

    SettingsWindowController(CommandBus& bus, SettingsStore& store, ShellAliasInstaller installer);
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    QWidget& window() const { return *window_; }
    SettingsView& view() const { return *view_; }

private:
    std::unique_ptr<QWidget> window_;
    SettingsView* view_ = nullptr;
};

} // namespace Quorvane
