#pragma once

#include "Quorvane/Core/Export/ExportSupport.h"

#include <QString>
#include <QUrl>

namespace Quorvane {

// Whether a page's own scripts run where it is laid out: as in the tab's preview
// (`ContentView::runsPageScripts`), on every road. The jobs' own scripts run apart from the
// page's, either way.
enum class PageScripts { run, off };

// Export and print jobs that lay a page out in an offscreen web view. Each job calls its
// completion once, later, on the main thread; a job started while another of its kind runs takes
// over, and the earlier completion is never called.
class WebPageExporter {
public:
    virtual ~WebPageExporter() = default;

    // Standalone HTML of one of the app's script-rendered pages, once its diagrams are drawn.
    virtual void exportHTML(const QString& page, PageScripts scripts, const QUrl& destination,
        QuorvaneExportSupport::RenderedHTMLImageMode imageMode,
        QuorvaneExportSupport::ExportCompletion completion)
        = 0;
    // One tall PDF page of the page laid out `requestedWidth` points wide (600 to 4000).
    virtual void exportPDF(const QString& page, PageScripts scripts, const QUrl& destination,
        double requestedWidth, QuorvaneExportSupport::ExportCompletion completion)
        = 0;
    // The page cut into 1000-point pages, through the print dialog. The completion gets the reason
    // when the page cannot be printed, and nothing once the dialog has closed.
    virtual void printHTML(const QString& page, PageScripts scripts, const QString& title,
        QuorvaneExportSupport::ExportCompletion completion)
        = 0;
};

} // namespace Quorvane
