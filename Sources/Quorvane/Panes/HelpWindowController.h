#pragma once

#include "Quorvane/Panes/WebEngineModule.h"

#include <QWidget>

#include <memory>

namespace Quorvane {

// A window that the Escape key closes, as its close button would.
class EscapeClosesWindow : public QWidget {
    Q_OBJECT

public:
    explicit EscapeClosesWindow(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The built-in manual in its own window, "Quorvane Help": rendered once when the controller is
// made, shown in the previews' locked-down web view, and kept when closed so it shows again as it was.
// The first Help loads the web engine's library; without it the window says why.
class HelpWindowController {
public:
    explicit HelpWindowController(PreviewWebServices services);
    ~HelpWindowController();
    HelpWindowController(const HelpWindowController&) = delete;
    HelpWindowController& operator=(const HelpWindowController&) = delete;

    QWidget& window() const { return *window_; }
    // The page's web view, or the text that stands in for it.
    QWidget& view() const { return *view_; }

    // The manual's Markdown, compiled into the program.
    static QString manual();
    // The whole Help page: the manual rendered into the shared page layout.
    static QString page();

private:
    std::unique_ptr<EscapeClosesWindow> window_;
    QWidget* view_ = nullptr;
};

} // namespace Quorvane
