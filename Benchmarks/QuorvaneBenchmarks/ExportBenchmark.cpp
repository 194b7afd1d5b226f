// export-bench: the export and print figures in the real web engine (needs a display, e.g.
// `xvfb-run -a build/ci/Benchmarks/QuorvaneBenchmarks/export-bench pdf`).
//   pdf          the pageless PDF of a 1 MB Markdown page against one plain A4 printToPdf of the
//                same page (both loaded afresh); prints the ratio (target <= 1.5).
//   print <pt>   prints a page <pt> points tall into a PDF file and reports this process's peak
//                resident memory in KiB; Benchmarks/export-figures.sh compares 20,000 with 1,000.
#include "SampleTexts.h"

#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/WebEngine/OffscreenWebPage.h"
#include "Quorvane/WebEngine/PreviewWebView.h"
#include "Quorvane/WebEngine/WebEngineExport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Quorvane;

namespace {

// Runs a nested event loop on the calling thread until the condition holds or the time is up. The
// callbacks that set the callers' flags are delivered inside this loop, so locals they capture by
// reference stay alive. Polling every 5 ms can add about that much to a measured time.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 600'000)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    // With the loop as receiver, this timer is dropped when the loop is destroyed, so an early
    // finish leaves no late quit behind.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    // A condition that already holds skips the loop and its first poll interval.
    if (!done())
        loop.exec();
    // Asked again rather than remembered, so the result tells a met condition from a timeout.
    return done();
}

// Reads the kernel's high-water mark for this process alone; memory of the web engine's child
// processes is not in it. Gives -1 when the file can't be opened or has no such line.
long peakResidentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For "VmHWM:   123456 kB", dropping six characters and trimming leaves "123456 kB", and
        // the part before the space gives 123456.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

// Takes the place of the print dialog and accepts at once, sending the output to a PDF file. The
// path must be set before the print job starts.
class FileDialog final : public PrintDialogRunner {
public:
    bool run(QPrinter& printer) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    }
    QString path;
};

int pdfFigure()
{
    const QString markdown = SampleTexts::make(AppMode::markdown, 1'000'000);
    // Both measurements take this same HTML string, so rendering the Markdown counts in neither.
    const QString page = PreviewDocument::page(u"Bench"_s, MarkdownRenderer::toHTML(markdown),
        PreviewBackground::system, true, PreviewMermaidMode::none);
    QTemporaryDir folder;

    // The engine's floor: load the page, then one A4 printToPdf.
    QElapsedTimer clock;
    // Started before the page object exists, so the floor includes creating and loading it, just
    // as the export below is timed from a bare HTML string.
    clock.start();
    OffscreenWebPage plain(QSize(1200, 1200), PageScripts::run);
    bool ready = false;
    QObject::connect(&plain, &OffscreenWebPage::ready, [&] { ready = true; });
    plain.load(page);
    spinUntil([&] { return ready; });
    QByteArray a4;
    // printToPdf returns at once and hands over the bytes later, so the wait below ends when the
    // array is no longer empty.
    plain.page().printToPdf([&](const QByteArray& bytes) { a4 = bytes; },
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), QPageRanges());
    spinUntil([&] { return !a4.isEmpty(); });
    const double floorMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    PagelessPDFExportController exporter;
    bool finished = false;
    clock.restart();
    exporter.exportPDF(page, PageScripts::run, QUrl::fromLocalFile(folder.filePath(u"out.pdf"_s)), 1200,
        [&](const std::optional<QuorvaneExportSupport::ExportError>&) { finished = true; });
    spinUntil([&] { return finished; });
    const double pagelessMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // An export of 3000 ms against a floor of 2000 ms prints a ratio of 1.50, just within the
    // target.
    std::printf("plain A4 printToPdf (load included): %.0f ms; pageless PDF export: %.0f ms; ratio %.2f "
                "(target <= 1.5)\n",
        floorMs, pagelessMs, pagelessMs / floorMs);
    return 0;
}

// Prints one block of the given height and writes a bare number to standard output. The peak never
// falls during a process's life, so two heights can be compared only from two separate runs.
int printFigure(int height)
{
    QTemporaryDir folder;
    FileDialog dialog;
    dialog.path = folder.filePath(u"print.pdf"_s);
    PrintController printer(dialog);
    bool finished = false;
    // Connected before the job starts, so the signal can't be missed.
    QObject::connect(&printer, &PrintController::jobFinished, [&] { finished = true; });
    printer.printHTML(
        u"<html><body style=\"margin:0\"><div style=\"height:%1px;background:linear-gradient(#fff,#999)\">"
        u"top</div></body></html>"_s.arg(height),
        PageScripts::run, u"Bench"_s);
    spinUntil([&] { return finished; });
    std::printf("%ld\n", peakResidentKiB());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Chromium won't start as root with its sandbox on. The variable has to be set before the
    // engine launches.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt WebEngine needs custom URL schemes registered before the application object is created,
    // so this must stay first.
    PreviewWebView::registerScheme();
    QApplication application(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"pdf"_s;
    // Any other arguments, including "print" without a height, run the PDF comparison.
    if (mode == u"print" && argc > 2)
        return printFigure(QString::fromLocal8Bit(argv[2]).toInt());
    return pdfFigure();
}
