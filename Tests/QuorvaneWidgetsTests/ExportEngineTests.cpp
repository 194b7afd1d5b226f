/*
 * Runs the exports and prints that need the web engine and checks what they write. Outside tools,
 * pdfinfo, pdftotext and pdftoppm, read the PDFs, and written HTML is loaded again into a view.
 * The jobs are asynchronous, so a test starts one and spins the event loop until a callback or
 * signal has set a local flag. The ExportEngine fixture holds the temporary folder and the two
 * export controllers and skips its tests without a display. Tests that expect something to be
 * absent are often paired with a run in which the same probe does show.
 */
#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/PDFPages.h"
#include "Quorvane/Core/Preview/PageSecurity.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Core/Preview/SVGRenderer.h"
#include "Quorvane/Desktop/SourcePrinting.h"
#include "Quorvane/WebEngine/OffscreenWebPage.h"
#include "Quorvane/WebEngine/WebEngineExport.h"

#include "PDFLinks.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Export/DocumentExporter.h"
#include "Quorvane/Core/Export/ExportSupport.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "WidgetTestServices.h"
#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

extern bool previewEngineHasDisplay;

using namespace Quorvane;
using namespace Qt::StringLiterals;
using QuorvaneExportSupport::ExportError;
using QuorvaneExportSupport::RenderedHTMLImageMode;

namespace {

const QString bundledLibrary = QStringLiteral(QUORVANE_BUNDLED_MERMAID);

// Runs the event loop until `done` holds or the time is up.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 60000)
{
    // The timer tests the condition every 20 ms inside the loop, and the single shot ends the loop
    // at the limit. A condition that already holds skips the loop. The last call gives the answer,
    // whichever of the two ended the wait.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(20);
    // The loop is the receiver, so a shot still pending after an early end goes away together with
    // it.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

// A program that cannot start leaves an empty string. The pdfinfo helpers below read that as 0
// pages or a size of 0 by 0, so a missing tool makes the checks fail with a plain number.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A file that cannot be opened reads as empty, so the comparisons that follow fail on the
// contents.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// pdfinfo's "Page size:" line as width and height in points.
std::pair<double, double> pdfinfoPageSize(const QString& path)
{
    const QRegularExpressionMatch match
        = QRegularExpression(u"Page size:\\s+([0-9.]+) x ([0-9.]+) pts"_s).match(run(u"pdfinfo"_s, { path }));
    return { match.captured(1).toDouble(), match.captured(2).toDouble() };
}

int pdfinfoPages(const QString& path)
{
    return QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(run(u"pdfinfo"_s, { path })).captured(1).toInt();
}

QString pdfinfoTitle(const QString& path)
{
    return QRegularExpression(u"Title:\\s+(.*)\\n"_s)
        .match(run(u"pdfinfo"_s, { path }))
        .captured(1)
        .trimmed();
}

QString markdownPDFPage(const QString& markdown)
{
    return PreviewDocument::page(u"Export"_s, MarkdownRenderer::toHTML(markdown), PreviewBackground::system,
        true,
        MarkdownRenderer::containsMermaidFence(markdown) ? PreviewMermaidMode::forcedLight
                                                         : PreviewMermaidMode::none,
        bundledLibrary);
}

std::vector<LinkAnnotation> links(const QString& path)
{
    return pdfLinks(path.toStdString());
}

// Answers the print dialog by printing into a PDF file.
class PDFFilePrintDialog final : public PrintDialogRunner {
public:
    bool run(QPrinter& printer) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(nextFile);
        ++runs;
        return true;
    }

    // Has to be set before each job that gets as far as the dialog, since it is read when the
    // dialog is asked. The counter beside it tells afterwards whether a job came that far.
    QString nextFile;
    int runs = 0;
};

} // namespace

class ExportEngine : public testing::Test {
protected:
    // A skip in SetUp keeps the test body from running as well, so the tests need no check of
    // their own.
    void SetUp() override
    {
        if (!previewEngineHasDisplay)
            GTEST_SKIP() << "needs Xvfb and openbox, or a display";
    }

    QString file(const QString& name) const { return folder_.filePath(name); }

    // Runs one pageless PDF export to completion.
    std::optional<ExportError> exportPDF(
        const QString& page, const QString& path, double width, PageScripts scripts = PageScripts::run)
    {
        // Kept apart from the outcome, because a success also reports an empty error: the outcome
        // alone could not tell a finished export from one still running.
        bool finished = false;
        std::optional<ExportError> outcome;
        pdf_.exportPDF(
            page, scripts, QUrl::fromLocalFile(path), width, [&](const std::optional<ExportError>& error) {
                finished = true;
                outcome = error;
            });
        EXPECT_TRUE(spinUntil([&] { return finished; })) << "the export did not finish";
        return outcome;
    }

    std::optional<ExportError> exportHTML(
        const QString& page, const QString& path, RenderedHTMLImageMode mode)
    {
        bool finished = false;
        std::optional<ExportError> outcome;
        html_.exportHTML(page, PageScripts::run, QUrl::fromLocalFile(path), mode,
            [&](const std::optional<ExportError>& error) {
                finished = true;
                outcome = error;
            });
        EXPECT_TRUE(spinUntil([&] { return finished; })) << "the export did not finish";
        return outcome;
    }

    // Declared before the controllers and so destroyed after them: the folder is removed only when
    // they are gone.
    QTemporaryDir folder_;
    PagelessPDFExportController pdf_;
    RenderedHTMLExportController html_;
};

TEST_F(ExportEngine, PagelessPDFIsOnePageOfTheClampedOrMeasuredWidth)
{
    const QString narrow = u"<html><body style=\"margin:0\"><p>narrow</p></body></html>"_s;
    const QString wide
        = u"<html><body style=\"margin:0\"><table style=\"width:4500px\"><tr><td>wide</td></tr>"
          u"</table></body></html>"_s;
    // A requested width below 800 is raised to 800, as 300 and 600 show, and one above 4000 is
    // lowered to 4000. Content that measures wider than the request wins: the table of 4500 gets
    // its full width, although that is more than could be asked for.
    const struct {
        QString page;
        double requested;
        double width;
    } cases[] = { { narrow, 300, 800 }, { narrow, 600, 800 }, { narrow, 1200, 1200 }, { narrow, 5000, 4000 },
        { wide, 1200, 4500 } };
    for (const auto& [page, requested, width] : cases) {
        // The name depends on the requested width only, so the second case with 1200 writes over
        // the first, which has been checked by then.
        const QString path = file(u"out-%1.pdf"_s.arg(requested));
        ASSERT_EQ(exportPDF(page, path, requested), std::nullopt);
        EXPECT_EQ(pdfinfoPages(path), 1) << requested;
        const auto [pageWidth, pageHeight] = pdfinfoPageSize(path);
        EXPECT_NEAR(pageWidth, width, 0.5) << requested;
        // A short page is still 1000 high.
        EXPECT_NEAR(pageHeight, 1000, 0.5) << requested;
    }
}

TEST_F(ExportEngine, LongMarkdownStaysOnePageWithItsLastLine)
{
    QString markdown = u"# Long\n\n"_s;
    for (int line = 1; line <= 400; ++line)
        markdown += u"Paragraph %1 with some words to fill the line.\n\n"_s.arg(line);
    // Images as wide as the page: they grow taller when the page is widened from 600 to 800.
    const QString image = u"![wide](data:image/svg+xml;base64,"_s
        + QString::fromLatin1(QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='3000' "
                                         "height='3000' viewBox='0 0 10 10'/>")
                                  .toBase64())
        + u")\n\n"_s;
    // Each square image gains up to 200 in height when the page goes from 600 to 800 wide, so the
    // ten together add up to 2000. A height measured before the widening would cut off the last
    // line.
    markdown += image.repeated(10);
    markdown += u"THE VERY LAST LINE\n"_s;
    const QString path = file(u"long.pdf"_s);
    ASSERT_EQ(exportPDF(markdownPDFPage(markdown), path, 600), std::nullopt);
    EXPECT_EQ(pdfinfoPages(path), 1);
    EXPECT_GT(pdfinfoPageSize(path).second, 10000);
    EXPECT_TRUE(run(u"pdftotext"_s, { path, u"-"_s }).contains(u"THE VERY LAST LINE"_s));
}

TEST_F(ExportEngine, HeadingLinksLandOnTheirHeadingsAndOtherLinksKeepTheirURI)
{
    QString markdown
        = u"[Start](#getting-started) [Notes](#release-20-notes) [Nowhere](#missing-anchor)\n\n"_s;
    for (int line = 0; line < 60; ++line)
        markdown += u"Filler paragraph.\n\n"_s;
    // The anchors come from the heading texts: punctuation falls away and spaces become hyphens,
    // so "Getting Started!" answers to getting-started and "Release 2.0 Notes" to
    // release-20-notes. No heading answers to missing-anchor.
    markdown += u"## Getting Started!\n\nText.\n\n## Release 2.0 Notes\n\nMore.\n"_s;
    const QString path = file(u"links.pdf"_s);
    ASSERT_EQ(exportPDF(markdownPDFPage(markdown), path, 1200), std::nullopt);
    const double pageHeight = pdfinfoPageSize(path).second;
    const std::vector<LinkAnnotation> found = links(path);
    ASSERT_EQ(found.size(), 3u);
    int internal = 0;
    for (const LinkAnnotation& link : found) {
        if (link.destinationTop) {
            ++internal;
            EXPECT_FALSE(link.uri);
            // Destinations are counted from the bottom of the page, as PDF does. The sixty filler
            // paragraphs put both headings more than 1000 below the top, so a link that just led
            // to the top would fail the next check.
            EXPECT_GT(*link.destinationTop, 0);
            EXPECT_LT(*link.destinationTop, pageHeight - 1000);
        } else {
            ASSERT_TRUE(link.uri);
            EXPECT_TRUE(QString::fromStdString(*link.uri).endsWith(u"#missing-anchor"_s));
        }
    }
    EXPECT_EQ(internal, 2);
    // The heading's text is where its link points, give or take a line.
    const QString box = run(u"pdftotext"_s, { u"-bbox"_s, path, u"-"_s });
    const QRegularExpressionMatch word
        = QRegularExpression(u"yMin=\"([0-9.]+)\"[^>]*>Getting</word>"_s).match(box);
    ASSERT_TRUE(word.hasMatch());
    // pdftotext counts from the top of the page and the destinations from the bottom, so one has
    // to be turned round: on a page 5000 high, a word at 3000 has its top at 2000.
    const double headingTop = pageHeight - word.captured(1).toDouble();
    // Starts far beyond any page, so the check also fails if no link has a destination. The
    // nearest one is taken because the order of the links is not relied on.
    double closest = 1e9;
    for (const LinkAnnotation& link : found) {
        if (link.destinationTop)
            closest = std::min(closest, std::abs(*link.destinationTop - headingTop));
    }
    EXPECT_LT(closest, 40);
}

TEST_F(ExportEngine, RenderedHTMLDropsScriptsAndKeepsDiagramsAsSVG)
{
    // The second diagram has a broken arrow, so Mermaid gets one it can draw and one it cannot.
    // The broken one must leave no error element in the written file.
    const QString page
        = markdownPDFPage(u"# Chart\n\n```mermaid\ngraph TD\n  A --> B\n```\n\n```mermaid\ngraph TD\n"
                          u"  A --> --> B\n```\n"_s);
    const QString path = file(u"chart.html"_s);
    ASSERT_EQ(exportHTML(page, path, RenderedHTMLImageMode::inlineSVG), std::nullopt);
    const QString html = QString::fromUtf8(readAll(path));
    EXPECT_TRUE(html.startsWith(u"<!DOCTYPE html>\n<html"_s));
    EXPECT_FALSE(html.contains(u"<script"_s));
    // The searched text is the start of a class attribute, so the bare name in a style sheet does
    // not count as an error element.
    EXPECT_FALSE(html.contains(u"quorvane-mermaid-error"_s.prepend(u"class=\""_s)));
    EXPECT_TRUE(html.contains(u"<svg"_s));
}

TEST_F(ExportEngine, PNGModeRasterisesEachSVGAtThreeTimesItsSize)
{
    const QString page = uR"(<!DOCTYPE html><html><body>
<svg id="a" xmlns="http://www.w3.org/2000/svg" width="200" height="100" aria-label="Flow"><rect width="200" height="100" fill="red"/></svg>
<svg id="b" xmlns="http://www.w3.org/2000/svg" style="width:0;height:0"><rect width="10" height="10"/></svg>
<svg id="c" xmlns="http://www.w3.org/2000/svg" width="30000" height="10"><rect width="30000" height="10"/></svg>
<svg id="d" xmlns="http://www.w3.org/2000/svg" width="70000" height="10"><rect width="70000" height="10"/></svg>
</body></html>)"_s;
    const QString path = file(u"png.html"_s);
    ASSERT_EQ(exportHTML(page, path, RenderedHTMLImageMode::pngDataURI), std::nullopt);
    const QString html = QString::fromUtf8(readAll(path));
    // The pattern also pins the order of the attributes: source, width, height, alternative text.
    // The first group is the picture itself, which is decoded below to compare its real pixels
    // with the size the page states.
    const QRegularExpression imagePattern(
        u"<img src=\"data:image/png;base64,([^\"]+)\" width=\"(\\d+)\" height=\"(\\d+)\" alt=\"([^\"]*)\""_s);
    std::vector<std::tuple<QSize, QSize, QString>> images;
    for (const QRegularExpressionMatch& match : imagePattern.globalMatch(html)) {
        const QImage png = QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()), "PNG");
        images.emplace_back(
            QSize(match.captured(2).toInt(), match.captured(3).toInt()), png.size(), match.captured(4));
    }
    // Three out of four: the widest drawing is not turned into a picture.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0], std::make_tuple(QSize(200, 100), QSize(600, 300), u"Flow"_s));
    // A drawing without a size of its own is taken as 800 by 600, and one without an aria-label
    // gets a general alternative text. The first drawing keeps its label, "Flow".
    EXPECT_EQ(images[1], std::make_tuple(QSize(800, 600), QSize(2400, 1800), u"Rendered diagram"_s));
    // Too wide for a canvas at three times: a smaller scale, never an empty image.
    EXPECT_EQ(std::get<0>(images[2]), QSize(30000, 10));
    // Three times 30000 would be 90000. The picture is twice the size instead, 60000 by 20, while
    // the size stated in the page stays 30000 by 10.
    EXPECT_EQ(std::get<1>(images[2]), QSize(60000, 20));
    // Too wide even at its own size: it stays SVG.
    EXPECT_TRUE(html.contains(u"<svg id=\"d\""_s));
    // An address of just "data:," is what a canvas returns when it has no pixels to give.
    EXPECT_FALSE(html.contains(u"data:,"_s));
}

TEST_F(ExportEngine, AFailedWriteOrLoadIsReported)
{
    const std::optional<ExportError> error
        = exportHTML(u"<p>x</p>"_s, file(u"missing-folder/out.html"_s), RenderedHTMLImageMode::inlineSVG);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->localizedDescription.isEmpty());
    EXPECT_FALSE(QFile::exists(file(u"missing-folder/out.html"_s)));

    // Loads an address that nothing is served under, straight through the view, to see that a
    // failed load is told by the failed signal.
    OffscreenWebPage page(QSize(400, 300), PageScripts::run);
    std::optional<QString> failure;
    QObject::connect(
        &page, &OffscreenWebPage::failed, [&](const QString& description) { failure = description; });
    page.view().load(QUrl(u"quorvane-preview://preview/never-served"_s));
    ASSERT_TRUE(spinUntil([&] { return failure.has_value(); }));
}

TEST_F(ExportEngine, RenderedPrintCutsThePageIntoThousandPointPages)
{
    PDFFilePrintDialog dialog;
    PrintController printer(dialog);
    // 500 fits on one page. 2500 needs a third page that is half used, and 3000 fills three
    // exactly, which must not add an empty fourth.
    for (const auto& [height, pages] :
        { std::pair { 500, 1 }, std::pair { 2500, 3 }, std::pair { 3000, 3 } }) {
        dialog.nextFile = file(u"print-%1.pdf"_s.arg(height));
        int finished = 0;
        const auto connection
            = QObject::connect(&printer, &PrintController::jobFinished, [&] { ++finished; });
        printer.printHTML(
            u"<html><body style=\"margin:0\"><div style=\"height:%1px;background:#eee\">top</div>"
            u"</body></html>"_s.arg(height),
            PageScripts::run, u"Job <%1>"_s.arg(height));
        ASSERT_TRUE(spinUntil([&] { return finished == 1; }));
        // The lambda counts into a variable of this round, so it must not stay connected when the
        // next round begins with a counter of its own.
        QObject::disconnect(connection);
        EXPECT_EQ(pdfinfoPages(dialog.nextFile), pages) << height;
        // The angle brackets must reach the title of the PDF as they are, neither escaped nor
        // taken for a tag.
        EXPECT_EQ(pdfinfoTitle(dialog.nextFile), u"Job <%1>"_s.arg(height));
    }
}

TEST_F(ExportEngine, APrintStartedSoonAfterAnotherIsNotClearedByItsCleanUp)
{
    PDFFilePrintDialog dialog;
    PrintController printer(dialog);
    int finished = 0;
    QObject::connect(&printer, &PrintController::jobFinished, [&] { ++finished; });
    dialog.nextFile = file(u"first.pdf"_s);
    printer.printHTML(u"<p>first</p>"_s, PageScripts::run, u"First"_s);
    ASSERT_TRUE(spinUntil([&] { return finished == 1; }));
    // A condition that never holds makes this a plain wait of two seconds in which events still
    // run, timers included.
    spinUntil([] { return false; }, 2000);
    // The second page takes long enough that the first job's clean-up comes while it loads.
    dialog.nextFile = file(u"second.pdf"_s);
    // The page becomes ready about nine seconds after its script runs, so this job is still
    // loading for roughly two to eleven seconds after the end of the first one.
    printer.printHTML(u"<p>second</p><script>window.quorvanePreviewReady = false;"
                      u"setTimeout(function () { window.quorvanePreviewReady = true; }, 9000);</script>"_s,
        PageScripts::run, u"Second"_s);
    ASSERT_TRUE(spinUntil([&] { return finished == 2; }, 90000));
    EXPECT_EQ(pdfinfoPages(file(u"first.pdf"_s)), 1);
    EXPECT_EQ(pdfinfoPages(file(u"second.pdf"_s)), 1);
}

TEST_F(ExportEngine, SourcePrintIsPagedAndAnEmptyTextIsOnePage)
{
    // 11-point lines in 770 points of A4 between 36-point margins and 24-point insets: about 55 a page.
    for (const auto& [lines, pages] : { std::pair { 0, 1 }, std::pair { 50, 1 }, std::pair { 120, 3 } }) {
        // At about 55 lines a page, 50 lines fit on one page and 120 need three. No lines at all
        // must still give a PDF with one page.
        QStringList text;
        for (int line = 1; line <= lines; ++line)
            text << u"line number %1"_s.arg(line);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(file(u"source.pdf"_s));
        printer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
        QuorvanePrintSupport::printSource(text.join(u'\n'), printer);
        EXPECT_EQ(pdfinfoPages(file(u"source.pdf"_s)), pages) << lines;
        if (lines > 0) {
            const QString printed = run(u"pdftotext"_s, { u"-layout"_s, file(u"source.pdf"_s), u"-"_s });
            EXPECT_TRUE(printed.contains(u"line number 1\n"_s));
            EXPECT_TRUE(printed.contains(u"line number %1"_s.arg(lines)));
        }
    }
}

namespace {

// Loads a page offscreen and waits for its readiness; the time it took in milliseconds.
qint64 loadUntilReady(OffscreenWebPage& page, const QString& html)
{
    bool ready = false;
    // Connected before the load begins, so the signal cannot be missed.
    QObject::connect(&page, &OffscreenWebPage::ready, [&] { ready = true; });
    QElapsedTimer clock;
    clock.start();
    page.load(html);
    EXPECT_TRUE(spinUntil([&] { return ready; }));
    return clock.elapsed();
}

QVariant evaluated(OffscreenWebPage& page, const QString& script)
{
    std::optional<QVariant> value;
    page.evaluate(script, [&](const QVariant& result) { value = result; });
    // The page answers through the event loop, so the loop has to run until the callback has
    // stored a value. If no answer comes in time, the result is an invalid QVariant, which equals
    // neither true nor false.
    spinUntil([&] { return value.has_value(); }, 30000);
    return value.value_or(QVariant());
}

// Records every request a page makes that is not for a local file or inline data.
class OutsideRequests final : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != u"file" && scheme != u"data" && scheme != u"blob") {
            seen.append(info.requestUrl().toString());
            // Blocked as well as noted, so that nothing is fetched from outside even when the test
            // is about to fail.
            info.block(true);
        }
    }
    QStringList seen;
};

} // namespace

TEST_F(ExportEngine, OffscreenPagesAreLightAndVisibleAndWaitForTheirFlag)
{
    OffscreenWebPage page(QSize(600, 400), PageScripts::run);
    // The script clears the flag while the page loads and sets it a second later. The bound of 900
    // checked below leaves some slack for the timers, yet is long enough to show that the load
    // alone did not count as ready.
    const qint64 waited = loadUntilReady(page,
        u"<p>x</p><script>window.quorvanePreviewReady = false;"
        u"setTimeout(function () { window.quorvanePreviewReady = true; }, 1000);"
        u"</script>"_s);
    // The page is ready only once the flag is set (and is, within the helper's bound, once it is).
    EXPECT_GE(waited, 900);
    EXPECT_EQ(
        evaluated(page, u"window.matchMedia('(prefers-color-scheme: dark)').matches"_s), QVariant(false));
    EXPECT_EQ(evaluated(page, u"document.visibilityState"_s), QVariant(u"visible"_s));
    // Never on the desktop: a window of its own, if the engine maps one, lies outside every screen.
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        // The page's window is recognised by its size of 600 by 400; hidden windows and those of
        // another size are passed over.
        if (!window->isVisible() || window->geometry().size() != QSize(600, 400))
            continue;
        for (const QScreen* screen : QGuiApplication::screens())
            EXPECT_FALSE(screen->geometry().intersects(window->geometry()));
    }

    // A page that never sets the flag is ready once loaded.
    OffscreenWebPage plain(QSize(600, 400), PageScripts::run);
    loadUntilReady(plain, u"<p>no flag</p>"_s);
}

TEST_F(ExportEngine, TreePageButtonsOpenAndCloseEveryDisclosure)
{
    // Five containers make five disclosures: the root, a, b, c and d. Three are open at first, as
    // many as the root and its two direct children a and d.
    const auto parsed = ZephCore::JSONStructuredParser::parse(R"({"a":{"b":{"c":[1,2]}},"d":[3]})");
    const QString html = QString::fromStdString(
        QuorvaneExportSupport::jsonTreePage("tree", std::get<ZephCore::JSONTree>(parsed).root()));
    OffscreenWebPage page(QSize(600, 400), PageScripts::run);
    loadUntilReady(page, html);
    const QString openCount = u"document.querySelectorAll('details[open]').length"_s;
    EXPECT_EQ(evaluated(page, openCount).toInt(), 3);
    // The second button closes them all and the first opens them all. Since evaluated() waits for
    // the script's answer, the click has been handled before the next count is taken.
    evaluated(page, u"document.querySelectorAll('header button')[1].click(); true"_s);
    EXPECT_EQ(evaluated(page, openCount).toInt(), 0);
    evaluated(page, u"document.querySelectorAll('header button')[0].click(); true"_s);
    EXPECT_EQ(evaluated(page, openCount).toInt(), 5);
}

TEST_F(ExportEngine, ExportedHTMLShowsItsDiagramOfflineFromAFile)
{
    const QString path = file(u"offline.html"_s);
    ASSERT_EQ(exportHTML(markdownPDFPage(u"# Offline\n\n```mermaid\ngraph LR\n  A --> B\n```\n"_s), path,
                  RenderedHTMLImageMode::inlineSVG),
        std::nullopt);
    // A profile of its own, so the interceptor sees only the requests of this page. The profile
    // and the interceptor are declared before the page and so outlive it, as Qt asks of a profile.
    QWebEngineProfile profile;
    OutsideRequests outside;
    profile.setUrlRequestInterceptor(&outside);
    QWebEnginePage page(&profile);
    QWebEngineView view;
    view.setPage(&page);
    view.resize(800, 600);
    view.show();
    bool loaded = false;
    // Takes the result of the load and not just its end: a failed load leaves the flag false and
    // the wait below runs out.
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    view.load(QUrl::fromLocalFile(path));
    ASSERT_TRUE(spinUntil([&] { return loaded; }));
    std::optional<QVariant> nodes;
    page.runJavaScript(
        u"document.querySelectorAll('svg g.node').length"_s, [&](const QVariant& v) { nodes = v; });
    ASSERT_TRUE(spinUntil([&] { return nodes.has_value(); }, 30000));
    // The nodes A and B: the diagram is there without the library having been fetched from
    // anywhere.
    EXPECT_EQ(nodes->toInt(), 2);
    EXPECT_TRUE(outside.seen.isEmpty()) << outside.seen.join(u' ').toStdString();
    // The view lets go of the page before the two are destroyed.
    view.setPage(nullptr);
}

namespace {

// Markdown that once put a live handler into the page: a set-aside SVG element put back inside an
// attribute, and an address linked inside an image's source or alt text; in each block form.
QString hostileMarkdown()
{
    // What a handler would do if it ran: paint the body red and change the title. The tests look
    // for both marks. The quotes are written as entities here and as plain characters in the
    // address below, so both spellings are tried.
    const QString paint = u"document.body.style.background=&quot;red&quot;;document.title=&quot;ran&quot;"_s;
    const QString svg = u"<svg id=\"a onerror='"_s + paint + u"' b\"></svg>"_s;
    const QString address
        = u"zhttp://x/onerror='document.body.style.background=\"red\";document.title=\"ran\"'/"_s;
    // Each form holds one image. The first also spells out a set-aside token as the image's
    // source, so an SVG put back by its token would land inside an attribute.
    const QString forms[] = {
        u"Look "_s + svg + u" here ![i](QUORVANERAWSVG0TOKEN)"_s,
        u"![i]("_s + svg + u")"_s,
        u"!["_s + svg + u"](p.png)"_s,
        u"![a]("_s + address + u")"_s,
        u"!["_s + address + u"](p.png)"_s,
    };
    QString markdown = u"# Report\n\n```mermaid\ngraph LR\n  A --> B\n```\n\n"_s;
    // Each form is placed four times: in a paragraph, a heading, a table cell and a list item.
    // Five forms make the twenty images that the test counts.
    for (const QString& form : forms) {
        markdown += form + u"\n\n# "_s + form + u"\n\n| h | i |\n|---|---|\n| "_s + form + u" | c |\n\n- "_s
            + form + u"\n\n"_s;
    }
    return markdown;
}

// Whether any element of the shown page carries an event-handler attribute.
const QString anyHandler
    = u"Array.from(document.querySelectorAll('*')).some(function (element) {"
      u" return Array.from(element.attributes).some(function (a) { return /^on/i.test(a.name); }); })"_s;

} // namespace

TEST_F(ExportEngine, HostileMarkdownRunsNoScriptInTheExportNorItsOffscreenPage)
{
    const QString page = markdownPDFPage(hostileMarkdown());

    // The page behind the pageless PDF and the prints.
    OffscreenWebPage offscreen(QSize(800, 600), PageScripts::run);
    // The engine's scripts are on, which the diagram needs, so here the handlers have to be kept
    // out by the page itself.
    loadUntilReady(offscreen, page);
    EXPECT_EQ(
        evaluated(offscreen, u"document.querySelectorAll('pre.mermaid svg g.node').length"_s).toInt(), 2);
    // The count shows that the forms really became images; had they been dropped, the check for
    // handlers would prove nothing.
    EXPECT_EQ(evaluated(offscreen, u"document.querySelectorAll('img').length"_s).toInt(), 5 * 4);
    EXPECT_EQ(evaluated(offscreen, anyHandler), QVariant(false));
    // A handler that ran would have left a style attribute on the body.
    EXPECT_EQ(evaluated(offscreen, u"document.body.getAttribute('style') === null"_s), QVariant(true));
    EXPECT_EQ(evaluated(offscreen, u"document.title"_s), QVariant(u"Export"_s));

    // The written file, opened on its own.
    const QString path = file(u"hostile.html"_s);
    ASSERT_EQ(exportHTML(page, path, RenderedHTMLImageMode::inlineSVG), std::nullopt);
    EXPECT_TRUE(QString::fromUtf8(readAll(path)).contains(u"<meta http-equiv=\"Content-Security-Policy\""_s));
    QWebEngineView view;
    view.resize(800, 600);
    view.show();
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    view.load(QUrl::fromLocalFile(path));
    ASSERT_TRUE(spinUntil([&] { return loaded; }));
    // A plain wait of one second, so that a handler that fires late has run before the page is
    // looked at.
    spinUntil([] { return false; }, 1000);
    const auto shown = [&view](const QString& script) {
        std::optional<QVariant> value;
        view.page()->runJavaScript(script, [&](const QVariant& result) { value = result; });
        spinUntil([&] { return value.has_value(); }, 30000);
        // The fallback is a value that none of the checks expects, so a missing answer fails them.
        return value.value_or(QVariant(u"no answer"_s));
    };
    EXPECT_EQ(shown(u"document.querySelectorAll('svg g.node').length"_s).toInt(), 2);
    EXPECT_EQ(shown(anyHandler), QVariant(false));
    EXPECT_EQ(shown(u"document.body.getAttribute('style') === null"_s), QVariant(true));
    EXPECT_EQ(shown(u"document.title"_s), QVariant(u"Export"_s));
}

TEST_F(ExportEngine, AnHTMLPageKeptFromItsScriptsRunsNoneOffscreenAndStillComesReady)
{
    // The page tries to change its title in two ways: by a script element and by the error handler
    // of an image that cannot be loaded.
    const QString page = u"<!DOCTYPE html><title>Mine</title><p>x</p>"
                         u"<img src=\"missing.png\" onerror=\"document.title='handler ran'\">"
                         u"<script>document.title = 'script ran';</script>"_s;
    OffscreenWebPage offscreen(QSize(600, 400), PageScripts::run);
    loadUntilReady(offscreen, PageSecurity::withoutScripts(page));
    // Half a second more, so that the failing image has had its chance to call the handler.
    spinUntil([] { return false; }, 500);
    EXPECT_EQ(evaluated(offscreen, u"document.title"_s), QVariant(u"Mine"_s));
    // Standards mode: the document type still leads the page.
    EXPECT_EQ(evaluated(offscreen, u"document.compatMode"_s), QVariant(u"CSS1Compat"_s));

    // The same page, its scripts allowed, runs them: the check above would see them.
    OffscreenWebPage own(QSize(600, 400), PageScripts::run);
    loadUntilReady(own, page);
    // Which of the two texts ends up in the title depends on which ran last, so only a change from
    // "Mine" is asked for.
    EXPECT_NE(evaluated(own, u"document.title"_s), QVariant(u"Mine"_s));
}

namespace {

// Prints a page to a PDF file through the print dialog; the job's error when it fails.
std::optional<ExportError> printToFile(PrintController& printer, const QString& page, PageScripts scripts)
{
    // The caller must have set the dialog's nextFile beforehand, as that is where the job prints
    // to. An empty outcome means success, so the end of the job needs a flag of its own.
    bool finished = false;
    std::optional<ExportError> outcome;
    printer.printHTML(page, scripts, u"Print"_s, [&](const std::optional<ExportError>& error) {
        finished = true;
        outcome = error;
    });
    EXPECT_TRUE(spinUntil([&] { return finished; }, 90000)) << "the print did not finish";
    return outcome;
}

// Whether the first page of a PDF shows any pixel near `colour` (the print draws its pages as
// pictures, with no text to extract).
bool showsColour(const QString& path, QColor colour)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(u"page"_s);
    // At 10 dots an inch a page of 800 by 1000 points becomes about 111 by 139 pixels, few enough
    // to look at one by one. With -singlefile only the first page is drawn, and the name gets no
    // page number, so the file can be opened by the name built below.
    run(u"pdftoppm"_s, { u"-r"_s, u"10"_s, u"-singlefile"_s, u"-png"_s, path, picture });
    const QImage image(picture + u".png"_s);
    EXPECT_FALSE(image.isNull()) << path.toStdString();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The differences of the three channels are added up. For red, a pixel of 250, 10, 10
            // differs by 25 and counts, while white and pure blue both differ by 510 and do not.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue())
                < 60)
                return true;
        }
    }
    return false;
}

} // namespace

TEST_F(ExportEngine, AnHTMLFileWhoseScriptsAreOffRunsNoneWhenPrintedOrExported)
{
    // The page's script and handler would each write a marker into the page and paint it red.
    const QString page = u"<!doctype html><title>Mine</title><p>SHOWNTEXT</p>"
                         u"<div style=\"background:#0000ff;width:300px;height:300px\"></div>"
                         u"<img src=\"missing.png\" onerror=\"document.body.append('HANDLERRAN');"
                         u"document.body.style.background = '#ff0000'\">"
                         u"<script>document.body.append('SCRIPTRAN'); document.title = 'ran';"
                         u"document.body.style.background = '#ff0000';</script>"_s;
    // What HTML skips before a document type and what a text pass once took for it: the policy
    // then landed in the body, or after a script that had already run.
    const struct {
        const char* name;
        QString prefix;
    } forms[] = {
        { "no-break space", QString(QChar(0x00A0)) },
        { "line tabulation", QString(QChar(0x000B)) },
        { "line separator", QString(QChar(0x2028)) },
        { "empty comment", u"<!-->"_s },
        { "comment closed with --!>", u"<!-- x --!>"_s },
        { "comment closed with --!> and a later -->",
            u"<!-- x --!><script>document.body.append('SCRIPTRAN')</script><!-- -->"_s },
    };
    PDFFilePrintDialog dialog;
    PrintController printer(dialog);
    for (const auto& [name, prefix] : forms) {
        SCOPED_TRACE(name);
        // Whatever the prefix is, it stands ahead of the document type, where a search for the
        // head of the page might go astray.
        const QString hostile = prefix + page;
        // The engine alone keeps them off: no policy in the page.
        dialog.nextFile = file(u"printed.pdf"_s);
        ASSERT_EQ(printToFile(printer, hostile, PageScripts::off), std::nullopt);
        const QString pdf = file(u"pageless.pdf"_s);
        ASSERT_EQ(exportPDF(hostile, pdf, 1200, PageScripts::off), std::nullopt);
        for (const QString& path : { dialog.nextFile, pdf }) {
            // The blue box must be there to show that the page was drawn at all, since an empty
            // page would have no red either.
            EXPECT_TRUE(showsColour(path, Qt::blue)) << path.toStdString();
            EXPECT_FALSE(showsColour(path, Qt::red)) << path.toStdString();
        }
        const QString text = run(u"pdftotext"_s, { pdf, u"-"_s });
        EXPECT_TRUE(text.contains(u"SHOWNTEXT"_s));
        // The one word covers both markers, SCRIPTRAN and HANDLERRAN, and the page's own text does
        // not contain it.
        EXPECT_FALSE(text.contains(u"RAN"_s)) << text.toStdString();

        // The policy alone, where the page's scripts would run, holds them too.
        OffscreenWebPage walled(QSize(600, 400), PageScripts::run);
        loadUntilReady(walled, PageSecurity::withoutScripts(hostile));
        // Gives the image time to fail before the title and the text are read.
        spinUntil([] { return false; }, 300);
        EXPECT_EQ(evaluated(walled, u"document.title"_s), QVariant(u"Mine"_s));
        EXPECT_FALSE(evaluated(walled, u"document.body.innerText"_s).toString().contains(u"RAN"_s));
    }
    // With its scripts on and no policy, the same page does paint itself: the checks above see it.
    dialog.nextFile = file(u"scripted.pdf"_s);
    // The prefix is put in front here as well, so this run differs from the first one above only
    // in letting the scripts run.
    ASSERT_EQ(printToFile(printer, forms[0].prefix + page, PageScripts::run), std::nullopt);
    EXPECT_TRUE(showsColour(dialog.nextFile, Qt::red));
}

namespace {

// The window's exporter with the web engine's jobs behind it, counting the jobs and their ends.
class EngineExporter final : public DocumentExporter {
public:
    explicit EngineExporter(PrintDialogRunner& dialog)
        : web_(dialog)
    {
    }

    void exportHTML(const QString& page, PageScripts scripts, const QUrl& destination,
        RenderedHTMLImageMode imageMode, QuorvaneExportSupport::ExportCompletion completion) override
    {
        // Counted before the job is handed on, so a completion that comes at once cannot put the
        // ends ahead of the starts.
        ++started;
        web_.exportHTML(page, scripts, destination, imageMode, counted(std::move(completion)));
    }
    void exportPDF(const QString& page, PageScripts scripts, const QUrl& destination, double requestedWidth,
        QuorvaneExportSupport::ExportCompletion completion) override
    {
        ++started;
        web_.exportPDF(page, scripts, destination, requestedWidth, counted(std::move(completion)));
    }
    void printHTML(const QString& page, PageScripts scripts, const QString& title,
        QuorvaneExportSupport::ExportCompletion completion) override
    {
        ++started;
        web_.printHTML(page, scripts, title, counted(std::move(completion)));
    }
    // The commands tried here print the rendered page, so a request for the source text fails the
    // test.
    void printSource(const QString&, const QString&) override { ADD_FAILURE() << "no source print here"; }

    int started = 0;
    int finished = 0;

private:
    // Wraps a completion so that the end is counted first and the error then passed on unchanged.
    // An empty completion is allowed: the job is still counted. The wrapper keeps a pointer to
    // this exporter, which therefore has to outlive its jobs.
    QuorvaneExportSupport::ExportCompletion counted(QuorvaneExportSupport::ExportCompletion completion)
    {
        return [this, completion = std::move(completion)](const std::optional<ExportError>& error) {
            ++finished;
            if (completion)
                completion(error);
        };
    }

    WebEnginePageExporter web_;
};

struct SVGTabWindow : QuorvaneWidgetTesting::WindowServices {
    explicit SVGTabWindow(const QString& svg)
        : controller(
            QuorvaneWidgetTesting::payloadLaunch(svg), bus, settings, sessionStore, prompter, launcher)
    {
        controller.exports().setExporter(exporter);
        controller.setMode(AppMode::svg);
        // The width the prompter has ready for the pageless export, so that no real prompt waits
        // for a user.
        prompter.pagelessWidth = u"1200"_s;
    }

    // The order of the members matters: the exporter is built on the dialog, and the controller is
    // given the exporter. As they are destroyed in reverse, the controller goes first and the
    // dialog last.
    PDFFilePrintDialog dialog;
    EngineExporter exporter { dialog };
    DocumentWindowController controller;
};

} // namespace

// An SVG tab's page is laid out without its scripts on every road, as its preview is: the probe's
// <noscript> drawing (blue) shows on paper and in the PDF, and the HTML exports write the page as
// it is, laid out by no engine at all.
TEST_F(ExportEngine, AnSVGTabPrintsAndExportsWithTheEnginesScriptsOffOnEveryRoad)
{
    // A browser shows the contents of noscript only where scripts are off, so the blue box tells
    // directly how the engine was set when the page was laid out.
    const QString svg
        = u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><foreignObject "
          u"width=\"200\" height=\"100\"><div xmlns=\"http://www.w3.org/1999/xhtml\"><noscript><div "
          u"style=\"width:200px;height:100px;background:#0000ff\">NOSCRIPT</div></noscript></div>"
          u"</foreignObject></svg>"_s;
    // The probe tells: with the page's scripts on, its drawing is not shown.
    const QString scripted = file(u"scripted.pdf"_s);
    ASSERT_EQ(exportPDF(SVGRenderer::previewHTML(svg, PreviewBackground::light, false), scripted, 1200),
        std::nullopt);
    EXPECT_FALSE(showsColour(scripted, Qt::blue));

    SVGTabWindow window(svg);
    const struct {
        QStringView road;
        const char* output; // a PDF, printed or exported, or the page written as it is
        bool laidOut;
    } roads[] = {
        { QuorvaneMenuAction::printDefault, "printed.pdf", true },
        { QuorvaneMenuAction::printRender, "printed.pdf", true },
        { QuorvaneMenuAction::exportPagelessPDF, "pageless.pdf", true },
        { QuorvaneMenuAction::exportRenderedHTML, "page.html", false },
        { QuorvaneMenuAction::exportRenderedHTMLPNG, "page.html", false },
    };
    for (const auto& [road, output, laidOut] : roads) {
        SCOPED_TRACE(road.toString().toStdString());
        const QString path = file(u"%1-%2"_s.arg(road, QString::fromLatin1(output)));
        window.dialog.nextFile = path;
        window.prompter.exportTo = QUrl::fromLocalFile(path);
        const int started = window.exporter.started;
        window.bus.post(road);
        // A road that starts no job has equal counts already, so the wait ends at once. The others
        // have to raise the started count within post(), or this would not wait for them.
        ASSERT_TRUE(spinUntil([&] { return window.exporter.finished == window.exporter.started; }, 90000));
        EXPECT_EQ(window.controller.view().activeDocument().lastError(), std::nullopt);
        ASSERT_TRUE(QFile::exists(path));
        if (laidOut) {
            // One job for each road that lays the page out, and its blue box shows that the
            // scripts were off.
            EXPECT_EQ(window.exporter.started, started + 1);
            EXPECT_TRUE(showsColour(path, Qt::blue));
        } else {
            EXPECT_EQ(window.exporter.started, started);
            // The file is exactly the preview page with the system background. This holds for the
            // PNG road too, so no picture takes the place of the drawing there.
            EXPECT_EQ(QString::fromUtf8(readAll(path)),
                SVGRenderer::previewHTML(svg, PreviewBackground::system, false));
        }
    }
}

TEST_F(ExportEngine, TheJobsOwnScriptsHoldOnAPageThatRedefinesBuiltIns)
{
    // A page of the user's own, its scripts on, that breaks what a measuring script would use.
    QString body = u"<p><a href=\"#far-heading\">to the end</a></p>"_s;
    // The heading has no id, so the link can only find it through its text, "Far Heading" becoming
    // far-heading. The tall block before it gives the measurements something that a wrong answer
    // would miss by far.
    body += u"<div style=\"height:3000px\">tall</div><h2>Far Heading</h2><p>LASTLINE</p>"_s;
    const QString page = u"<!doctype html><html><body style=\"margin:0\">"_s + body + uR"(<script>
Math.max = function () { return -1; };
Math.ceil = function () { return NaN; };
Array.prototype.map = Array.prototype.forEach = function () { throw new Error('no'); };
Array.prototype.indexOf = function () { return 0; };
JSON.stringify = function () { return '{}'; };
Object.prototype.hasOwnProperty = function () { return true; };
String.prototype.replace = function () { return ''; };
Element.prototype.getBoundingClientRect = function () { return { top: 1e9 }; };
window.quorvanePreviewReady = true;
</script></body></html>)"_s;
    const QString path = file(u"builtins.pdf"_s);
    ASSERT_EQ(exportPDF(page, path, 1200), std::nullopt);
    EXPECT_EQ(pdfinfoPages(path), 1);
    const auto [width, height] = pdfinfoPageSize(path);
    EXPECT_NEAR(width, 1200, 0.5);
    // The block alone is 3000 high, and the heading and the last line come on top. A height
    // spoiled by the page's own Math.max or getBoundingClientRect would not fit.
    EXPECT_GT(height, 3000);
    EXPECT_TRUE(run(u"pdftotext"_s, { path, u"-"_s }).contains(u"LASTLINE"_s));
    // The heading's link became a destination on the page, near the heading.
    const std::vector<LinkAnnotation> found = links(path);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0].destinationTop);
    // The heading begins about 3000 below the top and destinations count from the bottom, hence
    // the subtraction. The margin of 100 takes in the link's paragraph and the spacing.
    EXPECT_NEAR(*found[0].destinationTop, height - 3000, 100);

    PDFFilePrintDialog dialog;
    PrintController printer(dialog);
    dialog.nextFile = file(u"builtins-printed.pdf"_s);
    ASSERT_EQ(printToFile(printer, page, PageScripts::run), std::nullopt);
    // Prints are cut every 1000 points, and a page somewhat higher than 3000 spills over onto a
    // fourth sheet.
    EXPECT_EQ(pdfinfoPages(dialog.nextFile), 4);
}

TEST_F(ExportEngine, APageTooLargeToLayOutIsRefusedWithItsSize)
{
    PDFFilePrintDialog dialog;
    PrintController printer(dialog);
    dialog.nextFile = file(u"tall.pdf"_s);
    const std::optional<ExportError> tall = printToFile(
        printer, markdownPDFPage(u"# Tall\n\n<svg height=\"30000000\"></svg>\n"_s), PageScripts::run);
    ASSERT_TRUE(tall);
    // Only the leading digits are compared, since the heading and the spacing add a little to the
    // 30000000 of the drawing: any height up to 30000099 matches. The limits themselves are pinned
    // by the end of the message.
    EXPECT_TRUE(tall->localizedDescription.startsWith(u"The rendered page measures 800 by 300000"_s))
        << tall->localizedDescription.toStdString();
    EXPECT_TRUE(tall->localizedDescription.endsWith(
        u"pixels; at most 16384 by 4000000 can be laid out as one page."_s));
    // The refusal comes before the print dialog is asked, so nobody chooses a printer for a job
    // that cannot be done.
    EXPECT_EQ(dialog.runs, 0);
    EXPECT_FALSE(QFile::exists(dialog.nextFile));

    const QString wide = file(u"wide.pdf"_s);
    const std::optional<ExportError> refused
        = exportPDF(u"<p>x</p><svg width=\"30000000\" height=\"10\"></svg>"_s, wide, 1200);
    // The same limit is met through the other controller, this time by width: the drawing is far
    // wider than 16384, and no file is left behind.
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->localizedDescription.startsWith(u"The rendered page measures 300000"_s))
        << refused->localizedDescription.toStdString();
    EXPECT_FALSE(QFile::exists(wide));
}
