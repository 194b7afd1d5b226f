#include "Quorvane/Panes/DocumentPrinting.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QImage>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace Quorvane {

bool SystemPrintDialog::run(QPrinter& printer)
{
    QPrintDialog dialog(&printer, parent_);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                      | QAbstractPrintDialog::PrintShowPageSize);
    return dialog.exec() == QDialog::Accepted;
}

namespace QuorvanePrintSupport {

void printSource(const QString& text, QPrinter& printer)
{
    // Laid out in points (a 72-dpi device) on pages the size of the printable area, which the
    // document's own printing then scales onto the printer one to one.
    QImage pointDevice(1, 1, QImage::Format_RGB32);
    pointDevice.setDotsPerMeterX(2835);
    pointDevice.setDotsPerMeterY(2835);
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&pointDevice);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(11);
    document.setDefaultFont(font);
    document.setDocumentMargin(24);
    document.setPageSize(printer.pageLayout().paintRect(QPageLayout::Point).size());
    QTextCharFormat black;
    black.setForeground(Qt::black);
    document.setPlainText(text);
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(black);
    document.print(&printer);
}

void printSource(const QString& text, const QString& title, PrintDialogRunner& dialog)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    printer.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Point);
    if (dialog.run(printer))
        printSource(text, printer);
}

} // namespace QuorvanePrintSupport

WebEngineDocumentExporter::WebEngineDocumentExporter(PrintDialogRunner& dialog, QWidget* alertParent)
    : dialog_(dialog), alertParent_(alertParent)
{
}

WebEngineDocumentExporter::~WebEngineDocumentExporter() = default;

QuorvaneExportSupport::ExportError WebEngineDocumentExporter::unavailable()
{
    return {QuorvaneExportSupport::errorDomain.toString(), 4, WebEngineModuleLoader::unavailableText()};
}

namespace {

// Completions run later, as a job's would.
void failLater(QuorvaneExportSupport::ExportCompletion completion)
{
    if (completion)
        QTimer::singleShot(0, [completion = std::move(completion)] {
            completion(WebEngineDocumentExporter::unavailable());
        });
}

} // namespace

WebPageExporter* WebEngineDocumentExporter::web()
{
    if (!web_) {
        if (WebEngineModule* module = WebEngineModuleLoader::module())
            web_ = module->makeExporter(dialog_);
    }
    return web_.get();
}

void WebEngineDocumentExporter::exportHTML(const QString& page, const QUrl& destination,
                                           QuorvaneExportSupport::RenderedHTMLImageMode imageMode,
                                           QuorvaneExportSupport::ExportCompletion completion)
{
    if (WebPageExporter* exporter = web())
        exporter->exportHTML(page, destination, imageMode, std::move(completion));
    else
        failLater(std::move(completion));
}

void WebEngineDocumentExporter::exportPDF(const QString& page, const QUrl& destination, double requestedWidth,
                                          QuorvaneExportSupport::ExportCompletion completion)
{
    if (WebPageExporter* exporter = web())
        exporter->exportPDF(page, destination, requestedWidth, std::move(completion));
    else
        failLater(std::move(completion));
}

void WebEngineDocumentExporter::printHTML(const QString& page, const QString& title)
{
    if (WebPageExporter* exporter = web()) {
        exporter->printHTML(page, title);
        return;
    }
    QMessageBox alert(QMessageBox::Warning, u"Quorvane"_s, u"The page could not be printed"_s, QMessageBox::Ok,
                      alertParent_);
    alert.setInformativeText(WebEngineModuleLoader::unavailableText());
    alert.exec();
}

void WebEngineDocumentExporter::printSource(const QString& text, const QString& title)
{
    QuorvanePrintSupport::printSource(text, title, dialog_);
}

} // namespace Quorvane
