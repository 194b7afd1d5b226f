/*
 * Turns the active tab into HTML files, pageless PDFs and print jobs, driven by menu commands
 * arriving on the bus. An export asks for a destination, builds a page for the tab's effective
 * mode, then either writes it directly or passes it to exporter_, whose callback comes back
 * through reportExportOutcome. Printing asks for no destination and goes straight to exporter_, as
 * a rendered page or as plain text. Markdown and tree pages are built by helpers shared between
 * these paths, and failures are shown as a tab's last error rather than thrown.
 */
#include "Quorvane/Core/Window/DocumentWindowController.h"

#include "Quorvane/Core/Settings/SettingsKeys.h"
#include "Quorvane/Core/Window/CommandBus.h"
#include "Quorvane/Core/Document/FileWriting.h"
#include "Quorvane/Core/Export/DocumentExporter.h"
#include "Quorvane/Core/Bytes/HexDump.h"
#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/MermaidRenderer.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Core/Window/QuorvaneMenuAction.h"
#include "Quorvane/Core/Preview/SVGRenderer.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Window/WindowPrompter.h"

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

// Bounds and fallback for the PDF page width. A stored or typed width is brought into this range,
// so 300 becomes 600 and 5000 becomes 4000; the default serves only when no usable width is
// stored.
constexpr double minimumPDFWidth = 600;
constexpr double maximumPDFWidth = 4000;
constexpr double defaultPDFWidth = 1200;

// The name without its last extension; a name whose only dot leads it keeps it.
std::optional<QString> fileBaseName(const QuorvaneDocumentState& tab)
{
    // Empty only when the tab has no file, which lets each caller supply its own fallback name.
    if (!tab.currentFileURL)
        return std::nullopt;
    const QString name = tab.currentFileURL->fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // The test is for a dot beyond position 0: "report.tar.gz" gives "report.tar", while
    // ".profile" (dot at 0) and "README" (no dot, so -1) come back whole.
    return dot > 0 ? name.left(dot) : name;
}

enum class PageUse { htmlExport, pagelessPDF, print };

// Builds the full page for Markdown text. The background argument counts only for htmlExport; the
// PDF and print uses fix their own, so the tab's preview setting doesn't reach them.
QString markdownPage(const QString& text, const QString& title, PreviewBackground background, PageUse use)
{
    // Diagram support is requested only when the text holds a Mermaid fence. An exported file then
    // lets its diagrams follow the page, while PDF and print force them light.
    const bool diagrams = MarkdownRenderer::containsMermaidFence(text);
    const QString body = MarkdownRenderer::toHTML(text);
    switch (use) {
    case PageUse::htmlExport:
        return PreviewDocument::page(title, body, background, true,
                                     diagrams ? PreviewMermaidMode::followPage : PreviewMermaidMode::none);
    case PageUse::pagelessPDF:
        return PreviewDocument::page(title, body, PreviewBackground::system, true,
                                     diagrams ? PreviewMermaidMode::forcedLight : PreviewMermaidMode::none);
    case PageUse::print:
        return PreviewDocument::page(title, body, PreviewBackground::light, false,
                                     diagrams ? PreviewMermaidMode::forcedLight : PreviewMermaidMode::none);
    }
    // Each enumerator returns above, so this is reached only by a value outside the enum; it keeps
    // the function returning on every path.
    return {};
}

} // namespace

// Ties each menu action to its handler. The two HTML actions share one handler and differ only in
// how images are embedded.
void DocumentWindowController::subscribeExportCommands()
{
    bus_.observe(QuorvaneMenuAction::exportRenderedHTML, this,
                 [this](const CommandNotification&) { exportRenderedHTML(RenderedHTMLImageMode::inlineSVG); });
    bus_.observe(QuorvaneMenuAction::exportRenderedHTMLPNG, this,
                 [this](const CommandNotification&) { exportRenderedHTML(RenderedHTMLImageMode::pngDataURI); });
    bus_.observe(QuorvaneMenuAction::exportPagelessPDF, this, [this](const CommandNotification&) { exportPagelessPDF(); });
    bus_.observe(QuorvaneMenuAction::printDefault, this, [this](const CommandNotification&) { printDefault(); });
    bus_.observe(QuorvaneMenuAction::printRender, this, [this](const CommandNotification&) { printRender(); });
    bus_.observe(QuorvaneMenuAction::printSource, this, [this](const CommandNotification&) { printSource(); });
}

// Names the exported page and the tree pages. It differs from printTitle only in the fallback for
// a tab without a file.
QString DocumentWindowController::exportTitle() const
{
    return fileBaseName(view_->activeDocument()).value_or(u"Quorvane Export"_s);
}

QString DocumentWindowController::printTitle() const
{
    return fileBaseName(view_->activeDocument()).value_or(u"Quorvane"_s);
}

// Suggests a name for the save prompt: "notes.md" with extension "html" gives "notes.html", and an
// XML tab without a file gives "XML Tree.pdf" for a PDF. The mode matters only when there is no
// file name to reuse.
QString DocumentWindowController::exportFileName(QStringView extension) const
{
    QString base;
    if (const std::optional<QString> name = fileBaseName(view_->activeDocument()))
        base = *name;
    else if (const AppMode mode = view_->effectiveMode(); mode == AppMode::json)
        base = u"JSON Tree"_s;
    else if (mode == AppMode::xml)
        base = u"XML Tree"_s;
    else
        base = u"Rendered"_s;
    return base + u'.' + extension.toString();
}

// The text that rendered exports start from, and most rendered prints too. printSource doesn't use
// it and reads the tab's own fields.
QString DocumentWindowController::exportedText() const
{
    return ContentView::previewText(view_->activeDocument());
}

// Parses the text afresh and lays it out as a tree page. Call it only in JSON or XML mode, because
// every mode other than JSON is parsed as XML. On a parse error it records the message itself and
// returns nothing.
std::optional<QString> DocumentWindowController::treePage()
{
    const AppMode mode = view_->effectiveMode();
    const std::string text = exportedText().toStdString();
    const std::string title = exportTitle().toStdString();
    std::string page;
    std::optional<std::string> failure;
    if (mode == AppMode::json) {
        // The parse result holds either a tree or an error, so when get_if finds no tree the error
        // alternative is read.
        const ZephCore::JSONParseResult parsed = ZephCore::JSONStructuredParser::parse(text);
        if (const auto* tree = std::get_if<ZephCore::JSONTree>(&parsed))
            page = QuorvaneExportSupport::jsonTreePage(title, tree->root());
        else
            failure = "Could not export JSON tree: " + std::get<ZephCore::JSONParseError>(parsed).message;
    } else {
        const ZephCore::XMLParseResult parsed = ZephCore::XMLStructuredParser::parse(text);
        if (const auto* root = std::get_if<ZephCore::XMLStructuredNode>(&parsed))
            page = QuorvaneExportSupport::xmlTreePage(title, *root);
        else
            failure = "Could not export XML tree: " + std::get<ZephCore::XMLParseError>(parsed).message;
    }
    if (failure) {
        setLastError(QString::fromStdString(*failure));
        return std::nullopt;
    }
    return QString::fromStdString(page);
}

// The image mode affects only Markdown and Mermaid, which go through exporter_. SVG and tree pages
// are written as they were built.
void DocumentWindowController::exportRenderedHTML(RenderedHTMLImageMode imageMode)
{
    const QuorvaneDocumentState& tab = view_->activeDocument();
    // The prompt opens in the tab's own folder, or in the process's working directory when the tab
    // has no file.
    const QString folder = tab.currentFileURL ? QFileInfo(tab.currentFileURL->toLocalFile()).absolutePath()
                                              : QDir::currentPath();
    const QString title = imageMode == RenderedHTMLImageMode::inlineSVG ? u"Export Rendered HTML"_s
                                                                        : u"Export Rendered HTML with PNG Images"_s;
    const std::optional<QUrl> destination = prompter_.chooseExportLocation(
        title, u"Export"_s, QUrl::fromLocalFile(QDir(folder).filePath(exportFileName(u"html"))), u"html"_s);
    // A dismissed prompt ends the export without touching the last error.
    if (!destination || destination->isEmpty())
        return;
    // The tab is looked up again after the prompt, so the text, mode and preview settings are
    // those in force once the user has answered, not those from before it opened.
    const QuorvaneDocumentState& chosen = view_->activeDocument();
    const QString text = exportedText();
    switch (view_->effectiveMode()) {
    case AppMode::markdown:
        exportRenderedPreviewHTML(markdownPage(text, exportTitle(), chosen.svgPreviewBackground, PageUse::htmlExport),
                                  *destination, imageMode);
        return;
    case AppMode::mermaid:
        exportRenderedPreviewHTML(MermaidRenderer::previewHTML(text, chosen.svgPreviewBackground, false), *destination,
                                  imageMode);
        return;
    case AppMode::svg:
        writeExportHTML(SVGRenderer::previewHTML(text, chosen.svgPreviewBackground, chosen.svgPreviewFrame),
                        *destination);
        return;
    case AppMode::json:
    case AppMode::xml:
        // When the tree can't be built no file is written, and treePage has already recorded why.
        if (const std::optional<QString> page = treePage())
            writeExportHTML(*page, *destination);
        return;
    default:
        setLastError(u"Rendered HTML export is available for Markdown, Mermaid, SVG, JSON tree, and XML tree."_s);
        return;
    }
}

void DocumentWindowController::exportRenderedPreviewHTML(const QString& page, const QUrl& destination,
                                                         RenderedHTMLImageMode imageMode)
{
    if (!exporter_)
        return;
    QPointer<DocumentWindowController> self(this);
    // The callback holds a guarded pointer and the tab's id instead of references: the window may
    // be gone or the tab closed by the time the outcome arrives.
    exporter_->exportHTML(page, destination, imageMode,
                          [self, tabID = view_->activeDocument().id](const std::optional<ExportError>& error) {
                              if (self)
                                  self->reportExportOutcome(tabID, u"Could not export rendered HTML: "_s, error);
                          });
}

void DocumentWindowController::writeExportHTML(const QString& page, const QUrl& destination)
{
    // The page is written as UTF-8. Success clears the last error, so an earlier failure message
    // doesn't linger.
    const std::optional<QString> failure = writeLocalFile(destination.toLocalFile(), page.toUtf8());
    setLastError(failure ? std::optional(u"Could not export HTML: "_s + *failure) : std::nullopt);
}

// Asks for the width, starting from the last one used. Returns nothing only when the prompt is
// dismissed; an answer always yields a width within the range.
std::optional<double> DocumentWindowController::promptPagelessPDFWidth()
{
    const std::optional<QVariant> stored = settings_.value(SettingsKeys::pagelessPDFWidth);
    const double storedWidth = stored ? stored->toDouble() : 0;
    // A missing, zero, negative or non-finite stored value gives 1200; otherwise the stored one is
    // clamped, and the prompt shows it rounded to a whole number.
    const double initial = storedWidth > 0 && std::isfinite(storedWidth)
                               ? std::clamp(storedWidth, minimumPDFWidth, maximumPDFWidth)
                               : defaultPDFWidth;
    const std::optional<QString> answer = prompter_.requestPagelessPDFWidth(QString::number(std::llround(initial)));
    if (!answer)
        return std::nullopt;
    // An empty or unreadable field counts as 0, which the range lifts to its minimum.
    const double typed = answer->trimmed().toDouble();
    // NaN fails every comparison, so clamp alone would let it through. The finite check turns it
    // into 0 first, and "inf" likewise ends at 600 rather than 4000.
    const double width = std::clamp(std::isfinite(typed) ? typed : 0.0, minimumPDFWidth, maximumPDFWidth);
    // The clamped width is remembered at once, before a destination is chosen, so cancelling the
    // next prompt still keeps it.
    settings_.setValue(SettingsKeys::pagelessPDFWidth, width);
    return width;
}

// Picks the page for the PDF by effective mode. HTML text is used unchanged, as it is already a
// page.
std::optional<QString> DocumentWindowController::renderedExportHTML()
{
    const QuorvaneDocumentState& tab = view_->activeDocument();
    const QString text = exportedText();
    switch (view_->effectiveMode()) {
    case AppMode::markdown: return markdownPage(text, exportTitle(), tab.svgPreviewBackground, PageUse::pagelessPDF);
    case AppMode::mermaid: return MermaidRenderer::previewHTML(text, PreviewBackground::system, true);
    case AppMode::svg: return SVGRenderer::previewHTML(text, tab.svgPreviewBackground, tab.svgPreviewFrame);
    case AppMode::html: return text;
    case AppMode::json:
    case AppMode::xml: return treePage();
    default: return std::nullopt;
    }
}

// Asks for the width first, then the destination, and builds the page only after both answers, so
// a cancelled export renders nothing.
void DocumentWindowController::exportPagelessPDF()
{
    const std::optional<double> width = promptPagelessPDFWidth();
    if (!width)
        return;
    const QuorvaneDocumentState& tab = view_->activeDocument();
    const QString folder = tab.currentFileURL ? QFileInfo(tab.currentFileURL->toLocalFile()).absolutePath()
                                              : QDir::currentPath();
    const std::optional<QUrl> destination = prompter_.chooseExportLocation(
        u"Export Pageless PDF"_s, u"Export"_s, QUrl::fromLocalFile(QDir(folder).filePath(exportFileName(u"pdf"))),
        u"pdf"_s);
    if (!destination || destination->isEmpty())
        return;
    const std::optional<QString> page = renderedExportHTML();
    if (!page) {
        setLastError(u"Pageless PDF export is available for Markdown, Mermaid, HTML, JSON tree, and XML tree."_s);
        return;
    }
    if (!exporter_)
        return;
    QPointer<DocumentWindowController> self(this);
    exporter_->exportPDF(*page, *destination, std::clamp(*width, minimumPDFWidth, maximumPDFWidth),
                         [self, tabID = tab.id](const std::optional<ExportError>& error) {
                             if (self)
                                 self->reportExportOutcome(tabID, u"Could not export pageless PDF: "_s, error);
                         });
}

// Puts the outcome on the tab that started the export, even if another is active by now. No error
// clears that tab's previous message.
void DocumentWindowController::reportExportOutcome(const QUuid& tabID, const QString& failurePrefix,
                                                   const std::optional<ExportError>& error)
{
    auto& tabs = view_->documents;
    const auto found =
        std::find_if(tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) { return tab.id == tabID; });
    // The tab was closed in the meantime, so its outcome is dropped.
    if (found == tabs.end())
        return;
    found->lastError = error ? std::optional<QString>(failurePrefix + error->localizedDescription) : std::nullopt;
    // The error is written straight into the tab's state here, so the panes have to be told to
    // redraw.
    emit stateChanged();
}

// Prints the rendered form where the mode has a preview, except ASCII, which prints as source.
void DocumentWindowController::printDefault()
{
    const AppMode mode = view_->effectiveMode();
    if (isPreviewCapable(mode) && mode != AppMode::ascii)
        printRender();
    else
        printSource();
}

// Prints by effective mode, in three ways: JSON and XML as pretty-printed text, the page modes as
// HTML, and modes without a case here through printSource.
void DocumentWindowController::printRender()
{
    if (!exporter_)
        return;
    const QuorvaneDocumentState& tab = view_->activeDocument();
    const QString title = printTitle();
    const QString text = exportedText();
    switch (view_->effectiveMode()) {
    // A format-engine file prints what its preview shows, which is laid out already.
    case AppMode::json:
        exporter_->printSource(tab.isKorvidFile ? text : prettyPrintedText(u"json.beautify"_s), title);
        return;
    case AppMode::xml:
        exporter_->printSource(tab.isKorvidFile ? text : prettyPrintedText(u"xml.beautify"_s), title);
        return;
    case AppMode::svg:
        // Uses a light background whatever the tab's preview settings are, unlike the SVG exports,
        // which keep them.
        exporter_->printHTML(SVGRenderer::previewHTML(text, PreviewBackground::light, false), title);
        return;
    case AppMode::markdown:
        exporter_->printHTML(markdownPage(text, title, PreviewBackground::light, PageUse::print), title);
        return;
    case AppMode::mermaid:
        exporter_->printHTML(MermaidRenderer::previewHTML(text, PreviewBackground::system, true), title);
        return;
    case AppMode::html: exporter_->printHTML(text, title); return;
    // This mode prints the scratch text rather than the text fetched above.
    case AppMode::zephkeys: exporter_->printSource(tab.scratchText, title); return;
    default: printSource(); return;
    }
}

void DocumentWindowController::printSource()
{
    if (!exporter_)
        return;
    const QuorvaneDocumentState& tab = view_->activeDocument();
    // Follows what the tab is set to show: a dump of its bytes in hex view, otherwise the editor's
    // text.
    exporter_->printSource(tab.hexViewEnabled ? hexDump(tab.binary) : tab.editor, printTitle());
}

} // namespace Quorvane
