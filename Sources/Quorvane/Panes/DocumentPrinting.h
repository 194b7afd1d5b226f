#pragma once

#include "Quorvane/Core/Export/DocumentExporter.h"
#include "Quorvane/Panes/WebEngineModule.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QPrinter;

namespace Quorvane {

// The desktop's print dialog with paper size, orientation and page range. Qt's dialog has no
// scaling control; pages are scaled down to fit instead.
class SystemPrintDialog final : public PrintDialogRunner {
public:
    explicit SystemPrintDialog(QWidget* parent = nullptr)
        : parent_(parent)
    {
    }
    bool run(QPrinter& printer) override;

private:
    QPointer<QWidget> parent_;
};

namespace QuorvanePrintSupport {
// Points of margin on every side of a printed page. A source text prints in the 11-point fixed
// font, black on white, 24 points inside them; an empty text prints one blank page.
inline constexpr double margin = 36;
} // namespace QuorvanePrintSupport

// The exporters and printers of the application. The web engine's library is loaded by the first
// job that lays a page out; when it cannot be, an export ends with the reason and a print shows it.
class WebEngineDocumentExporter final : public DocumentExporter {
public:
    explicit WebEngineDocumentExporter(PrintDialogRunner& dialog, QWidget* alertParent = nullptr);
    ~WebEngineDocumentExporter() override;

    void exportHTML(const QString& page, PageScripts scripts, const QUrl& destination,
        QuorvaneExportSupport::RenderedHTMLImageMode imageMode,
        QuorvaneExportSupport::ExportCompletion completion) override;
    void exportPDF(const QString& page, PageScripts scripts, const QUrl& destination, double requestedWidth,
        QuorvaneExportSupport::ExportCompletion completion) override;
    // When the library cannot be loaded, an alert says why and the completion is not called.
    void printHTML(const QString& page, PageScripts scripts, const QString& title,
        QuorvaneExportSupport::ExportCompletion completion) override;
    void printSource(const QString& text, const QString& title) override;

    // The error an export ends with when the library cannot be loaded (or the engine cannot start).
    static QuorvaneExportSupport::ExportError unavailable();

private:
    WebPageExporter* web();

    PrintDialogRunner& dialog_;
    QPointer<QWidget> alertParent_;
    std::unique_ptr<WebPageExporter> web_;
};

} // namespace Quorvane
