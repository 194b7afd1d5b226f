#pragma once

#include "Quorvane/Core/Export/ExportSupport.h"

#include <QString>
#include <QUrl>

namespace Quorvane {

// The application shell's exporters and printers, which lay pages out in an offscreen web view.
// Each export calls its completion once, later, on the main thread; the prints report nothing.
class DocumentExporter {
public:
    virtual ~DocumentExporter() = default;

    // Standalone HTML of a script-rendered page, once its diagrams are drawn.
    virtual void exportHTML(const QString& page, const QUrl& destination,
                            QuorvaneExportSupport::RenderedHTMLImageMode imageMode,
                            QuorvaneExportSupport::ExportCompletion completion) = 0;
    // One tall PDF page of the page laid out `requestedWidth` points wide (600 to 4000).
    virtual void exportPDF(const QString& page, const QUrl& destination, double requestedWidth,
                           QuorvaneExportSupport::ExportCompletion completion) = 0;
    // The page cut into 1000-point pages, through the print dialog.
    virtual void printHTML(const QString& page, const QString& title) = 0;
    // The text in a fixed font, through the print dialog.
    virtual void printSource(const QString& text, const QString& title) = 0;
};

} // namespace Quorvane
