#include "Quorvane/Panes/AppDelegate.h"
#include "Quorvane/Panes/LiteralTitle.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Export/ExportMenuItems.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Shell/QuorvaneVersion.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Panes/AccessoryAlert.h"
#include "Quorvane/Panes/HelpWindowController.h"
#include "Quorvane/Panes/MainWindowController.h"
#include "Quorvane/Panes/PathControlView.h"
#include "Quorvane/Panes/SettingsWindowController.h"
#include "Quorvane/Panes/ShortcutLayer.h"
#include "Quorvane/Panes/TitlebarAccessoryView.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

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
    explicit HelpHotkeyFilter(std::function<void()> openHelp) : openHelp_(std::move(openHelp)) {}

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
    explicit DeferredIconEngine(std::function<QIcon()> make) : made_(std::make_shared<Made>(std::move(make))) {}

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
        explicit Made(std::function<QIcon()> maker) : make(std::move(maker)) {}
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
        const bool rightToLeft = option ? option->direction == Qt::RightToLeft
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

} // namespace

const QList<QKeySequence>& AppDelegate::menuOwnedSequences()
{
    // Insert Byte and Delete Byte are the menu's unless the window's table has them.
    static const QList<QKeySequence> sequences = [] {
        QList<QKeySequence> own;
        for (const char16_t* keys : {u"Ctrl+R", u"Ctrl+Alt+P", u"Ctrl+,", u"Ctrl+Q", u"Ctrl+Z", u"Ctrl+Shift+Z",
                                     u"Ctrl+X", u"Ctrl+C", u"Ctrl+A", u"Meta+Alt+I", u"Meta+Alt+Backspace"}) {
            const QKeySequence sequence(QString::fromUtf16(keys));
            if (!ShortcutLayer::ownedSequences().contains(sequence))
                own.append(sequence);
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
        updateExportMenuItems(mode.typeId() == QMetaType::QString ? std::optional<QString>(mode.toString())
                                                                  : std::nullopt);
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

    const auto setKeys = [](QAction* action, const QKeySequence& keys) {
        if (keys.isEmpty())
            return;
        // An item of a row of the window's table carries all the row's sequences; the menu shows
        // the first (Shift+Ctrl+L beside Alt+Ctrl+L answers too).
        QList<QKeySequence> sequences{keys};
        for (const ShortcutRow& row : ShortcutLayer::rows()) {
            if (row.keys.contains(keys))
                sequences = row.keys;
        }
        action->setShortcuts(sequences);
        // Shown but not registered: the window's shortcut table owns the sequence, and two
        // registrations of one sequence would cancel each other out.
        if (!menuOwnedSequences().contains(keys))
            action->setShortcutContext(Qt::WidgetShortcut);
    };
    const auto post = [this, &setKeys](QMenu* menu, const QString& title, const QKeySequence& keys,
                                       QStringView command) {
        QAction* action = menu->addAction(title);
        setKeys(action, keys);
        connect(action, &QAction::triggered, this, [this, name = command.toString()] { services_.bus.post(name); });
        commandItems_.push_back({action, command.toString()});
        return action;
    };
    const auto own = [this, &setKeys](QMenu* menu, const QString& title, const QKeySequence& keys,
                                      void (AppDelegate::*handler)()) {
        QAction* action = menu->addAction(title);
        setKeys(action, keys);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    const auto responder = [this, &setKeys](QMenu* menu, const QString& title, const QKeySequence& keys,
                                            const char* slot) {
        QAction* action = menu->addAction(title);
        setKeys(action, keys);
        connect(action, &QAction::triggered, this, [slot] {
            QWidget* focus = QApplication::focusWidget();
            if (hasSlot(focus, slot)) {
                const QByteArray name(slot, qsizetype(std::strchr(slot, '(') - slot));
                QMetaObject::invokeMethod(focus, name.constData());
            }
        });
        responderItems_.push_back({action, slot});
        return action;
    };
    const auto keys = [](const char16_t* portable) { return QKeySequence(QString::fromUtf16(portable)); };

    QMenu* application = menuBar_->addMenu(u"Quorvane"_s);
    application->setObjectName(u"applicationMenu"_s);
    own(application, u"About Quorvane"_s, {}, &AppDelegate::menuAbout);
    application->addSeparator();
    own(application, u"Settings\u2026"_s, keys(u"Ctrl+,"), &AppDelegate::menuSettings);
    // No updater: updates come from the package manager.
    application->addAction(u"Check for Updates\u2026"_s)->setEnabled(false);
    application->addSeparator();
    // Quit ends the run as closing the window does.
    QAction* quit = application->addAction(u"Quit Quorvane"_s);
    setKeys(quit, keys(u"Ctrl+Q"));
    connect(quit, &QAction::triggered, &window_, &QWidget::close);

    QMenu* file = menuBar_->addMenu(u"File"_s);
    file->setObjectName(u"fileMenu"_s);
    post(file, u"New"_s, keys(u"Ctrl+N"), Action::newDocument);
    post(file, u"Open\u2026"_s, keys(u"Ctrl+O"), Action::openFile);
    post(file, u"Reload"_s, keys(u"Ctrl+R"), Action::reloadFile);
    post(file, u"Reload as Binary"_s, {}, Action::reloadAsBinary);
    openRecentMenu_ = file->addMenu(u"Open Recent"_s);
    openRecentMenu_->setObjectName(u"openRecentMenu"_s);
    openRecentMenu_->menuAction()->setEnabled(false);
    file->addSeparator();
    QAction* close = file->addAction(u"Close Window"_s);
    setKeys(close, keys(u"Ctrl+W"));
    connect(close, &QAction::triggered, &window_, &QWidget::close);
    file->addSeparator();
    post(file, u"Save"_s, keys(u"Ctrl+S"), Action::saveFile);
    post(file, u"Save As\u2026"_s, keys(u"Ctrl+Shift+S"), Action::saveFileAs);
    file->addSeparator();
    exportRenderedHTMLMenuItem_ = post(file, u"Export Rendered HTML (SVG)\u2026"_s, {}, Action::exportRenderedHTML);
    exportRenderedHTMLPNGMenuItem_ =
        post(file, u"Export Rendered HTML (PNG Images)\u2026"_s, {}, Action::exportRenderedHTMLPNG);
    exportPagelessPDFMenuItem_ =
        post(file, u"Export Pageless PDF\u2026"_s, keys(u"Ctrl+Shift+P"), Action::exportPagelessPDF);
    updateExportMenuItems(std::nullopt);
    file->addSeparator();
    post(file, u"Print\u2026"_s, keys(u"Ctrl+P"), Action::printDefault);
    post(file, u"Print Render\u2026"_s, {}, Action::printRender);
    post(file, u"Print Source\u2026"_s, {}, Action::printSource);

    QMenu* view = menuBar_->addMenu(u"View"_s);
    view->setObjectName(u"viewMenu"_s);
    stayOnTopMenuItem_ = own(view, u"Stay on Top (Pin)"_s, keys(u"Ctrl+Alt+P"), &AppDelegate::menuToggleStayOnTop);
    stayOnTopMenuItem_->setCheckable(true);
    stayOnTopMenuItem_->setChecked(WindowSettings(services_.settings, services_.bus).alwaysOnTop());
    view->addSeparator();
    post(view, u"Hex View"_s, keys(u"Ctrl+H"), Action::enterHex);
    post(view, u"Text View"_s, keys(u"Ctrl+T"), Action::exitHex);
    view->addSeparator();
    post(view, u"Mode (Cycle)"_s, keys(u"Ctrl+Alt+M"), Action::shortcutMode);
    post(view, u"Transform (Cycle)"_s, keys(u"Ctrl+Alt+T"), Action::shortcutTransform);
    post(view, u"Snippets (Insert Next)"_s, keys(u"Ctrl+Alt+I"), Action::shortcutSnippets);
    view->addSeparator();
    post(view, u"Zoom In"_s, keys(u"Ctrl+="), Action::zoomIn);
    post(view, u"Zoom Out"_s, keys(u"Ctrl+-"), Action::zoomOut);
    post(view, u"Actual Size"_s, keys(u"Ctrl+0"), Action::zoomReset);
    view->addSeparator();
    post(view, u"Hide Raw / Source"_s, keys(u"Ctrl+Shift+R"), Action::toggleHideRaw);
    post(view, u"Show Raw / Source"_s, keys(u"Ctrl+Shift+0"), Action::showRaw);
    post(view, u"Immersive Preview"_s, keys(u"Ctrl+Meta+Shift+R"), Action::toggleImmersivePreview);
    view->addSeparator();
    post(view, u"Toggle Source Word Wrap"_s, keys(u"Ctrl+Alt+W"), Action::toggleWordWrap);
    post(view, u"Toggle Line Numbers"_s, keys(u"Ctrl+Alt+L"), Action::toggleLineNumbers);

    QMenu* edit = menuBar_->addMenu(u"Edit"_s);
    edit->setObjectName(u"editMenu"_s);
    responder(edit, u"Undo"_s, keys(u"Ctrl+Z"), "undo()");
    responder(edit, u"Redo"_s, keys(u"Ctrl+Shift+Z"), "redo()");
    post(edit, u"Undo History\u2026"_s, keys(u"Ctrl+Alt+Z"), Action::showUndoHistory);
    edit->addSeparator();
    responder(edit, u"Cut"_s, keys(u"Ctrl+X"), "cut()");
    responder(edit, u"Copy"_s, keys(u"Ctrl+C"), "copy()");
    own(edit, u"Paste"_s, keys(u"Ctrl+V"), &AppDelegate::menuPaste);
    responder(edit, u"Select All"_s, keys(u"Ctrl+A"), "selectAll()");
    edit->addSeparator();
    post(edit, u"Find / Replace\u2026"_s, keys(u"Ctrl+F"), Action::findShortcut);
    post(edit, u"Find Next"_s, keys(u"Ctrl+G"), Action::findNextShortcut);
    post(edit, u"Jump to Line\u2026"_s, keys(u"Ctrl+J"), Action::goToLine);
    post(edit, u"Jump to Match"_s, keys(u"Ctrl+M"), Action::jumpToMate);
    post(edit, u"Select Match Block"_s, keys(u"Ctrl+Shift+M"), Action::selectMateBlock);
    edit->addSeparator();
    post(edit, u"Indent"_s, keys(u"Ctrl+]"), Action::indentSelection);
    post(edit, u"Outdent"_s, keys(u"Ctrl+["), Action::outdentSelection);
    edit->addSeparator();
    post(edit, u"Apply Transform"_s, keys(u"Ctrl+Return"), Action::applyTransform);
    edit->addSeparator();
    post(edit, u"Import Image as Data URI\u2026"_s, {}, Action::importImageDataURI);
    post(edit, u"Export Selected Data URI Image\u2026"_s, {}, Action::exportImageDataURI);
    edit->addSeparator();
    post(edit, u"Edit Byte at Offset\u2026"_s, keys(u"Ctrl+Shift+E"), Action::editByte);
    post(edit, u"Insert Byte"_s, keys(u"Meta+Alt+I"), Action::insertByte);
    post(edit, u"Delete Byte"_s, keys(u"Meta+Alt+Backspace"), Action::deleteByte);
    edit->addSeparator();
    post(edit, u"Path Query\u2026"_s, keys(u"Ctrl+Alt+F"), Action::openPathPrompt);
    connect(edit, &QMenu::aboutToShow, this, &AppDelegate::refreshResponderItems);

    QMenu* help = menuBar_->addMenu(u"Help"_s);
    help->setObjectName(u"helpMenu"_s);
    // The help keys belong to the hot-key filter, which also works in the Help and Settings windows.
    own(help, u"Quorvane Help"_s, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Slash), &AppDelegate::menuHelp);
    own(help, u"Quorvane Help (F1)"_s, QKeySequence(Qt::Key_F1), &AppDelegate::menuHelp)->setVisible(false);
    help->addSeparator();
    own(help, u"Harrowfen Website"_s, {}, &AppDelegate::menuWebsite);

    titlebar_ = new TitlebarAccessoryView(services_.bus, services_.settings, menuBar_);
    menuBar_->setCornerWidget(titlebar_, Qt::TopRightCorner);
    refreshCommandItems();
    refreshResponderItems();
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
    WindowSettings(services_.settings, services_.bus).setAlwaysOnTop(
        !WindowSettings(services_.settings, services_.bus).alwaysOnTop());
}

void AppDelegate::menuAbout()
{
    const QString information = QString::fromStdString(QuorvaneVersion::fullVersionString())
        + u"\nBuild %1 \u2014 %2"_s.arg(QuorvaneVersion::build).arg(QString::fromLatin1(QuorvaneVersion::buildDate))
        + u"\n\n"_s + QString::fromStdString(QuorvaneVersion::notice());
    auto* link = new QLabel(u"<a href=\"%1\">%2</a>"_s.arg(QString::fromUtf16(websiteAddress),
                                                          QString::fromUtf16(websiteHost)));
    link->setObjectName(u"aboutLink"_s);
    link->setFixedSize(260, 18);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(link, &QLabel::linkActivated, this, &AppDelegate::menuWebsite);
    const std::unique_ptr<QDialog> alert =
        makeAccessoryAlert(&window_, u"Quorvane"_s, information, link, u"Visit Website"_s, u"OK"_s);
    alert->setObjectName(u"aboutPanel"_s);
    alert->setWindowIcon(QApplication::windowIcon());
    if (alert->exec() == QDialog::Accepted)
        menuWebsite();
}

void AppDelegate::menuWebsite()
{
    services_.launcher.startDetached(u"xdg-open"_s, {QString::fromUtf16(websiteAddress)});
}

// The one opening procedure of Help and Settings: made once, then shown again as they were.
void AppDelegate::showAuxiliaryWindow(QWidget& window)
{
    // Not hidden behind a pinned main window.
    MainWindowController::applyStaysOnTop(window, WindowSettings(services_.settings, services_.bus).alwaysOnTop());
    window.show();
    window.raise();
    window.activateWindow();
}

void AppDelegate::menuHelp()
{
    if (!helpController_) {
        helpController_ = std::make_unique<HelpWindowController>(PreviewWebServices{});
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
    return new PathControlView({&services_.clipboard, &services_.launcher, services_.revealer, QDir::homePath(),
                                QDir::currentPath()},
                               parent);
}

} // namespace Quorvane
