#pragma once

#include "Quorvane/Core/Export/ExportSupport.h"

#include <QString>
#include <QUrl>

namespace Quorvane {

// Export and print jobs that lay a page out in an offscreen web view. Each export calls its
// completion once, later, on the main thread; the print reports nothing.
class WebPageExporter {
public:
    virtual ~WebPageExporter() = default;

    // Standalone HTML of a script-rendered page, once its diagrams are drawn.
    virtual void exportHTML(const QString& page, const QUrl& destination,
        QuorvaneExportSupport::RenderedHTMLImageMode imageMode,
        QuorvaneExportSupport::ExportCompletion completion)
        = 0;
    // One tall PDF page of the page laid out `requestedWidth` points wide (600 to 4000).
    virtual void exportPDF(const QString& page, const QUrl& destination, double requestedWidth,
        QuorvaneExportSupport::ExportCompletion completion)
        = 0;
    // The page cut into 1000-point pages, through the print dialog.
    virtual void printHTML(const QString& page, const QString& title) = 0;
};

} // namespace Quorvane
