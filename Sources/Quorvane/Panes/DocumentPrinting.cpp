/*
 * Routes page exports and page printing to the web engine's library, and source text printing to
 * the desktop library. Either library may fail to load, and each job has its own fallback: exports
 * report an error through their completion, while the print jobs show a modal alert. The web
 * exporter is made at the first job that needs it and reused afterwards.
 */
#include "Quorvane/Panes/DocumentPrinting.h"

#include "Quorvane/Panes/DesktopModule.h"

#include <QMessageBox>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace Quorvane {

bool SystemPrintDialog::run(QPrinter& printer)
{
    // The library that prints is loaded already: it made the printer.
    DesktopModule* desktop = DesktopModuleLoader::module();
    // parent_ is a QPointer, so a parent widget that has been destroyed arrives here as null
    // rather than dangling.
    return desktop && desktop->runPrintDialog(printer, parent_);
}

WebEngineDocumentExporter::WebEngineDocumentExporter(PrintDialogRunner& dialog, QWidget* alertParent)
    : dialog_(dialog)
    , alertParent_(alertParent)
{
}

WebEngineDocumentExporter::~WebEngineDocumentExporter() = default;

QuorvaneExportSupport::ExportError WebEngineDocumentExporter::unavailable()
{
    return { QuorvaneExportSupport::errorDomain.toString(), 4, WebEngineModuleLoader::unavailableText() };
}

namespace {

// Completions run later, as a job's would.
void failLater(QuorvaneExportSupport::ExportCompletion completion)
{
    // An empty completion is dropped here, since calling an empty std::function throws. The timer
    // has no context object and the lambda captures nothing of the exporter, so the completion
    // still runs if the exporter is gone by then, provided the event loop is running.
    if (completion)
        QTimer::singleShot(0,
            [completion = std::move(completion)] { completion(WebEngineDocumentExporter::unavailable()); });
}

} // namespace

WebPageExporter* WebEngineDocumentExporter::web()
{
    // A failed load leaves web_ null, so the next job asks the loader again.
    if (!web_) {
        if (WebEngineModule* module = WebEngineModuleLoader::module())
            web_ = module->makeExporter(dialog_);
    }
    return web_.get();
}

void WebEngineDocumentExporter::exportHTML(const QString& page, PageScripts scripts, const QUrl& destination,
    QuorvaneExportSupport::RenderedHTMLImageMode imageMode,
    QuorvaneExportSupport::ExportCompletion completion)
{
    if (WebPageExporter* exporter = web())
        exporter->exportHTML(page, scripts, destination, imageMode, std::move(completion));
    else
        failLater(std::move(completion));
}

void WebEngineDocumentExporter::exportPDF(const QString& page, PageScripts scripts, const QUrl& destination,
    double requestedWidth, QuorvaneExportSupport::ExportCompletion completion)
{
    if (WebPageExporter* exporter = web())
        exporter->exportPDF(page, scripts, destination, requestedWidth, std::move(completion));
    else
        failLater(std::move(completion));
}

void WebEngineDocumentExporter::printHTML(const QString& page, PageScripts scripts, const QString& title,
    QuorvaneExportSupport::ExportCompletion completion)
{
    if (WebPageExporter* exporter = web()) {
        exporter->printHTML(page, scripts, title, std::move(completion));
        // The completion now belongs to the exporter; returning here keeps the alert below for the
        // case without a library.
        return;
    }
    QMessageBox alert(QMessageBox::Warning, u"Quorvane"_s, u"The page could not be printed"_s,
        QMessageBox::Ok, alertParent_);
    alert.setInformativeText(WebEngineModuleLoader::unavailableText());
    alert.exec();
}

void WebEngineDocumentExporter::printSource(const QString& text, const QString& title)
{
    if (DesktopModule* desktop = DesktopModuleLoader::module()) {
        desktop->printSource(text, title, dialog_);
        return;
    }
    QMessageBox alert(QMessageBox::Warning, u"Quorvane"_s, u"The text could not be printed"_s,
        QMessageBox::Ok, alertParent_);
    // The text in brackets is the loader's stored reason, which can list several candidates
    // separated by semicolons.
    alert.setInformativeText(
        u"Quorvane's printing library could not be loaded (%1)."_s.arg(DesktopModuleLoader::error()));
    alert.exec();
}

} // namespace Quorvane
