/*
 * Turns the active tab into a page or plain text and hands it to a file or to the exporter, which
 * makes PDFs, prints, and writes HTML whose images need rendering. The effective mode picks the
 * page builder, and the tab decides whether the page's scripts run. Prompts can let another tab
 * come to the front, so the tab's id is taken before one and returnTo() brings that tab back
 * before its text is read. Exporter results come through callbacks that find the tab by id.
 * Without an exporter set, the commands that need one end silently.
 */
#include "Quorvane/Core/Commands/ExportController.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Bytes/HexDump.h"
#include "Quorvane/Core/Commands/InspectorCommands.h"
#include "Quorvane/Core/Commands/TabCommands.h"
#include "Quorvane/Core/Document/FileWriting.h"
#include "Quorvane/Core/Export/DocumentExporter.h"
#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/MermaidRenderer.h"
#include "Quorvane/Core/Preview/PageSecurity.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Core/Preview/SVGRenderer.h"
#include "Quorvane/Core/Settings/SettingsKeys.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/WindowModel/ContentView.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quorvane {

using QuorvaneExportSupport::ExportError;
using QuorvaneExportSupport::RenderedHTMLImageMode;

namespace {

// Limits for both the stored and the typed width; the default stands in only when no usable width
// is stored.
constexpr double minimumPDFWidth = 600;
constexpr double maximumPDFWidth = 4000;
constexpr double defaultPDFWidth = 1200;

// Every page is laid out with its scripts on or off as the tab's preview shows it. The engine
// keeps them off; the policy in the page is a second wall (a format-engine page carries its own).
PageScripts pageScripts(const QuorvaneDocumentState& tab)
{
    return ContentView::runsPageScripts(tab) ? PageScripts::run : PageScripts::off;
}

// A format-engine file, or a tab that runs its page's own scripts, gives its text unchanged; other
// HTML goes through withoutScripts() first.
QString userHTMLPage(const QuorvaneDocumentState& tab, const QString& text)
{
    return tab.isKorvidFile() || ContentView::runsOwnPageScripts(tab) ? text
                                                                      : PageSecurity::withoutScripts(text);
}

// The name without its last extension; a name whose only dot leads it keeps it.
std::optional<QString> fileBaseName(const QuorvaneDocumentState& tab)
{
    if (!tab.currentFileURL())
        return std::nullopt;
    const QString name = tab.currentFileURL()->fileName();
    // "notes.tar.md" gives "notes.tar". ".profile" has its dot at 0 and "README" has none (-1), so
    // both stay whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// Says where a Markdown page is going, which settles its background, its diagram colours and
// whether the tab's own background choice counts.
enum class PageUse { htmlExport, pagelessPDF, print };

QString markdownPage(const QString& text, const QString& title, PreviewBackground background, PageUse use)
{
    // Diagram support goes into the page only when the text has a Mermaid fence; a page without
    // one gets PreviewMermaidMode::none in each use.
    const bool diagrams = MarkdownRenderer::containsMermaidFence(text);
    const QString body = MarkdownRenderer::toHTML(text);
    switch (use) {
    case PageUse::htmlExport:
        return PreviewDocument::page(title, body, background, true,
            diagrams ? PreviewMermaidMode::followPage : PreviewMermaidMode::none);
    case PageUse::pagelessPDF:
        // The caller's background is left aside here and for print. Diagrams are forced light in
        // both, while an HTML export lets them follow the page.
        return PreviewDocument::page(title, body, PreviewBackground::system, true,
            diagrams ? PreviewMermaidMode::forcedLight : PreviewMermaidMode::none);
    case PageUse::print:
        return PreviewDocument::page(title, body, PreviewBackground::light, false,
            diagrams ? PreviewMermaidMode::forcedLight : PreviewMermaidMode::none);
    }
    // Reached only by a value outside the enum, as each case above returns.
    return {};
}

} // namespace

QString ExportController::exportTitle() const
{
    return fileBaseName(window_.view().activeDocument()).value_or(u"Quorvane Export"_s);
}

QString ExportController::printTitle() const
{
    return fileBaseName(window_.view().activeDocument()).value_or(u"Quorvane"_s);
}

QString ExportController::exportFileName(QStringView extension) const
{
    // A tab with a file takes its name: "notes.md" and "html" give "notes.html". One without is
    // named after its effective mode, so a JSON tab gives "JSON Tree.html".
    QString base;
    if (const std::optional<QString> name = fileBaseName(window_.view().activeDocument()))
        base = *name;
    else if (const AppMode mode = window_.view().effectiveMode(); mode == AppMode::json)
        base = u"JSON Tree"_s;
    else if (mode == AppMode::xml)
        base = u"XML Tree"_s;
    else
        base = u"Rendered"_s;
    return base + u'.' + extension.toString();
}

QString ExportController::exportedText() const
{
    return ContentView::previewText(window_.view().activeDocument());
}

// Call it in JSON or XML mode only: the else branch parses any other mode's text as XML. The page
// is built from the parsed tree, so text that does not parse gives no page at all.
std::optional<QString> ExportController::treePage()
{
    const AppMode mode = window_.view().effectiveMode();
    const std::string text = exportedText().toStdString();
    const std::string title = exportTitle().toStdString();
    std::string page;
    std::optional<std::string> failure;
    if (mode == AppMode::json) {
        const ZephCore::JSONParseResult parsed = ZephCore::JSONStructuredParser::parse(text);
        // The result holds either a tree or an error, so when this finds no tree, the std::get for
        // the error below can't throw.
        if (const auto* tree = std::get_if<ZephCore::JSONTree>(&parsed))
            page = QuorvaneExportSupport::jsonTreePage(title, tree->root());
        else
            failure = "Could not export JSON tree: " + std::get<ZephCore::JSONParseError>(parsed).message;
    } else {
        const ZephCore::XMLParseResult parsed = ZephCore::XMLStructuredParser::parse(text);
        if (const auto* tree = std::get_if<ZephCore::XMLTree>(&parsed))
            page = QuorvaneExportSupport::xmlTreePage(title, tree->root());
        else
            failure = "Could not export XML tree: " + std::get<ZephCore::XMLParseError>(parsed).message;
    }
    if (failure) {
        window_.setLastError(QString::fromStdString(*failure));
        return std::nullopt;
    }
    return QString::fromStdString(page);
}

void ExportController::exportRenderedHTML(RenderedHTMLImageMode imageMode)
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    const QString folder = tab.currentFileURL()
        ? QFileInfo(tab.currentFileURL()->toLocalFile()).absolutePath()
        : QDir::currentPath();
    const QString title = imageMode == RenderedHTMLImageMode::inlineSVG
        ? u"Export Rendered HTML"_s
        : u"Export Rendered HTML with PNG Images"_s;
    // Kept by value, as the active tab may be another one by the time the panel closes.
    const QUuid id = tab.id();
    const std::optional<QUrl> destination = window_.prompter().chooseExportLocation(
        title, u"Export"_s, QUrl::fromLocalFile(QDir(folder).filePath(exportFileName(u"html"))), u"html"_s);
    // The export is of the tab that asked, whichever tab is shown when the answer comes.
    if (!destination || destination->isEmpty() || !window_.tabs().returnTo(id))
        return;
    // Asked for again after the panel instead of using `tab`, since the open tabs may have changed
    // meanwhile.
    const QuorvaneDocumentState& chosen = window_.view().activeDocument();
    const QString text = exportedText();
    // Markdown and Mermaid go through the exporter, which needs the image mode for their diagrams.
    // SVG and the trees are complete pages already and are written at once, so the image mode
    // makes no difference to them.
    switch (window_.view().effectiveMode()) {
    case AppMode::markdown:
        exportRenderedPreviewHTML(
            markdownPage(text, exportTitle(), chosen.svgPreviewBackground(), PageUse::htmlExport),
            *destination, imageMode);
        return;
    case AppMode::mermaid:
        exportRenderedPreviewHTML(MermaidRenderer::previewHTML(text, chosen.svgPreviewBackground(), false),
            *destination, imageMode);
        return;
    case AppMode::svg:
        writeExportHTML(
            SVGRenderer::previewHTML(text, chosen.svgPreviewBackground(), chosen.svgPreviewFrame()),
            *destination);
        return;
    case AppMode::json:
    case AppMode::xml:
        if (const std::optional<QString> page = treePage())
            writeExportHTML(*page, *destination);
        return;
    default:
        window_.setLastError(
            u"Rendered HTML export is available for Markdown, Mermaid, SVG, JSON tree, and XML tree."_s);
        return;
    }
}

// Call it while the tab being exported is active: the script setting and the id the outcome is
// reported to are both read from the active tab here.
void ExportController::exportRenderedPreviewHTML(
    const QString& page, const QUrl& destination, RenderedHTMLImageMode imageMode)
{
    if (!exporter_)
        return;
    // The controller dies with the window; the pointer says whether the window is still there.
    QPointer<QObject> window(&window_.lifetime());
    // The callback may come after the window has closed. It tests `window` before touching `this`,
    // and holds the tab's id rather than a reference, which a closed tab would leave dangling.
    exporter_->exportHTML(page, pageScripts(window_.view().activeDocument()), destination, imageMode,
        [this, window, tabID = window_.view().activeDocument().id()](
            const std::optional<ExportError>& error) {
            if (window)
                reportExportOutcome(tabID, u"Could not export rendered HTML: "_s, error);
        });
}

void ExportController::writeExportHTML(const QString& page, const QUrl& destination)
{
    // The write ends before this returns, so its outcome goes straight to the error line, and a
    // success clears an older message there.
    const std::optional<QString> failure = writeLocalFile(destination.toLocalFile(), page.toUtf8()).failure;
    window_.setLastError(failure ? std::optional(u"Could not export HTML: "_s + *failure) : std::nullopt);
}

std::optional<double> ExportController::promptPagelessPDFWidth()
{
    const std::optional<QVariant> stored = window_.settings().value(SettingsKeys::pagelessPDFWidth);
    const double storedWidth = stored ? stored->toDouble() : 0;
    // A missing, unreadable, zero, negative or infinite stored width offers 1200. Others are
    // brought into range: 200 is offered as 600, 9000 as 4000.
    const double initial = storedWidth > 0 && std::isfinite(storedWidth)
        ? std::clamp(storedWidth, minimumPDFWidth, maximumPDFWidth)
        : defaultPDFWidth;
    const std::optional<QString> answer
        = window_.prompter().requestPagelessPDFWidth(QString::number(std::llround(initial)));
    if (!answer)
        return std::nullopt;
    // An empty or unreadable field counts as 0, which the range lifts to its minimum.
    const double typed = answer->trimmed().toDouble();
    // An infinite or NaN entry counts as 0 too, since std::clamp would let NaN through. So "5000"
    // gives 4000, while "abc" and "inf" give 600.
    const double width = std::clamp(std::isfinite(typed) ? typed : 0.0, minimumPDFWidth, maximumPDFWidth);
    // Stored before the save panel opens, so the width is remembered even if that panel is then
    // cancelled.
    window_.settings().setValue(SettingsKeys::pagelessPDFWidth, width);
    return width;
}

std::optional<QString> ExportController::renderedExportHTML()
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    const QString text = exportedText();
    // Unlike the rendered HTML export, this takes HTML mode as well, where the page is the user's
    // own text.
    switch (window_.view().effectiveMode()) {
    case AppMode::markdown:
        return markdownPage(text, exportTitle(), tab.svgPreviewBackground(), PageUse::pagelessPDF);
    case AppMode::mermaid:
        return MermaidRenderer::previewHTML(text, PreviewBackground::system, true);
    case AppMode::svg:
        return SVGRenderer::previewHTML(text, tab.svgPreviewBackground(), tab.svgPreviewFrame());
    case AppMode::html:
        return userHTMLPage(tab, text);
    case AppMode::json:
    case AppMode::xml:
        return treePage();
    default:
        return std::nullopt;
    }
}

void ExportController::exportPagelessPDF()
{
    // One id serves both prompts: the width and the save panel can each leave another tab in
    // front, so returnTo() follows each, and a tab that can't be brought back ends the export.
    const QUuid id = window_.view().activeDocument().id();
    const std::optional<double> width = promptPagelessPDFWidth();
    if (!width || !window_.tabs().returnTo(id))
        return;
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    const QString folder = tab.currentFileURL()
        ? QFileInfo(tab.currentFileURL()->toLocalFile()).absolutePath()
        : QDir::currentPath();
    const std::optional<QUrl> destination = window_.prompter().chooseExportLocation(u"Export Pageless PDF"_s,
        u"Export"_s, QUrl::fromLocalFile(QDir(folder).filePath(exportFileName(u"pdf"))), u"pdf"_s);
    if (!destination || destination->isEmpty() || !window_.tabs().returnTo(id))
        return;
    // Built only after both prompts, so it shows the text as it is when the export starts, not
    // when the command was given.
    const std::optional<QString> page = renderedExportHTML();
    if (!page) {
        window_.setLastError(
            u"Pageless PDF export is available for Markdown, Mermaid, HTML, JSON tree, and XML tree."_s);
        return;
    }
    if (!exporter_)
        return;
    QPointer<QObject> window(&window_.lifetime());
    // The page's script setting is read now, with the asking tab back in front; the callback
    // follows the same rule as in exportRenderedPreviewHTML() and tests `window` first.
    exporter_->exportPDF(*page, pageScripts(window_.view().activeDocument()), *destination,
        std::clamp(*width, minimumPDFWidth, maximumPDFWidth),
        [this, window, tabID = id](const std::optional<ExportError>& error) {
            if (window)
                reportExportOutcome(tabID, u"Could not export pageless PDF: "_s, error);
        });
}

void ExportController::reportExportOutcome(
    const QUuid& tabID, const QString& failurePrefix, const std::optional<ExportError>& error)
{
    // Looked up afresh, since tabs may have been opened or closed while the exporter worked. The
    // message goes to this tab even when another is active, and a success clears the tab's older
    // message.
    QuorvaneDocumentState* found = window_.view().documentWithID(tabID);
    if (!found)
        return;
    window_.setLastError(
        *found, error ? std::optional<QString>(failurePrefix + error->localizedDescription) : std::nullopt);
}

void ExportController::printDefault()
{
    // The effective mode decides, so a tab set to automatic prints by the kind its content was
    // taken for.
    const AppMode mode = window_.view().effectiveMode();
    if (isPreviewCapable(mode) && mode != AppMode::ascii)
        printRender();
    else
        printSource();
}

void ExportController::printRender()
{
    if (!exporter_)
        return;
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    const QString title = printTitle();
    const QString text = exportedText();
    QPointer<QObject> window(&window_.lifetime());
    // Captures by reference, which holds because it is called only before printRender() returns.
    // The completion callback inside can outlive the call and so copies what it needs.
    const auto printPage = [&](const QString& page) {
        exporter_->printHTML(page, pageScripts(tab), title,
            [this, window, tabID = tab.id()](const std::optional<ExportError>& error) {
                if (window)
                    reportExportOutcome(tabID, u"Could not print: "_s, error);
            });
    };
    // A format-engine file prints what its preview shows, which is laid out already. The pretty text
    // of a long one is made on a worker, and printed when it comes back.
    const auto printPretty = [&](const QString& transformId) {
        if (tab.isKorvidFile())
            return exporter_->printSource(text, title);
        // The text may arrive after printRender() has returned, so the title is copied and neither
        // `tab` nor `text` is used. The title is thus that of the tab that asked, even if another
        // is active by then.
        window_.inspectors().withPrettyPrintedText(transformId, [this, title](const QString& pretty) {
            if (exporter_)
                exporter_->printSource(pretty, title);
        });
    };
    switch (window_.view().effectiveMode()) {
    case AppMode::json:
        printPretty(u"json.beautify"_s);
        return;
    case AppMode::xml:
        printPretty(u"xml.beautify"_s);
        return;
    case AppMode::svg:
        // Paper gets a light background and no frame, whatever the tab's preview is set to.
        printPage(SVGRenderer::previewHTML(text, PreviewBackground::light, false));
        return;
    case AppMode::markdown:
        printPage(markdownPage(text, title, PreviewBackground::light, PageUse::print));
        return;
    case AppMode::mermaid:
        printPage(MermaidRenderer::previewHTML(text, PreviewBackground::system, true));
        return;
    case AppMode::html:
        printPage(userHTMLPage(tab, text));
        return;
    case AppMode::zephkeys:
        // This mode prints the tab's scratch text, not its editor text.
        exporter_->printSource(tab.scratchText(), title);
        return;
    default:
        printSource();
        return;
    }
}

void ExportController::printSource()
{
    if (!exporter_)
        return;
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    // Takes the editor's text directly, not exportedText(), so a format-engine file prints its
    // source here and its preview text in printRender(). No callback is passed, so no outcome
    // reaches the error line.
    exporter_->printSource(tab.hexViewEnabled() ? hexDump(tab.binary()) : tab.editor(), printTitle());
}

} // namespace Quorvane
