/*
 * Fills one submenu from the settings store, which is read anew at every fill, so no list of files
 * is kept here between showings. Clicks go to the callbacks held in the delegate's fields, and
 * those run only while the target object lives.
 */
#include "Quorvane/Panes/RecentFilesMenuDelegate.h"
#include "Quorvane/Panes/LiteralTitle.h"

#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Settings/WindowSettings.h"

#include <QMenu>

using namespace Qt::StringLiterals;

namespace Quorvane {

RecentFilesMenuDelegate::RecentFilesMenuDelegate(SettingsStore& settings, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , menu_(std::make_unique<QMenu>(u"Open Recent"_s))
{
    menu_->setToolTipsVisible(true);
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(*menu_); });
    // A menu with no items would not open at all, so it starts with its empty form.
    menuNeedsUpdate(*menu_);
}

RecentFilesMenuDelegate::~RecentFilesMenuDelegate() = default;

void RecentFilesMenuDelegate::menuNeedsUpdate(QMenu& menu)
{
    menu.clear();
    const std::vector<QUrl> files = RecentFiles(settings_).urls();
    if (files.empty()) {
        menu.addAction(u"No Recent Files"_s)->setEnabled(false);
        return;
    }
    // Qt drops these connections when their context is destroyed, so they end with the target.
    // Without a target the delegate stands in, and the check inside each lambda, made at click
    // time, decides whether the callback runs.
    const QObject* context = target ? target.data() : this;
    for (const QUrl& file : files) {
        QAction* item = menu.addAction(literalTitle(lastPathComponent(file)));
        item->setData(file);
        item->setToolTip(file.toLocalFile());
        connect(item, &QAction::triggered, context, [this, file] {
            if (target && openAction)
                openAction(file);
        });
    }
    menu.addSeparator();
    connect(menu.addAction(u"Clear Menu"_s), &QAction::triggered, context, [this] {
        if (target && clearAction)
            clearAction();
    });
}

} // namespace Quorvane
