#pragma once

#include "Quorvane/Core/Export/ExportSupport.h"

#include <QString>
#include <QStringView>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace Quorvane {

class DocumentExporter;
class WindowCommandContext;

// Export and print of the active tab. Failures go to the error line of the tab that started the
// export; cancelled panels and prompts say nothing.
class ExportController final {
public:
    explicit ExportController(WindowCommandContext& window)
        : window_(window)
    {
    }
    ExportController(const ExportController&) = delete;
    ExportController& operator=(const ExportController&) = delete;

    void setExporter(DocumentExporter& exporter) { exporter_ = &exporter; }
    void exportRenderedHTML(QuorvaneExportSupport::RenderedHTMLImageMode imageMode);
    void exportPagelessPDF();
    // Print Rendered in modes with a rendered view but ascii, else Print Source.
    void printDefault();
    void printRender();
    // The text, or the hex dump in the hex view.
    void printSource();
    // The file name without its extension, or "Quorvane Export"; the title of exported pages.
    QString exportTitle() const;
    // The save panels' proposed name with ".`extension`".
    QString exportFileName(QStringView extension) const;
    // The file name without its extension, or "Quorvane".
    QString printTitle() const;
    // The page the pageless PDF shows for the active tab; none (with the tree's parse error in the
    // error line) when its mode has none.
    std::optional<QString> renderedExportHTML();
    // Asks for the PDF width; the answer clamped to 600 ... 4000 and stored, or none for Cancel.
    std::optional<double> promptPagelessPDFWidth();

private:
    void exportRenderedPreviewHTML(
        const QString& page, const QUrl& destination, QuorvaneExportSupport::RenderedHTMLImageMode imageMode);
    void writeExportHTML(const QString& page, const QUrl& destination);
    // The JSON or XML tree page of the tab's text; none with the parse error in the error line.
    std::optional<QString> treePage();
    // The tab's text or, for a format-engine file, what its preview shows.
    QString exportedText() const;
    // A finished export's outcome in the error line of the tab that started it, if it is still open.
    void reportExportOutcome(const QUuid& tabID, const QString& failurePrefix,
        const std::optional<QuorvaneExportSupport::ExportError>& error);

    WindowCommandContext& window_;
    DocumentExporter* exporter_ = nullptr;
};

} // namespace Quorvane
