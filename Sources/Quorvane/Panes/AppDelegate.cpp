#include "Quorvane/Panes/AppDelegate.h"
#include "Quorvane/Panes/LiteralTitle.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Export/ExportMenuItems.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Core/Shell/QuorvaneVersion.h"
#include "Quorvane/Panes/AccessoryAlert.h"
#include "Quorvane/Panes/CommandKeys.h"
#include "Quorvane/Panes/HelpWindowController.h"
#include "Quorvane/Panes/MainWindowController.h"
#include "Quorvane/Panes/PathControlView.h"
#include "Quorvane/Panes/SettingsWindowController.h"
#include "Quorvane/Panes/ShortcutLayer.h"
#include "Quorvane/Panes/TitlebarAccessoryView.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

#include <cassert>
#include <cstring>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

namespace Action = QuorvaneMenuAction;

// F1 with no modifier, or Ctrl with the "?" or "/" key; Shift+F1 and the rest pass on.
bool isHelpKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_F1)
        return modifiers == Qt::NoModifier;
    return (modifiers & Qt::ControlModifier)
        && (event.key() == Qt::Key_Question || event.key() == Qt::Key_Slash || event.text() == u"?");
}

// The stand-in for a local key monitor: sees every key press of the app before its receiver.
class HelpHotkeyFilter final : public QObject {
public:
    explicit HelpHotkeyFilter(std::function<void()> openHelp)
        : openHelp_(std::move(openHelp))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && isHelpKey(*static_cast<QKeyEvent*>(event))) {
            openHelp_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> openHelp_;
};

// Makes its icon the first time it is drawn or measured. The style reads its icons from image
// files, and a reader not told the format asks every image plugin (SVG among them) whether it
// knows the file better: a window should load them only for an icon it shows.
class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : made_(std::make_shared<Made>(std::move(make)))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // An icon asks its engine in device pixels; the made icon, asked in turn, scales again: the
    // sizes are handed on in its own pixels.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = qApp->devicePixelRatio();
        if (!(ratio > 1.0))
            return icon().actualSize(size, mode, state);
        return icon().actualSize(size / ratio, mode, state) * ratio;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    // Whether it is null is known only once made; asking should not make it.
    bool isNull() override { return made_->icon && made_->icon->isNull(); }
    QString key() const override { return u"QuorvaneDeferred"_s; }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    struct Made {
        explicit Made(std::function<QIcon()> maker)
            : make(std::move(maker))
        {
        }
        std::function<QIcon()> make;
        std::optional<QIcon> icon;
    };

    const QIcon& icon()
    {
        if (!made_->icon)
            made_->icon = made_->make();
        return *made_->icon;
    }

    // Shared by the copies QIcon makes, so the icon is made once.
    std::shared_ptr<Made> made_;
};

class ToolTipDelayStyle final : public QProxyStyle {
public:
    // Every standard icon is made when first shown: the menu bar alone asks for its extension
    // button's at construction, which shows only in a window too narrow for the menus.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        // The option and the widget may be gone by then; only the direction is read from them.
        const bool rightToLeft = option
            ? option->direction == Qt::RightToLeft
            : (widget ? widget->isRightToLeft() : QGuiApplication::isRightToLeft());
        // An icon may outlive the style that made it (the application's own goes last).
        const QPointer<const ToolTipDelayStyle> style(this);
        return QIcon(new DeferredIconEngine([style, icon, rightToLeft] {
            if (!style)
                return QIcon();
            QStyleOption direction;
            direction.direction = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
            return style->QProxyStyle::standardIcon(icon, &direction, nullptr);
        }));
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 350;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

bool hasSlot(const QObject* object, const char* slot)
{
    return object && object->metaObject()->indexOfSlot(slot) >= 0;
}

// Whether a menu item registers the keys it shows, rather than only showing the keys that the
// window's shortcut table or another control holds.
bool registersMenuKeys(const CommandEntry& command)
{
    return command.keyOwner == KeyOwner::menu || !command.menuKeys.isEmpty();
}

} // namespace

const QList<QKeySequence>& AppDelegate::menuOwnedSequences()
{
    // The keys of items that register their own, unless the window's table has them.
    static const QList<QKeySequence> sequences = [] {
        QList<QKeySequence> own;
        for (const CommandEntry& command : CommandTable::entries()) {
            if (command.menu == CommandMenu::none || !registersMenuKeys(command))
                continue;
            for (const QKeySequence& sequence : menuKeys(command.id)) {
                if (!ShortcutLayer::ownedSequences().contains(sequence))
                    own.append(sequence);
            }
        }
        return own;
    }();
    return sequences;
}

AppDelegate::AppDelegate(QWidget& window, Services services, QObject* parent)
    : QObject(parent)
    , window_(window)
    , services_(std::move(services))
    , windowController_(std::make_unique<MainWindowController>(window, services_.bus, services_.windows))
{
    CommandBus& bus = services_.bus;
    bus.observe(Action::stayOnTopChanged, this, [this](const CommandNotification& notification) {
        const bool onTop = notification.object.typeId() == QMetaType::Bool
            ? notification.object.toBool()
            : WindowSettings(services_.settings, services_.bus).alwaysOnTop();
        if (stayOnTopMenuItem_)
            stayOnTopMenuItem_->setChecked(onTop);
        windowController_->applyAlwaysOnTop(onTop);
    });
    bus.observe(Action::exportMenuStateChanged, this, [this](const CommandNotification& notification) {
        const QVariant mode = notification.userInfo.value(u"mode"_s);
        updateExportMenuItems(
            mode.typeId() == QMetaType::QString ? std::optional<QString>(mode.toString()) : std::nullopt);
    });
    connect(&bus, &CommandBus::observersChanged, this, &AppDelegate::refreshCommandItems);
    connect(qApp, &QApplication::focusChanged, this, &AppDelegate::refreshResponderItems);
}

AppDelegate::~AppDelegate()
{
    // Our own observers go as this object does, and the bus reports that while our items are gone.
    disconnect(&services_.bus, nullptr, this, nullptr);
    disconnect(qApp, nullptr, this, nullptr);
    helpHotkeyMonitor_.reset();
    // Web pages must go before the application object and the web profile do.
    if (helpController_)
        helpController_->window().close();
    if (settingsController_)
        settingsController_->window().close();
    helpController_.reset();
    settingsController_.reset();
}

void AppDelegate::installToolTipDelay()
{
    // The application takes the style over; the proxy wraps the desktop's own.
    QApplication::setStyle(new ToolTipDelayStyle);
}

void AppDelegate::installMenu()
{
    menuBar_ = new QMenuBar(&window_);
    menuBar_->setObjectName(u"menuBar"_s);
    // Linux has no global menu bar: the window carries its own.
    menuBar_->setNativeMenuBar(false);
    if (window_.layout())
        window_.layout()->setMenuBar(menuBar_);

    struct MenuTitle {
        CommandMenu menu;
        QString title;
        QString objectName;
    };
    const MenuTitle titles[] = {
        { CommandMenu::application, u"Quorvane"_s, u"applicationMenu"_s },
        { CommandMenu::file, u"File"_s, u"fileMenu"_s },
        { CommandMenu::view, u"View"_s, u"viewMenu"_s },
        { CommandMenu::edit, u"Edit"_s, u"editMenu"_s },
        { CommandMenu::help, u"Help"_s, u"helpMenu"_s },
    };
    std::map<CommandMenu, QMenu*> menus;
    for (const MenuTitle& each : titles) {
        QMenu* menu = menuBar_->addMenu(each.title);
        menu->setObjectName(each.objectName);
        menus[each.menu] = menu;
    }
    for (const CommandEntry& command : CommandTable::entries()) {
        if (command.menu == CommandMenu::none)
            continue;
        QMenu* menu = menus.at(command.menu);
        if (command.startsGroup)
            menu->addSeparator();
        addMenuItem(*menu, command);
    }
    connect(menus.at(CommandMenu::edit), &QMenu::aboutToShow, this, &AppDelegate::refreshResponderItems);
    stayOnTopMenuItem_ = items_.at(CommandId::stayOnTop);
    exportRenderedHTMLMenuItem_ = items_.at(CommandId::exportRenderedHTML);
    exportRenderedHTMLPNGMenuItem_ = items_.at(CommandId::exportRenderedHTMLPNG);
    exportPagelessPDFMenuItem_ = items_.at(CommandId::exportPagelessPDF);
    stayOnTopMenuItem_->setCheckable(true);
    stayOnTopMenuItem_->setChecked(WindowSettings(services_.settings, services_.bus).alwaysOnTop());
    updateExportMenuItems(std::nullopt);

    titlebar_ = new TitlebarAccessoryView(services_.bus, services_.settings, menuBar_);
    menuBar_->setCornerWidget(titlebar_, Qt::TopRightCorner);
    refreshCommandItems();
    refreshResponderItems();
}

void AppDelegate::addMenuItem(QMenu& menu, const CommandEntry& command)
{
    if (command.menuAction == MenuAction::submenu) {
        // Open Recent: disabled and empty until its filler is connected.
        openRecentMenu_ = menu.addMenu(command.menuTitle);
        openRecentMenu_->setObjectName(u"openRecentMenu"_s);
        openRecentMenu_->menuAction()->setEnabled(false);
        return;
    }
    QAction* action = menu.addAction(command.menuTitle);
    items_[command.id] = action;
    if (const QList<QKeySequence> keys = menuKeys(command.id); !keys.isEmpty()) {
        // An item whose command has a shortcut row carries all the row's sequences; the menu shows
        // the first (Shift+Ctrl+L beside Alt+Ctrl+L answers too).
        action->setShortcuts(keys);
        // Shown but not registered: the window's shortcut table owns the sequence, and two
        // registrations of one sequence would cancel each other out.
        if (!menuOwnedSequences().contains(keys.first()))
            action->setShortcutContext(Qt::WidgetShortcut);
    }
    switch (command.menuAction) {
    case MenuAction::post:
        connect(action, &QAction::triggered, this,
            [this, name = command.busName.toString()] { services_.bus.post(name); });
        commandItems_.push_back({ action, command.busName.toString() });
        break;
    case MenuAction::responder: {
        const char* slot = command.responderSlot;
        connect(action, &QAction::triggered, this, [slot] {
            QWidget* focus = QApplication::focusWidget();
            if (hasSlot(focus, slot)) {
                const QByteArray name(slot, qsizetype(std::strchr(slot, '(') - slot));
                QMetaObject::invokeMethod(focus, name.constData());
            }
        });
        responderItems_.push_back({ action, slot });
        break;
    }
    case MenuAction::shell:
        connectShellItem(*action, command.id);
        break;
    case MenuAction::disabled:
        action->setEnabled(false);
        break;
    case MenuAction::submenu:
        break;
    }
    action->setVisible(!command.menuHidden);
}

void AppDelegate::connectShellItem(QAction& action, CommandId id)
{
    switch (id) {
    case CommandId::about:
        connect(&action, &QAction::triggered, this, &AppDelegate::menuAbout);
        break;
    case CommandId::settings:
        connect(&action, &QAction::triggered, this, &AppDelegate::menuSettings);
        break;
    case CommandId::stayOnTop:
        connect(&action, &QAction::triggered, this, &AppDelegate::menuToggleStayOnTop);
        break;
    case CommandId::pasteFromClipboard:
        connect(&action, &QAction::triggered, this, &AppDelegate::menuPaste);
        break;
    case CommandId::help:
    case CommandId::helpF1:
        connect(&action, &QAction::triggered, this, &AppDelegate::menuHelp);
        break;
    case CommandId::website:
        connect(&action, &QAction::triggered, this, &AppDelegate::menuWebsite);
        break;
    // Quit ends the run as closing the window does.
    case CommandId::quit:
    case CommandId::closeWindow:
        connect(&action, &QAction::triggered, &window_, &QWidget::close);
        break;
    default:
        assert(false && "a shell item without a procedure");
        break;
    }
}

void AppDelegate::refreshCommandItems()
{
    const ExportMenuItems exports = ExportMenuItems::forMode(exportMode_);
    for (const CommandItem& item : commandItems_) {
        bool enabled = services_.bus.isObserved(item.command);
        if (item.action == exportRenderedHTMLMenuItem_)
            enabled = enabled && exports.renderedEnabled;
        else if (item.action == exportRenderedHTMLPNGMenuItem_)
            enabled = enabled && exports.imagesEnabled;
        else if (item.action == exportPagelessPDFMenuItem_)
            enabled = enabled && exports.pagelessEnabled;
        item.action->setEnabled(enabled);
    }
}

void AppDelegate::refreshResponderItems()
{
    QWidget* focus = QApplication::focusWidget();
    for (const ResponderItem& item : responderItems_)
        item.action->setEnabled(hasSlot(focus, item.slot));
}

void AppDelegate::updateExportMenuItems(const std::optional<QString>& mode)
{
    if (!exportRenderedHTMLMenuItem_ || !exportRenderedHTMLPNGMenuItem_ || !exportPagelessPDFMenuItem_)
        return;
    exportMode_ = mode;
    const ExportMenuItems items = ExportMenuItems::forMode(mode);
    exportRenderedHTMLMenuItem_->setText(literalTitle(items.renderedTitle));
    if (items.imagesTitle)
        exportRenderedHTMLPNGMenuItem_->setText(literalTitle(*items.imagesTitle));
    exportRenderedHTMLPNGMenuItem_->setVisible(items.imagesVisible);
    exportPagelessPDFMenuItem_->setText(literalTitle(items.pagelessTitle));
    refreshCommandItems();
}

void AppDelegate::installHelpHotkeyMonitor()
{
    helpHotkeyMonitor_ = std::make_unique<HelpHotkeyFilter>([this] { menuHelp(); });
    qApp->installEventFilter(helpHotkeyMonitor_.get());
}

void AppDelegate::menuPaste()
{
    QWidget* focus = QApplication::focusWidget();
    if (hasSlot(focus, "paste()")) {
        QMetaObject::invokeMethod(focus, "paste");
        return;
    }
    services_.bus.post(Action::pasteFromClipboard);
}

void AppDelegate::menuToggleStayOnTop()
{
    // The negation of the stored preference, not of the window's level: a launch override may differ.
    WindowSettings(services_.settings, services_.bus)
        .setAlwaysOnTop(!WindowSettings(services_.settings, services_.bus).alwaysOnTop());
}

void AppDelegate::menuAbout()
{
    const QString information = QString::fromStdString(QuorvaneVersion::fullVersionString())
        + u"\nBuild %1 \u2014 %2"_s.arg(QuorvaneVersion::build)
              .arg(QString::fromLatin1(QuorvaneVersion::buildDate))
        + u"\n\n"_s + QString::fromStdString(QuorvaneVersion::notice());
    auto* link = new QLabel(
        u"<a href=\"%1\">%2</a>"_s.arg(QString::fromUtf16(websiteAddress), QString::fromUtf16(websiteHost)));
    link->setObjectName(u"aboutLink"_s);
    link->setFixedSize(260, 18);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(link, &QLabel::linkActivated, this, &AppDelegate::menuWebsite);
    const std::unique_ptr<QDialog> alert
        = makeAccessoryAlert(&window_, u"Quorvane"_s, information, link, u"Visit Website"_s, u"OK"_s);
    alert->setObjectName(u"aboutPanel"_s);
    alert->setWindowIcon(QApplication::windowIcon());
    if (alert->exec() == QDialog::Accepted)
        menuWebsite();
}

void AppDelegate::menuWebsite()
{
    services_.launcher.startDetached(u"xdg-open"_s, { QString::fromUtf16(websiteAddress) });
}

// The one opening procedure of Help and Settings: made once, then shown again as they were.
void AppDelegate::showAuxiliaryWindow(QWidget& window)
{
    // Not hidden behind a pinned main window.
    MainWindowController::applyStaysOnTop(
        window, WindowSettings(services_.settings, services_.bus).alwaysOnTop());
    window.show();
    window.raise();
    window.activateWindow();
}

void AppDelegate::menuHelp()
{
    if (!helpController_) {
        helpController_ = std::make_unique<HelpWindowController>(PreviewWebServices {});
    }
    showAuxiliaryWindow(helpController_->window());
}

void AppDelegate::menuSettings()
{
    if (!settingsController_) {
        settingsController_ = std::make_unique<SettingsWindowController>(
            services_.bus, services_.settings, ShellAliasInstaller(services_.aliasEnvironment));
    }
    showAuxiliaryWindow(settingsController_->window());
}

PathControlView* AppDelegate::makePathControl(QWidget* parent) const
{
    return new PathControlView({ &services_.clipboard, &services_.launcher, services_.revealer,
                                   QDir::homePath(), QDir::currentPath() },
        parent);
}

} // namespace Quorvane
