/*
 * Filters the drag events of one window so that a dropped local file goes to the command bus as an
 * open request, and handles that window's stacking and activation. The controller owns the drop
 * filter, which starts working as soon as the controller is built. Both keep a reference to the
 * window, so it must outlive them.
 */
#include "Quorvane/Panes/MainWindowController.h"

#include "Platform/WindowSystem.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>
#include <QWindow>

namespace Quorvane {

DropTargetView::DropTargetView(QWidget& window, CommandBus& bus)
    : window_(window)
    , bus_(bus)
{
    window_.setAcceptDrops(true);
    window_.installEventFilter(this);
}

std::optional<QUrl> DropTargetView::firstURL(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return url;
    }
    return std::nullopt;
}

bool DropTargetView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &window_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (firstURL(drag->mimeData())) {
            // Copy is set whatever was proposed, since a source told of a move may delete its
            // file.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<QUrl> url = firstURL(drop->mimeData());
        if (!url) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        bus_.post(QuorvaneMenuAction::openFile, *url);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

MainWindowController::MainWindowController(QWidget& window, CommandBus& bus, Platform::WindowSystem* windows)
    : window_(window)
    , windows_(windows)
    , dropTarget_(window, bus)
{
}

void MainWindowController::applyStaysOnTop(QWidget& window, bool onTop)
{
    if (window.testAttribute(Qt::WA_WState_Created) && window.windowHandle()) {
        // QWidget::setWindowFlag would hide the shown window; the platform window changes its
        // state (_NET_WM_STATE_ABOVE) in place.
        const Qt::WindowFlags flags = onTop ? window.windowFlags() | Qt::WindowStaysOnTopHint
                                            : window.windowFlags() & ~Qt::WindowStaysOnTopHint;
        // Updates only the widget's own record, from which the next call computes its flags; the
        // line after changes the native window.
        window.overrideWindowFlags(flags);
        window.windowHandle()->setFlags(flags);
    } else {
        window.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    }
}

void MainWindowController::applyAlwaysOnTop(bool onTop)
{
    applyStaysOnTop(window_, onTop);
}

void MainWindowController::bringForward()
{
    // Visibility is asked before winId(), which would create a native window for a widget never
    // shown. A move that throws still lets the window be raised below.
    if (windows_ && QGuiApplication::platformName() == u"xcb" && window_.isVisible()) {
        try {
            windows_->moveToCurrentDesktop(window_.winId());
        } catch (const std::exception&) {
            // Without a window manager there are no desktops to follow.
        }
    }
    window_.show();
    window_.raise();
    window_.activateWindow();
}

} // namespace Quorvane
