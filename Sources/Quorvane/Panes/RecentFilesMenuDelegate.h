#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QMenu;

namespace Quorvane {

class SettingsStore;

// The Open Recent submenu: rebuilt from the stored recent files each time it is about to show,
// newest first, each file by its name with its full path as tooltip, then Clear Menu.
class RecentFilesMenuDelegate final : public QObject {
    Q_OBJECT

public:
    explicit RecentFilesMenuDelegate(SettingsStore& settings, QObject* parent = nullptr);
    ~RecentFilesMenuDelegate() override;

    // Receives the item actions; the actions do nothing once it is gone.
    QPointer<QObject> target;
    // A file item's action, with its file.
    std::function<void(const QUrl&)> openAction;
    // Clear Menu's action.
    std::function<void()> clearAction;

    // The "Open Recent" submenu, for a File menu to insert with addMenu(); the delegate keeps it.
    QMenu* menu() const { return menu_.get(); }
    // Empties the submenu and fills it again from the store.
    void menuNeedsUpdate(QMenu& menu);

private:
    SettingsStore& settings_;
    std::unique_ptr<QMenu> menu_;
};

} // namespace Quorvane
