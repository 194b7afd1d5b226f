#pragma once

#include "Quorvane/Core/Export/ExportSupport.h"
#include "Quorvane/Core/Preview/PDFPages.h"
#include "Quorvane/Panes/DocumentPrinting.h"
#include "Quorvane/Panes/WebEngineModule.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QPrinter;

namespace Quorvane {

class OffscreenWebPage;

// The loaded page laid out at its final size and printed as one page: the width is the larger of
// the requested width (at least 800) and the content's, the height the content's (at least 1000),
// measured again after every resize until both settle. One CSS pixel is one point. The measuring
// and the link preparation run in the job's own script world, so a page that redefines built-ins
// changes neither. A page larger than the engine lays out as one is refused with its size.
class PagelessLayout final : public QObject {
    Q_OBJECT

public:
    struct Result {
        std::optional<QByteArray> pdf; // none when the engine made no PDF
        QString error;
        double width = 0;
        double height = 0;
        PDFPages::AnchorTargets anchors;
    };

    static constexpr double minimumWidth = 800;
    static constexpr double minimumHeight = 1000;
    // The engine's process fails on a view tens of thousands of pixels wide, and its PDF never
    // comes for a page some ten million pixels tall (it stalls between 8 and 12 million).
    static constexpr double maximumWidth = 16'384;
    static constexpr double maximumHeight = 4'000'000;

    // Why a page of that size is not laid out.
    static QString tooLargeDescription(double width, double height);

    // `linkBase`: in-document links are pointed at it and the anchors recorded; none leaves links.
    PagelessLayout(OffscreenWebPage& page, double requestedWidth, std::optional<QString> linkBase,
        std::function<void(Result)> done);
    void start();

    static QString measurementScript();
    static QString linkPreparationScript(const QString& linkBase);

private:
    void measure(int round, int waits);
    void prepareLinks();
    void makePDF(int attempt);
    void finish(Result result);

    QPointer<OffscreenWebPage> page_;
    double requestedWidth_;
    std::optional<QString> linkBase_;
    std::function<void(Result)> done_;
    double width_ = 0;
    double height_ = 0;
    PDFPages::AnchorTargets anchors_;
};

// One export job at a time in an offscreen page: a job started while another runs takes over, and
// the earlier completion is never called. The completion runs once, after the job is cleared.
class OffscreenExportController : public QObject {
    Q_OBJECT

public:
    explicit OffscreenExportController(QObject* parent = nullptr);
    ~OffscreenExportController() override;

protected:
    // Clears any job, loads the page at `size` and calls `ready` with the new job's generation once
    // the page has rendered; a page that does not load ends the job with an error.
    void start(const QString& page, PageScripts scripts, QSize size, const QUrl& destination,
        QuorvaneExportSupport::ExportCompletion completion, std::function<void(int generation)> ready);
    // Ends the job of that generation, if it is still the current one.
    void finish(int generation, const std::optional<QuorvaneExportSupport::ExportError>& error);
    bool isCurrent(int generation) const { return generation == generation_ && page_; }

    std::unique_ptr<OffscreenWebPage> page_;
    std::optional<QUrl> destination_;

private:
    void clear();

    QuorvaneExportSupport::ExportCompletion completion_;
    int generation_ = 0;
};

// Standalone HTML of a script-rendered page: loaded offscreen, extracted once it reports ready.
class RenderedHTMLExportController final : public OffscreenExportController {
    Q_OBJECT

public:
    using OffscreenExportController::OffscreenExportController;

    void exportHTML(const QString& page, PageScripts scripts, const QUrl& destination,
        QuorvaneExportSupport::RenderedHTMLImageMode imageMode,
        QuorvaneExportSupport::ExportCompletion completion);
    static QString extractionScript(QuorvaneExportSupport::RenderedHTMLImageMode imageMode);

private:
    void extract(int generation);

    QuorvaneExportSupport::RenderedHTMLImageMode imageMode_
        = QuorvaneExportSupport::RenderedHTMLImageMode::inlineSVG;
};

// One tall PDF page with working in-document links.
class PagelessPDFExportController final : public OffscreenExportController {
    Q_OBJECT

public:
    using OffscreenExportController::OffscreenExportController;

    void exportPDF(const QString& page, PageScripts scripts, const QUrl& destination, double requestedWidth,
        QuorvaneExportSupport::ExportCompletion completion);

private:
    void render(int generation);

    double requestedWidth_ = 1200;
};

// Prints a page cut into 1000-point pages through the print dialog.
class PrintController final : public QObject {
    Q_OBJECT

public:
    static constexpr double sliceHeight = 1000;
    static constexpr double margin = QuorvanePrintSupport::margin;
    static constexpr int cleanupDelay = 10'000; // milliseconds after a print

    explicit PrintController(PrintDialogRunner& dialog, QObject* parent = nullptr);
    ~PrintController() override;

    // A job started while another is under way replaces it; the earlier completion is never called.
    // The completion gets the reason when the page cannot be printed, else nothing once the dialog
    // has closed.
    void printHTML(const QString& page, PageScripts scripts, const QString& title,
        QuorvaneExportSupport::ExportCompletion completion = nullptr);
    // Prints a paged PDF on the printer, each page rasterised, scaled down to fit inside the
    // margins (never up) and turned when that fits better; one page in memory at a time.
    static void printPDF(const QByteArray& pdf, QPrinter& printer);

signals:
    // A job ended: printed, cancelled, or failed.
    void jobFinished();

private:
    void runPrintOperation(int generation, const QByteArray& document);
    void fail(int generation, const QString& description);
    void clearRenderedPrintState(int generation);

    PrintDialogRunner& dialog_;
    std::unique_ptr<OffscreenWebPage> page_;
    QString title_ = QStringLiteral("Quorvane");
    QuorvaneExportSupport::ExportCompletion completion_;
    int generation_ = 0;
};

// The library's exporters and printer of rendered pages.
class WebEnginePageExporter final : public WebPageExporter {
public:
    explicit WebEnginePageExporter(PrintDialogRunner& dialog);
    ~WebEnginePageExporter() override;

    void exportHTML(const QString& page, PageScripts scripts, const QUrl& destination,
        QuorvaneExportSupport::RenderedHTMLImageMode imageMode,
        QuorvaneExportSupport::ExportCompletion completion) override;
    void exportPDF(const QString& page, PageScripts scripts, const QUrl& destination, double requestedWidth,
        QuorvaneExportSupport::ExportCompletion completion) override;
    void printHTML(const QString& page, PageScripts scripts, const QString& title,
        QuorvaneExportSupport::ExportCompletion completion) override;

private:
    RenderedHTMLExportController html_;
    PagelessPDFExportController pdf_;
    PrintController printer_;
};

} // namespace Quorvane
