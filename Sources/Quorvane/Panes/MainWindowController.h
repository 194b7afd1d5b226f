#pragma once

#include <QObject>
#include <QUrl>

#include <optional>

class QMimeData;
class QWidget;

namespace Platform {
class WindowSystem;
}

namespace Quorvane {

class CommandBus;

// Opens a file dropped on the document window: the first file URL of a drag, with the copy
// action. Drops that a child takes for itself (the editor accepting text) never reach it.
class DropTargetView final : public QObject {
    Q_OBJECT

public:
    DropTargetView(QWidget& window, CommandBus& bus);

    // The first file URL a drag carries; none without one.
    static std::optional<QUrl> firstURL(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    CommandBus& bus_;
};

// The main window's level and its return to the user: stay-on-top and following the user to the
// current virtual desktop when brought forward.
class MainWindowController final : public QObject {
    Q_OBJECT

public:
    MainWindowController(QWidget& window, CommandBus& bus, Platform::WindowSystem* windows);

    // Floating above other windows or not, without hiding and showing the window again.
    void applyAlwaysOnTop(bool onTop);
    // Moves the window to the desktop the user is on, then raises and activates it.
    void bringForward();

    // The same for any top-level window: a shown window keeps its place on screen.
    static void applyStaysOnTop(QWidget& window, bool onTop);

private:
    QWidget& window_;
    Platform::WindowSystem* windows_;
    DropTargetView dropTarget_;
};

} // namespace Quorvane
