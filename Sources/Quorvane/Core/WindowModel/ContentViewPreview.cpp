/*
 * Works out from a tab's state what the preview pane shows and permits: its text, labels, bytes,
 * scripts, scrolling and Markdown page. Most decisions branch on effectiveMode, so an automatic
 * tab is treated as the kind its text was found to be. Korvid files share the JSON and HTML modes
 * with ordinary tabs, so code that must tell them apart asks isKorvidFile as well.
 */
#include "Quorvane/Core/WindowModel/ContentView.h"

#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Core/Preview/PreviewImages.h"

using namespace Qt::StringLiterals;

namespace Quorvane {

const QString& ContentView::previewText(const QuorvaneDocumentState& document)
{
    return document.isKorvidFile() ? document.korvidRenderText() : document.editor();
}

QString ContentView::previewLabel() const
{
    const AppMode mode = effectiveMode();
    // Tested before the general switch, which would label these tabs as ordinary JSON or HTML.
    if (activeDocument().isKorvidFile()) {
        if (mode == AppMode::json)
            return u"Metadata (JSON Tree)"_s;
        if (mode == AppMode::html)
            return u"OneNote HTML Render"_s;
        return u"Korvid Preview"_s;
    }
    switch (mode) {
    case AppMode::json:
        return u"Pretty-Printed JSON"_s;
    case AppMode::xml:
        return u"Pretty-Printed XML"_s;
    case AppMode::svg:
        return u"Rendered SVG"_s;
    case AppMode::markdown:
        return u"Rendered Markdown"_s;
    case AppMode::mermaid:
        return u"Rendered Mermaid"_s;
    case AppMode::html:
        return u"Rendered HTML"_s;
    case AppMode::zephkeys:
        return u"Scratch \u2014 Run Keys directs keystrokes here"_s;
    case AppMode::ascii:
        return u"ASCII \u2014 Extracted Strings"_s;
    default:
        return u"Preview"_s;
    }
}

QString ContentView::previewFormatNote() const
{
    const QuorvaneDocumentState& tab = activeDocument();
    // Also guards the dereference below: a Korvid file may have no detected format, and then gets
    // no note even if an override is set.
    if (!tab.isKorvidFile() || !tab.korvidDetectedFormat())
        return {};
    QString note = u"("_s + *tab.korvidDetectedFormat();
    if (tab.korvidSpecOverride())
        note += u" \u00b7 "_s + *tab.korvidSpecOverride();
    return note + u")"_s;
}

SharedBytes ContentView::asciiSourceBytes() const
{
    const QuorvaneDocumentState& tab = activeDocument();
    if (!tab.binary().empty())
        return tab.binary();
    return tab.sourceTextRawBytes().value_or(SharedBytes {});
}

bool ContentView::runsOwnPageScripts(const QuorvaneDocumentState& document)
{
    if (document.isKorvidFile() || effectiveMode(document) != AppMode::html)
        return false;
    // The stored mode, not the effective one: an automatic tab whose text looks like HTML fails
    // here and must qualify by its file name.
    if (document.mode() == AppMode::html && document.modeChosen())
        return true;
    if (!document.currentFileURL())
        return false;
    // Lower-cased first, so page.HTM counts; HTML text in an automatic tab on notes.txt does not.
    const QString extension = pathExtension(*document.currentFileURL()).toLower();
    return extension == u"html" || extension == u"htm" || extension == u"xhtml";
}

bool ContentView::runsPageScripts(const QuorvaneDocumentState& document)
{
    switch (effectiveMode(document)) {
    case AppMode::markdown:
    case AppMode::mermaid:
        return true;
    case AppMode::html:
        return runsOwnPageScripts(document);
    default:
        return false;
    }
}

bool ContentView::shouldUseRenderedDocumentScrolling() const
{
    switch (effectiveMode()) {
    case AppMode::svg:
    case AppMode::markdown:
    case AppMode::mermaid:
    case AppMode::html:
        break;
    default:
        return false;
    }
    // With the source hidden the page scrolls whether or not it has focus; otherwise focus
    // decides, and no page means the editor scrolls.
    if (activeDocument().hideRaw())
        return true;
    const RenderedPreviewPort* page = renderedFindState->page();
    return page && page->isFocused();
}

QString ContentView::markdownPreviewHTML(
    QStringView text, PreviewBackground background, MermaidLibraryDelivery delivery)
{
    // The fence check reads the Markdown source, not the HTML made from it.
    return PreviewDocument::page(u"Markdown Preview"_s, PreviewImages::sealed(MarkdownRenderer::toHTML(text)),
        background, true,
        MarkdownRenderer::containsMermaidFence(text) ? PreviewMermaidMode::followPage
                                                     : PreviewMermaidMode::none,
        delivery);
}

} // namespace Quorvane
