#include "Quorvane/Panes/QuorvaneWindowApplication.h"

#include "Platform/X11/X11Display.h"
#include "Platform/X11/X11WindowSystem.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Session/QuorvaneSessionStore.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Core/Shell/ForwardedOpenServer.h"
#include "Quorvane/Core/Shell/OpenRequestQueue.h"
#include "Quorvane/Core/Shell/SaveAtExit.h"
#include "Quorvane/Core/Shell/TerminationSignals.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Window/WindowPlacement.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"
#include "Quorvane/Panes/AccessoryAlert.h"
#include "Quorvane/Panes/AppDelegate.h"
#include "Quorvane/Panes/DesktopModule.h"
#include "Quorvane/Panes/DocumentPrinting.h"
#include "Quorvane/Panes/DocumentWindow.h"
#include "Quorvane/Panes/ExportPrompts.h"
#include "Quorvane/Panes/HexPrompts.h"
#include "Quorvane/Panes/RecentFilesMenuDelegate.h"
#include "Quorvane/Panes/SourcePrompts.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <iostream>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// Raises and activates the window, restoring it when minimized. Qt's own request names the
// application as its source, which focus-stealing prevention may refuse; the window system's
// activation asks as a pager does (source indication 2), which the window manager honours.
void bringForward(QWidget& window, Platform::WindowSystem& windows)
{
    if (window.isMinimized())
        window.showNormal();
    window.raise();
    window.activateWindow();
    if (QGuiApplication::platformName() != u"xcb")
        return;
    try {
        windows.activate(static_cast<Platform::WindowId>(window.winId()));
    } catch (const std::exception&) {
        // Without the window manager's help the window stays where Qt's request left it.
    }
}

class MessageBoxPrompter final : public WindowPrompter {
public:
    explicit MessageBoxPrompter(Platform::WindowSystem& windows)
        : windows_(windows)
    {
    }

    // The window the alerts and panels belong to; made after the prompter.
    void setParent(QWidget* parent) { parent_ = parent; }

    bool confirm(const QString& message, const QString& informativeText, const QString& confirmTitle,
        const QString& cancelTitle) override
    {
        const std::unique_ptr<QDialog> alert
            = makeAccessoryAlert(parent_, message, informativeText, nullptr, confirmTitle, cancelTitle, true);
        alert->setWindowModality(Qt::ApplicationModal);
        // Asked before the window is there (what a crash cut off), the question has no window to
        // sit on: another launch's window may cover it unless it comes forward itself.
        if (!parent_)
            QTimer::singleShot(
                0, alert.get(), [this, shown = alert.get()] { bringForward(*shown, windows_); });
        return alert->exec() == QDialog::Accepted;
    }

    std::optional<QString> requestText(const QString& message, const QString& informativeText,
        const QString& confirmTitle, const QString& cancelTitle, const QString& text,
        const QString& placeholder) override
    {
        auto* field = new QLineEdit(text);
        field->setPlaceholderText(placeholder);
        field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        field->setMinimumWidth(180);
        field->selectAll();
        const std::unique_ptr<QDialog> alert
            = makeAccessoryAlert(parent_, message, informativeText, field, confirmTitle, cancelTitle);
        field->setFocus();
        if (alert->exec() != QDialog::Accepted)
            return std::nullopt;
        return field->text();
    }

    std::optional<QString> requestPathExpression(const QString& message, const QString& informativeText,
        const QString& text, const QString& placeholder) override
    {
        return SourcePrompts::requestPathExpression(parent_, message, informativeText, text, placeholder);
    }

    std::optional<QUrl> chooseSaveLocation(const QString& title, const QUrl& proposed) override
    {
        QFileDialog panel(parent_, title);
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.selectFile(proposed.toLocalFile());
        // Qt's own panel opens too narrow for its columns: size, kind and date come out elided.
        panel.resize(860, 520);
        if (auto* view = panel.findChild<QTreeView*>()) {
            QHeaderView* header = view->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(QHeaderView::ResizeToContents);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
        }
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
            return std::nullopt;
        return QUrl::fromLocalFile(panel.selectedFiles().constFirst());
    }

    std::vector<QUrl> chooseFilesToOpen(const QString& title) override
    {
        // Qt's panel has no line for a message under its title.
        QFileDialog panel(parent_, title);
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        panel.setFileMode(QFileDialog::ExistingFiles);
        panel.resize(860, 520);
        // The panel lists its selection in name order: the order of the clicks is kept here, so
        // the files open in the order chosen. Files never clicked (a typed name, the inside of a
        // Shift range) follow in the panel's order.
        QStringList clicked;
        QObject::connect(&panel, &QFileDialog::currentChanged, &panel, [&clicked](const QString& path) {
            clicked.removeAll(path);
            clicked.append(path);
        });
        if (panel.exec() != QDialog::Accepted)
            return {};
        QStringList chosen = panel.selectedFiles();
        const auto rank = [&clicked](const QString& path) {
            const qsizetype index = clicked.indexOf(path);
            return index < 0 ? clicked.size() : index;
        };
        std::stable_sort(chosen.begin(), chosen.end(),
            [&rank](const QString& a, const QString& b) { return rank(a) < rank(b); });
        std::vector<QUrl> files;
        for (const QString& path : chosen)
            files.push_back(QUrl::fromLocalFile(path));
        return files;
    }

    std::optional<QUrl> chooseExportLocation(const QString& title, const QString& buttonTitle,
        const QUrl& proposed, const std::optional<QString>& suffix) override
    {
        return SourcePrompts::chooseExportLocation(parent_, title, buttonTitle, proposed, suffix);
    }
    std::optional<QUrl> chooseImageFile(const QString& title, const QString& buttonTitle) override
    {
        return SourcePrompts::chooseImageFile(parent_, title, buttonTitle);
    }
    std::optional<RGBColor> chooseColor(const RGBColor& initial) override
    {
        return SourcePrompts::chooseColor(parent_, initial);
    }
    std::optional<QString> requestSVGTransform() override
    {
        return SourcePrompts::requestSVGTransform(parent_);
    }
    std::optional<QString> requestPagelessPDFWidth(const QString& initialWidth) override
    {
        return ExportPrompts::requestPagelessPDFWidth(parent_, initialWidth);
    }
    std::optional<std::pair<QString, QString>> requestByteEdit(const QString& offset) override
    {
        return HexPrompts::requestByteEdit(parent_, offset);
    }

private:
    Platform::WindowSystem& windows_;
    QPointer<QWidget> parent_;
};

// Only a real X display can have someone dismiss an alert; offscreen and headless runs skip it.
bool displayCanShowAlert()
{
    return qEnvironmentVariable("QT_QPA_PLATFORM") == u"xcb" && Platform::canOpenX11Display();
}

// The centre of the window the user was working in, in desktop coordinates; none when Quorvane
// itself is in front or the window manager does not tell. Read before our window shows.
std::optional<WindowPlacement::Point> focusedWindowCentre(const Platform::WindowSystem& windows)
{
    if (QGuiApplication::platformName() != u"xcb")
        return std::nullopt;
    try {
        const std::optional<Platform::WindowId> active = windows.activeWindow();
        if (!active)
            return std::nullopt;
        const std::optional<Platform::WindowInfo> info = windows.window(*active);
        if (!info || info->className == QApplication::applicationName().toStdString())
            return std::nullopt;
        const std::optional<Platform::Rect> frame = windows.frame(*active);
        if (!frame)
            return std::nullopt;
        return WindowPlacement::Point { frame->x + frame->width * 0.5, frame->y + frame->height * 0.5 };
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void placeWindow(QWidget& window, const std::optional<OriginFrame>& originFrame,
    const std::optional<WindowFrame>& savedFrame, const Platform::WindowSystem& windows)
{
    const auto frameOf = [](const QRect& rect) {
        return WindowFrame { double(rect.x()), double(rect.y()), double(rect.width()),
            double(rect.height()) };
    };
    std::vector<PlacementScreen> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        PlacementScreen placement { frameOf(screen->geometry()), frameOf(screen->availableGeometry()) };
        if (screen == QGuiApplication::primaryScreen())
            screens.insert(screens.begin(), placement);
        else
            screens.push_back(placement);
    }
    const QPoint cursor = QCursor::pos();
    const QSize size = window.frameGeometry().size();
    if (const std::optional<WindowFrame> frame = WindowPlacement::positionWindow(
            { 0, 0, double(size.width()), double(size.height()) }, originFrame, focusedWindowCentre(windows),
            savedFrame, screens, WindowPlacement::Point { double(cursor.x()), double(cursor.y()) }))
        window.move(static_cast<int>(frame->x), static_cast<int>(frame->y));
}

// Stores the window's frame after it moves or is resized: the outer frame's position (what
// QWidget::move takes) with the content's size (what resize takes), so a restored window keeps
// its size instead of growing by its title bar at every launch. A drag sends a stream of events;
// the store is written once it settles.
class FrameKeeper final : public QObject {
public:
    FrameKeeper(QWidget& window, WindowSettings& settings)
        : window_(window)
        , settings_(settings)
    {
        settle_.setSingleShot(true);
        settle_.setInterval(250);
        QObject::connect(&settle_, &QTimer::timeout, this, [this] { save(); });
        window.installEventFilter(this);
    }

    void save() const
    {
        const QPoint origin = window_.pos();
        settings_.setSavedFrame(
            { double(origin.x()), double(origin.y()), double(window_.width()), double(window_.height()) });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            && window_.isVisible())
            settle_.start();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
    WindowSettings& settings_;
    QTimer settle_;
};

} // namespace

std::optional<QuorvaneResult> QuorvaneWindowApplication::run(
    const InvocationPayload& payload, bool servesForwardedOpens)
{
    // Without a display the window cannot open; end without a result instead of aborting.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == u"xcb" && !Platform::canOpenX11Display()) {
        std::cerr << "Error: Quorvane needs an X display to show its window" << std::endl;
        return std::nullopt;
    }
    QApplication application(argc_, argv_);
    QApplication::setApplicationName(u"Quorvane"_s);
    QApplication::setDesktopFileName(u"com.dunmere.Quorvane"_s);
    // The application ends with its document window, not with its last window.
    QApplication::setQuitOnLastWindowClosed(false);
    // A second `quorvane FILE` hands its file to this window instead of opening its own. Listening
    // comes before the window is built: launches that lost the instance lock to this one wait for
    // the socket, and the opens wait in it until the event loop runs.
    std::unique_ptr<ForwardedOpenServer> forwardedOpens
        = servesForwardedOpens ? ForwardedOpenServer::listenIfTakingPart(payload, peers_) : nullptr;
    if (forwardedOpens)
        forwardedOpens->setServing(false);
    AppDelegate::installToolTipDelay();
    // Desktops without a platform theme still find the find and zoom symbols.
    QIcon::setFallbackThemeName(u"Adwaita"_s);
    // Logout, shutdown, `kill` and a closed terminal end the run as quitting does: the event loop
    // ends and the session is saved below. One that comes while the window is still being built
    // ends it at the loop's first turn; a second one during the save waits for it.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &application,
        [] { QCoreApplication::exit(0); });

    CommandBus bus;
    IniSettingsStore settings;
    QuorvaneSessionStore sessionStore;
    // Connects to the display on first use.
    Platform::X11WindowSystem windows;
    MessageBoxPrompter prompter(windows);
    DetachedProcessLauncher launcher;
    // Made before the window, so the window's content-ready report finds it listening.
    OpenRequestQueue openRequests(payload, bus, settings);
    DocumentWindowController controller(payload, bus, settings, sessionStore, prompter, launcher);
    openRequests.setShowsFile([&controller](const QUrl& file) { return controller.view().showsFile(file); });
    DocumentWindow window(controller);
    prompter.setParent(&window);
    SystemPrintDialog printDialog(&window);
    WebEngineDocumentExporter exporter(printDialog, &window);
    controller.exports().setExporter(exporter);
    DesktopItemRevealer revealer;
    // Made after the window and gone before it and the application: it owns the web views of Help.
    AppDelegate shell(window, { bus, settings, launcher, clipboard_, &revealer, &windows });
    shell.installMenu();
    shell.installHelpHotkeyMonitor();
    window.setPathControl(shell.makePathControl(&window));
    if (forwardedOpens) {
        QObject::connect(forwardedOpens.get(), &ForwardedOpenServer::forwardedOpen, &openRequests,
            &OpenRequestQueue::handleForwardedOpen);
        forwardedOpens->setServing(true);
    }
    QObject::connect(&openRequests, &OpenRequestQueue::activationRequested, &window,
        [&window, &windows] { bringForward(window, windows); });
    // The File menu's Open Recent submenu, filled from the store each time it opens.
    RecentFilesMenuDelegate recentFiles(settings);
    recentFiles.target = &openRequests;
    recentFiles.openAction = [&openRequests](const QUrl& file) { openRequests.menuOpenRecent(file); };
    recentFiles.clearAction = [&openRequests] { openRequests.menuClearRecent(); };
    if (QMenu* openRecent = shell.openRecentMenu()) {
        openRecent->menuAction()->setEnabled(true);
        recentFiles.menuNeedsUpdate(*openRecent);
        QObject::connect(openRecent, &QMenu::aboutToShow, &recentFiles,
            [&recentFiles, openRecent] { recentFiles.menuNeedsUpdate(*openRecent); });
    }

    std::optional<QuorvaneResult> result;
    QObject::connect(
        &controller, &DocumentWindowController::finished, &application, [&](const QuorvaneResult& given) {
            if (!result)
                result = given;
            QApplication::quit();
        });
    QObject::connect(&controller, &DocumentWindowController::closeWindowRequested, &window, &QWidget::close);
    QObject::connect(&window, &DocumentWindow::closed, &application, &QApplication::quit);

    WindowSettings windowSettings(settings, bus);
    window.setWindowFlag(
        Qt::WindowStaysOnTopHint, payload.alwaysOnTopOverride.value_or(windowSettings.alwaysOnTop()));
    const std::optional<WindowFrame> savedFrame = windowSettings.savedFrame();
    if (savedFrame)
        window.resize(static_cast<int>(savedFrame->width), static_cast<int>(savedFrame->height));
    placeWindow(window, payload.originFrame, savedFrame, windows);
    FrameKeeper frameKeeper(window, windowSettings);
    window.show();
    window.raise();
    window.activateWindow();
    // The session manager asks for unsaved work before it ends the session.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &controller,
        [&controller] { controller.saveSessionState(); });
    controller.appear();
    // A lost display ends the program from inside the event loop: the session is saved on that
    // road too, from the model, which needs no display.
    const SaveAtExit saveAtExit([&controller] { controller.saveSessionState(); });
    QApplication::exec();
    // An open handed over from now on would land in a window that is going away: a launch that
    // finds no socket waits for the instance lock instead, held until the session is written.
    forwardedOpens.reset();
    controller.saveSessionState();
    frameKeeper.save();
    window.hide();
    return result;
}

void QuorvaneWindowApplication::showLaunchErrorAlert(const InvocationError& error)
{
    if (!displayCanShowAlert())
        return;
    QApplication application(argc_, argv_);
    QMessageBox alert(
        QMessageBox::Critical, u"Quorvane"_s, u"Quorvane could not open the file"_s, QMessageBox::Ok);
    alert.setInformativeText(error.description());
    // A running window kept on top would cover the alert, and the launch waiting on it would seem
    // never to end.
    alert.setWindowFlag(Qt::WindowStaysOnTopHint);
    alert.show();
    alert.raise();
    alert.activateWindow();
    alert.exec();
}

} // namespace Quorvane
