/*
 * Renders the built-in manual to one HTML page and puts it in a web view that fills a top-level
 * window. The constructor does all of this once but does not show the window; the caller does that
 * through window().
 */
#include "Quorvane/Panes/HelpWindowController.h"

#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorvane {

EscapeClosesWindow::EscapeClosesWindow(QWidget* parent)
    : QWidget(parent)
{
    // The page takes keys first; the shortcut reaches the window whichever child has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void EscapeClosesWindow::keyPressEvent(QKeyEvent* event)
{
    // Exact match on modifiers: Shift+Escape, for example, falls through to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString HelpWindowController::manual()
{
    QFile file(u":/quorvane/QuorvaneHelp.md"_s);
    // If the resource cannot be opened the text is empty, and page() still builds a page around
    // it.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString HelpWindowController::page()
{
    return PreviewDocument::page(u"Quorvane Help"_s, MarkdownRenderer::toHTML(manual()),
        PreviewBackground::system, true, PreviewMermaidMode::none);
}

HelpWindowController::HelpWindowController(PreviewWebServices services)
    : window_(std::make_unique<EscapeClosesWindow>())
{
    window_->setObjectName(u"helpWindow"_s);
    window_->setWindowTitle(u"Quorvane Help"_s);
    window_->resize(720, 700);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    PreviewWebHost* host = nullptr;
    // The window is passed as parent and its layout takes the view, so view_ is a plain pointer
    // that dies with window_.
    view_ = WebEngineModuleLoader::makePreviewView(
        page(), {}, std::nullopt, std::move(services), window_.get(), &host);
    view_->setMinimumSize(600, 500);
    layout->addWidget(view_);
    // Without a primary screen the window keeps its default position. On an available area of 1920
    // x 1040 the 720 x 700 window lands at (600, 170).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window_->size());
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
}

HelpWindowController::~HelpWindowController() = default;

} // namespace Quorvane
