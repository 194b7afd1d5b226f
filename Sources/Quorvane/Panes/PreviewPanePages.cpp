// The preview pane's web pages: what each is made of, a long text's page made on a worker, and
// the pages kept for a return to their tab.
#include "Quorvane/Panes/PreviewPane.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Preview/MarkupEscaping.h"
#include "Quorvane/Core/Preview/MermaidRenderer.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Core/Preview/SVGRenderer.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"

#include "Platform/LargeBuffer.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// What the pane shows when a page could not be made (out of memory, for one).
QString failedPageHTML(const QString& reason)
{
    return PreviewDocument::page(u"Preview"_s,
        u"<p>The preview could not be made: "_s + escapedMarkup(reason) + u"</p>"_s,
        PreviewBackground::system, true, PreviewMermaidMode::none);
}

} // namespace

PreviewPane::PageInputs PreviewPane::pageInputs(BodyKind kind) const
{
    const QuorvaneDocumentState& tab = controller_.view().activeDocument();
    PageInputs inputs { kind, ContentView::previewText(tab), tab.svgPreviewBackground(),
        tab.svgPreviewFrame() };
    if (kind != BodyKind::svg)
        inputs.frame = false;
    if (kind == BodyKind::html)
        inputs.background = PreviewBackground::system;
    return inputs;
}

bool PreviewPane::isLargePage(const PageInputs& inputs)
{
    return inputs.text.size() >= (inputs.kind == BodyKind::markdown ? largeMarkdownText : largePageText);
}

QString PreviewPane::pageHTML(const PageInputs& inputs)
{
    switch (inputs.kind) {
    case BodyKind::svg:
        return SVGRenderer::previewHTML(inputs.text, inputs.background, inputs.frame);
    // The engine serves the diagram library to these pages: they stay small, and it reads it once.
    case BodyKind::markdown:
        return ContentView::markdownPreviewHTML(
            inputs.text, inputs.background, MermaidLibraryDelivery::served);
    case BodyKind::mermaid:
        return MermaidRenderer::previewHTML(
            inputs.text, inputs.background, false, MermaidLibraryDelivery::served);
    default:
        return inputs.text;
    }
}

void PreviewPane::updatePage(BodyKind kind)
{
    PageInputs inputs = pageInputs(kind);
    if (pageInputs_ == inputs)
        return;
    // The page lives on in the view alone; the pane keeps only what it was made of.
    if (isLargePage(inputs)) {
        const std::optional<QByteArray> page = builtPage(inputs);
        if (!page)
            return; // the page shown stays until the new one is made
        webHost_->updateFromUtf8(*page, controller_.view().renderedFindState);
    } else {
        webHost_->update(pageHTML(inputs), controller_.view().renderedFindState);
    }
    pageInputs_ = std::move(inputs);
    releaseBuildingMemory();
}

void PreviewPane::startPageBuild(PageInputs inputs)
{
    buildingPage_ = true;
    // The worker reads only what it is given: the tab's text, shared, which an edit copies first.
    auto build = std::make_shared<PageBuild>(PageBuild { std::move(inputs), {} });
    controller_.commandContext().runner().runReporting(
        [build] {
            build->page = pageHTML(build->inputs).toUtf8();
            build->page.squeeze(); // the conversion leaves room for three bytes a character
            // The page's UTF-16 text and the copies made on the way were freed at this heap's end.
            Platform::returnThreadHeapEnd();
        },
        this,
        [self = QPointer<PreviewPane>(this), build](const BackgroundRunner::Failure& failure) {
            // A page that could not be made says why, in the pane, instead.
            if (failure)
                build->page = failedPageHTML(*failure).toUtf8();
            if (self)
                self->pageBuilt(std::move(*build));
        });
}

std::optional<QByteArray> PreviewPane::builtPage(const PageInputs& inputs)
{
    if (builtPage_ && builtPage_->inputs == inputs) {
        QByteArray page = std::move(builtPage_->page);
        builtPage_.reset();
        return page;
    }
    builtPage_.reset();
    // One at a time: a page that arrives made of an older text makes way for the current one.
    if (!buildingPage_)
        startPageBuild(inputs);
    return std::nullopt;
}

void PreviewPane::pageBuilt(PageBuild build)
{
    buildingPage_ = false;
    if (!body_ || !isWebKind(kind_))
        return;
    // A page made of what the pane no longer shows (another tab, text, mode, background or frame)
    // is dropped; the one it shows now is made next.
    if (build.inputs == pageInputs(kind_))
        builtPage_ = std::move(build);
    if (webView_ && webHost_) {
        if (webTab_ == controller_.view().selectedDocumentID())
            updatePage(kind_);
    } else if (!webView_) {
        rebuildBody(kind_);
    }
}

bool PreviewPane::isWebKind(BodyKind kind)
{
    return kind == BodyKind::svg || kind == BodyKind::markdown || kind == BodyKind::mermaid
        || kind == BodyKind::html;
}

void PreviewPane::releaseBuildingMemory()
{
    // Making a long text's page takes a few copies of it on the way; the heap keeps their blocks.
    if (pageInputs_ && isLargePage(*pageInputs_))
        pageMemory_.trimSoon();
}

void PreviewPane::releaseBody()
{
    if (!body_)
        return;
    const ContentView& view = controller_.view();
    const auto open = std::any_of(view.documents().begin(), view.documents().end(),
        [this](const QuorvaneDocumentState& tab) { return tab.id() == webTab_; });
    // A tab shown in another kind has no use for its old page.
    const bool left
        = webTab_ != view.selectedDocumentID() || !isVisible() || !isPreviewCapable(view.effectiveMode());
    if (webView_ && webHost_ && body_ == webView_ && open && left) {
        bodyLayout_->removeWidget(body_);
        webHost_->setAside();
        setAside_.insert(setAside_.begin(),
            SetAsidePage { webTab_, webView_, webHost_, kind_, pageScripts_, std::move(pageInputs_) });
    } else {
        if (webHost_ && body_ == webView_)
            pageMemory_.pageDeleted();
        body_->hide();
        body_->deleteLater();
        pageMemory_.trimSoon();
    }
    body_ = nullptr;
}

void PreviewPane::dropSetAsidePages()
{
    const ContentView& view = controller_.view();
    std::size_t kept = 0;
    std::erase_if(setAside_, [&](const SetAsidePage& page) {
        const bool open = std::any_of(view.documents().begin(), view.documents().end(),
            [&](const QuorvaneDocumentState& tab) { return tab.id() == page.tab; });
        if (page.view && open && kept < keptPages) {
            ++kept;
            return false;
        }
        // Its page, in the engine too, goes with the view.
        if (page.view) {
            pageMemory_.pageDeleted();
            page.view->deleteLater();
            pageMemory_.trimSoon();
        }
        return true;
    });
}

} // namespace Quorvane
