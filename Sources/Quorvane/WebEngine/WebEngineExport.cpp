/*
 * Turns a page rendered offscreen into an HTML file, a PDF of a single long page, or printed
 * sheets. Both file exports share a base job that loads the page and then hands over to an
 * extraction or layout step. PDF export and printing use the same layout, which measures the
 * content, prepares links if asked and prints it as one page; printing then slices that page and
 * draws the slices. The work runs through asynchronous engine callbacks, so jobs carry a
 * generation number, and a callback from a replaced job is dropped.
 */
#include "Quorvane/WebEngine/WebEngineExport.h"

#include "Quorvane/WebEngine/OffscreenWebPage.h"
#include "Quorvane/WebEngine/PreviewWebView.h"

#include "Platform/FileSystem.h"

#include <QFileDevice>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quorvane {

using QuorvaneExportSupport::ExportError;
using QuorvaneExportSupport::RenderedHTMLImageMode;

namespace {

// The engine prints 1 CSS pixel as 0.75 point; the page is made at that size and drawn 4/3 larger.
constexpr double pointsPerPixel = 0.75;
// Rounds are numbered 0 to 5; after the last one the layout goes ahead with the largest size seen,
// even if the content still grows.
constexpr int maximumLayoutRounds = 6;
// Attempts are numbered 0 to 3, and the last is not repeated.
constexpr int maximumPDFAttempts = 4;
// Slices are drawn at most this fine: a wide page at a printer's 1200 dpi would take gigabytes.
constexpr int maximumRasterDPI = 300;

// Load, layout and PDF failures share this domain and code, so only the description tells them
// apart.
ExportError pageLoadFailure(const QString& description)
{
    return { QuorvaneExportSupport::errorDomain.toString(), 3, description };
}

// An empty result means success, so callers can pass it straight to finish as the job's outcome.
// Only FileError is turned into an ExportError; other exceptions pass through.
std::optional<ExportError> writeAtomically(const QUrl& destination, const QByteArray& bytes)
{
    try {
        Platform::writeFileAtomically(destination.toLocalFile().toStdString(),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
            Platform::MissingFolders::fail);
        return std::nullopt;
    } catch (const Platform::FileError& error) {
        return ExportError { u"QFileDevice"_s, QFileDevice::WriteError,
            QString::fromStdString(error.reason()) };
    }
}

// An absent map key gives an invalid variant, which takes the fallback just as text, NaN and
// infinity do.
double numberOr(const QVariant& value, double fallback)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

// Replaces the diagrams one by one with PNG images. The size comes from the layout, then the
// viewBox, then 800 by 600. A 400 by 300 diagram is drawn at 1200 by 900 first, while the img
// keeps 400 by 300, so the extra pixels only add sharpness. The bytes are converted in chunks
// because a function call takes a limited number of arguments. A diagram that fails is logged and
// stays an SVG, and the loop goes on.
const QString convertSVGsToPNGsScript = uR"(async function convertSVGsToPNGs() {
  var svgs = Array.prototype.slice.call(document.querySelectorAll('svg'));
  for (var index = 0; index < svgs.length; index++) {
    var svg = svgs[index];
    try {
      var rect = svg.getBoundingClientRect();
      var box = svg.hasAttribute('viewBox') && svg.viewBox && svg.viewBox.baseVal ? svg.viewBox.baseVal : null;
      var width = Math.ceil(rect.width) || (box && box.width) || 800;
      var height = Math.ceil(rect.height) || (box && box.height) || 600;
      width = Math.max(1, width);
      height = Math.max(1, height);
      var clone = svg.cloneNode(true);
      clone.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
      clone.setAttribute('width', String(width));
      clone.setAttribute('height', String(height));
      if (!clone.hasAttribute('viewBox') && box) {
        clone.setAttribute('viewBox', [box.x, box.y, box.width, box.height].join(' '));
      }
      var bytes = new TextEncoder().encode(new XMLSerializer().serializeToString(clone));
      var binary = '';
      for (var at = 0; at < bytes.length; at += 0x8000) {
        binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
      }
      var image = new Image();
      image.decoding = 'sync';
      await new Promise(function (resolve, reject) {
        image.onload = resolve;
        image.onerror = function () { reject(new Error('the SVG image did not load')); };
        image.src = 'data:image/svg+xml;base64,' + btoa(binary);
      });
      // A canvas beyond the engine's limits yields "data:,": try smaller before giving up.
      var url = null;
      var scales = [3, 2, 1];
      for (var s = 0; s < scales.length && !url; s++) {
        var canvas = document.createElement('canvas');
        canvas.width = Math.ceil(width * scales[s]);
        canvas.height = Math.ceil(height * scales[s]);
        var context = canvas.getContext('2d');
        if (!context) { continue; }
        context.fillStyle = '#ffffff';
        context.fillRect(0, 0, canvas.width, canvas.height);
        context.drawImage(image, 0, 0, canvas.width, canvas.height);
        var data = canvas.toDataURL('image/png');
        if (data && data.indexOf('data:image/png') === 0) { url = data; }
        canvas.width = 0;
        canvas.height = 0;
      }
      if (!url) { throw new Error('the diagram is too large for a canvas'); }
      var img = document.createElement('img');
      img.src = url;
      img.setAttribute('width', String(width));
      img.setAttribute('height', String(height));
      img.alt = svg.getAttribute('aria-label') || svg.getAttribute('role') || 'Rendered diagram';
      img.style.maxWidth = '100%';
      img.style.height = 'auto';
      svg.parentNode.replaceChild(img, svg);
    } catch (error) {
      console.warn('Quorvane could not rasterize SVG for compatibility export', error);
    }
  }
}
)"_s;

// The top-level return, like the await put before it, requires the text to run as the body of an
// async function. Scripts are removed only after they have rendered the page, so the saved file
// holds their result and does not run them again. outerHTML leaves out the doctype, hence the
// prefix.
const QString extractionTail
    = uR"(Array.prototype.forEach.call(document.querySelectorAll('script'), function (element) { element.remove(); });
Array.prototype.forEach.call(document.querySelectorAll('.quorvane-mermaid-error'), function (element) { element.remove(); });
return '<!DOCTYPE html>\n' + document.documentElement.outerHTML;
)"_s;

} // namespace

// ---- Pageless layout ----

PagelessLayout::PagelessLayout(OffscreenWebPage& page, double requestedWidth, std::optional<QString> linkBase,
    std::function<void(Result)> done)
    : QObject(&page)
    , page_(&page)
    , requestedWidth_(requestedWidth)
    , linkBase_(std::move(linkBase))
    , done_(std::move(done))
{
}

// Sizes are rounded up, so 1000.2 reads as 1001 and a page just over a limit does not appear to
// match it.
QString PagelessLayout::tooLargeDescription(double width, double height)
{
    return u"The rendered page measures %1 by %2 pixels; at most %3 by %4 can be laid out as one page."_s.arg(
        QString::number(std::ceil(width), 'f', 0), QString::number(std::ceil(height), 'f', 0),
        QString::number(maximumWidth, 'f', 0), QString::number(maximumHeight, 'f', 0));
}

// Overflow may be reported by the body or by the root element, so the largest of their sizes
// counts, with floors of 800 and 1000. The viewport size is returned too, to let measure see
// whether its resize has taken effect.
QString PagelessLayout::measurementScript()
{
    return uR"((function () {
  var body = document.body, root = document.documentElement;
  function number(value) { return typeof value === 'number' && isFinite(value) ? value : 0; }
  return {
    width: Math.max(number(body && body.scrollWidth), number(body && body.offsetWidth),
                    number(root && root.scrollWidth), number(root && root.offsetWidth), 800),
    height: Math.max(number(body && body.scrollHeight), number(body && body.offsetHeight),
                     number(root && root.scrollHeight), number(root && root.offsetHeight), 1000),
    viewportWidth: window.innerWidth,
    viewportHeight: window.innerHeight
  };
})();)"_s;
}

// Returns a map from element id to its distance from the top in CSS pixels; the first of several
// equal ids wins. Headings get empty anchors for the slugs a link might use: "API v1.2 Notes"
// gives "api-v1-2-notes" and "api-v12-notes", each skipped if the id exists. The anchors are
// inserted before positions are read, so they are in the map. Links such as "#intro" get the base
// address in front, which rewriteInternalPDFLinks is later given the anchors for.
QString PagelessLayout::linkPreparationScript(const QString& linkBase)
{
    return u"(function () {\n  const pdfURL = "_s
        + PreviewWebView::Coordinator::javaScriptStringLiteral(linkBase) + uR"(;
  function slugCandidates(text) {
    var lower = (text || '').toLowerCase();
    function slug(value) { return value.replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-+|-+$/g, ''); }
    var forms = [slug(lower), slug(lower.replace(/\./g, '')), slug(lower.replace(/[\p{P}]/gu, ''))];
    var out = [];
    forms.forEach(function (form) { if (form && out.indexOf(form) < 0) { out.push(form); } });
    return out;
  }
  Array.prototype.forEach.call(document.querySelectorAll('h1, h2, h3, h4, h5, h6'), function (heading) {
    slugCandidates(heading.textContent).forEach(function (slug) {
      if (document.getElementById(slug)) { return; }
      var anchor = document.createElement('a');
      anchor.id = slug;
      anchor.setAttribute('aria-hidden', 'true');
      anchor.setAttribute('style', 'position:relative;display:block;width:0;height:0;overflow:hidden;');
      heading.parentNode.insertBefore(anchor, heading);
    });
  });
  Array.prototype.forEach.call(document.querySelectorAll('a'), function (link) {
    var href = link.getAttribute('href');
    if (!href || href.charAt(0) !== '#') { return; }
    var id = href.slice(1);
    if (!id) { return; }
    link.setAttribute('href', pdfURL + '#' + id);
  });
  var targets = {};
  Array.prototype.forEach.call(document.querySelectorAll('[id]'), function (element) {
    var id = element.getAttribute('id');
    if (!id || Object.prototype.hasOwnProperty.call(targets, id)) { return; }
    var scroll = window.scrollY || (document.documentElement && document.documentElement.scrollTop) || 0;
    targets[id] = Math.max(0, element.getBoundingClientRect().top + scroll);
  });
  return targets;
})();)"_s;
}

// The layout is a QObject child of its page and is deleted with it, so whoever creates one with
// new does not delete it. Later steps therefore check their guarded pointers before going on.
void PagelessLayout::start()
{
    width_ = std::max(requestedWidth_, minimumWidth);
    height_ = minimumHeight;
    measure(0, 0);
}

// Goes round until the content fits the size it was laid out at. The round counts layouts, while
// waits counts the polls within a round for the resize to arrive.
void PagelessLayout::measure(int round, int waits)
{
    if (!page_)
        return;
    // Only the width follows the content: a view as tall as a long page is beyond the graphics
    // card's largest surface, and the height is measured from the content, not the view.
    page_->resize(QSize(static_cast<int>(std::ceil(width_)), static_cast<int>(minimumHeight)));
    QPointer<PagelessLayout> self(this);
    page_->evaluate(measurementScript(), [self, round, waits](const QVariant& result) {
        if (!self || !self->page_)
            return;
        // If the script returns no map, the job goes on with the smallest permitted size instead
        // of failing.
        if (result.typeId() != QMetaType::QVariantMap) {
            self->width_ = std::max(self->requestedWidth_, minimumWidth);
            self->height_ = minimumHeight;
            self->page_->resize(QSize(static_cast<int>(self->width_), static_cast<int>(minimumHeight)));
            self->prepareLinks();
            return;
        }
        const QVariantMap map = result.toMap();
        // The engine takes a resize on its own time: measure again once the page has the new size.
        const bool resized = numberOr(map.value(u"viewportWidth"_s), 0) == std::ceil(self->width_)
            && numberOr(map.value(u"viewportHeight"_s), 0) == minimumHeight;
        // Polls at most 40 times at 50 ms, about two seconds a round, then accepts whatever size
        // the page has.
        if (!resized && waits < 40) {
            QTimer::singleShot(50, self, [self, round, waits] {
                if (self)
                    self->measure(round, waits + 1);
            });
            return;
        }
        const double width = std::max(
            { numberOr(map.value(u"width"_s), minimumWidth), minimumWidth, self->requestedWidth_ });
        const double height = std::max(numberOr(map.value(u"height"_s), minimumHeight), minimumHeight);
        // Before the view takes that width.
        if (width > maximumWidth || height > maximumHeight) {
            self->finish({ std::nullopt, tooLargeDescription(width, height), width, height, {} });
            return;
        }
        // Sizes only ever grow, which keeps the rounds from swinging back and forth. Laid out at
        // 1200, content that measures 1500 is not settled; the next round lays it out at 1500 and
        // is settled if neither side exceeds the stored size. As height_ starts at the minimum, a
        // taller page needs at least a second round.
        const bool settled = width <= self->width_ && height <= self->height_;
        self->width_ = std::max(width, self->width_);
        self->height_ = std::max(height, self->height_);
        if (settled || round + 1 >= maximumLayoutRounds) {
            self->prepareLinks();
            return;
        }
        // Content sized by the width (images, diagrams) grows with it: measure the new layout.
        QTimer::singleShot(0, self, [self, round] {
            if (self)
                self->measure(round + 1, 0);
        });
    });
}

void PagelessLayout::prepareLinks()
{
    if (!page_)
        return;
    // Without a link base, as when printing, the page is left unchanged and the result has no
    // anchors.
    if (!linkBase_) {
        makePDF(0);
        return;
    }
    QPointer<PagelessLayout> self(this);
    page_->evaluate(linkPreparationScript(*linkBase_), [self](const QVariant& result) {
        if (!self)
            return;
        if (result.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = result.toMap();
            for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
                const int type = entry.value().typeId();
                // Whole-number positions can arrive as integers, so all these types are accepted.
                // Entries of another type are skipped, and the PDF is made even if no map came
                // back.
                if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong
                    || type == QMetaType::Float)
                    self->anchors_.insert(entry.key(), entry.value().toDouble());
            }
        }
        self->makePDF(0);
    });
}

void PagelessLayout::makePDF(int attempt)
{
    if (!page_)
        return;
    // A layout 1200 pixels wide becomes a page 900 points wide, and the zero margins below leave
    // all of it to the content.
    const QPageSize size(QSizeF(width_ * pointsPerPixel, height_ * pointsPerPixel), QPageSize::Point,
        u"Quorvane Pageless"_s, QPageSize::ExactMatch);
    const QPageLayout layout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    QPointer<PagelessLayout> self(this);
    page_->page().printToPdf(
        [self, attempt](const QByteArray& pdf) {
            if (!self)
                return;
            if (pdf.isEmpty()) {
                self->finish(
                    { std::nullopt, u"The PDF could not be made."_s, self->width_, self->height_, {} });
                return;
            }
            // The printed layout may run longer than the measured one: grow until it fits one page.
            if (const int pages = PDFPages::pageCount(pdf); pages > 1 && attempt + 1 < maximumPDFAttempts) {
                // The first two retries add 5 percent and 40 pixels, so 2000 becomes 2140; this
                // keeps the blank space at the end small. The last retry multiplies the height by
                // the page count, so two pages double it. The maximum height caps either step.
                self->height_ = std::min(maximumHeight,
                    attempt + 2 < maximumPDFAttempts ? std::ceil(self->height_ * 1.05 + 40)
                                                     : std::ceil(self->height_ * pages));
                QTimer::singleShot(0, self, [self, attempt] {
                    if (self)
                        self->makePDF(attempt + 1);
                });
                return;
            }
            // Enlarges by 4/3, so that one point in the result equals one CSS pixel and the
            // anchors' pixel positions fit: 900 points become 1200 again. If scaling fails, the
            // PDF is passed on as printed.
            std::optional<QByteArray> scaled
                = PDFPages::scaleFirstPage(pdf, 1 / pointsPerPixel, self->width_, self->height_);
            self->finish({ scaled ? std::move(scaled) : std::optional<QByteArray>(pdf), QString(),
                self->width_, self->height_, self->anchors_ });
        },
        layout, QPageRanges());
}

void PagelessLayout::finish(Result result)
{
    if (done_) {
        // The callback is moved out and cleared before it runs, so it is called at most once, even
        // if it leads back here.
        auto done = std::move(done_);
        done_ = nullptr;
        done(std::move(result));
    }
}

// ---- Export jobs ----

OffscreenExportController::OffscreenExportController(QObject* parent)
    : QObject(parent)
{
}

OffscreenExportController::~OffscreenExportController() = default;

void OffscreenExportController::start(const QString& page, PageScripts scripts, QSize size,
    const QUrl& destination, QuorvaneExportSupport::ExportCompletion completion,
    std::function<void(int)> ready)
{
    // A new job replaces a running one: its page goes and its completion is dropped without a
    // call. The increased generation makes late callbacks of the old job harmless to the new one.
    clear();
    const int generation = ++generation_;
    destination_ = destination;
    completion_ = std::move(completion);
    page_ = std::make_unique<OffscreenWebPage>(size, scripts);
    // The signals are connected before load() is called, so an early result cannot be missed.
    connect(page_.get(), &OffscreenWebPage::ready, this,
        [generation, ready = std::move(ready)] { ready(generation); });
    connect(page_.get(), &OffscreenWebPage::failed, this,
        [this, generation](const QString& description) { finish(generation, pageLoadFailure(description)); });
    page_->load(page);
}

void OffscreenExportController::finish(int generation, const std::optional<ExportError>& error)
{
    if (generation != generation_)
        return;
    // The completion must be taken out before clear() empties it. It runs last, when the old page
    // has been released, so it can start another job on this controller.
    QuorvaneExportSupport::ExportCompletion completion = std::move(completion_);
    clear();
    if (completion)
        completion(error);
}

void OffscreenExportController::clear()
{
    completion_ = nullptr;
    destination_ = std::nullopt;
    // The job may end inside one of its page's own callbacks.
    if (page_)
        page_.release()->deleteLater();
}

// ---- Rendered HTML ----

QString RenderedHTMLExportController::extractionScript(RenderedHTMLImageMode imageMode)
{
    // The conversion function is always defined but called only for pngDataURI; in other modes the
    // diagrams stay SVG.
    QString script = convertSVGsToPNGsScript;
    if (imageMode == RenderedHTMLImageMode::pngDataURI)
        script += u"await convertSVGsToPNGs();\n"_s;
    return script + extractionTail;
}

void RenderedHTMLExportController::exportHTML(const QString& page, PageScripts scripts,
    const QUrl& destination, RenderedHTMLImageMode imageMode,
    QuorvaneExportSupport::ExportCompletion completion)
{
    // Must be stored before the job starts, as extract reads it once the page is ready.
    imageMode_ = imageMode;
    start(page, scripts, QSize(1000, 1200), destination, std::move(completion),
        [this](int generation) { extract(generation); });
}

void RenderedHTMLExportController::extract(int generation)
{
    if (!isCurrent(generation))
        return;
    QPointer<RenderedHTMLExportController> self(this);
    page_->runAsync(extractionScript(imageMode_),
        [self, generation](const QVariant& value, const std::optional<QString>& error) {
            if (!self || !self->isCurrent(generation))
                return;
            // An error reported by the script keeps its own description; a result that is not
            // text, or a job without a destination, ends as unavailable HTML.
            if (error) {
                self->finish(generation, pageLoadFailure(*error));
                return;
            }
            if (value.typeId() != QMetaType::QString || !self->destination_) {
                self->finish(generation, QuorvaneExportSupport::renderedHTMLUnavailable());
                return;
            }
            self->finish(generation, writeAtomically(*self->destination_, value.toString().toUtf8()));
        });
}

// ---- Pageless PDF ----

void PagelessPDFExportController::exportPDF(const QString& page, PageScripts scripts, const QUrl& destination,
    double requestedWidth, QuorvaneExportSupport::ExportCompletion completion)
{
    // The finite check has to come before the clamp, which would let NaN through. NaN and infinity
    // become 1200, 100 becomes 600 and 9000 becomes 4000.
    requestedWidth_ = std::clamp(std::isfinite(requestedWidth) ? requestedWidth : 1200.0, 600.0, 4000.0);
    start(page, scripts, QSize(static_cast<int>(requestedWidth_), 1200), destination, std::move(completion),
        [this](int generation) { render(generation); });
}

void PagelessPDFExportController::render(int generation)
{
    if (!isCurrent(generation))
        return;
    // The destination's own address serves as the link base, so links within the page point into
    // the very file that is about to be written.
    const QString linkBase = (destination_ ? *destination_ : QUrl::fromLocalFile(u"Quorvane.pdf"_s))
                                 .toString(QUrl::FullyEncoded);
    QPointer<PagelessPDFExportController> self(this);
    // The page owns the layout through its QObject parent, so releasing the page also ends a
    // layout still under way.
    auto* layout = new PagelessLayout(
        *page_, requestedWidth_, linkBase, [self, generation](PagelessLayout::Result result) {
            if (!self || !self->isCurrent(generation))
                return;
            if (!result.pdf) {
                self->finish(generation, pageLoadFailure(result.error));
                return;
            }
            if (!self->destination_) {
                self->finish(generation, QuorvaneExportSupport::pdfDestinationUnavailable());
                return;
            }
            // If the links cannot be rewritten, the PDF is still saved with the links as the
            // engine wrote them.
            const std::optional<QByteArray> linked
                = PDFPages::rewriteInternalPDFLinks(*result.pdf, result.anchors);
            self->finish(generation, writeAtomically(*self->destination_, linked ? *linked : *result.pdf));
        });
    layout->start();
}

// ---- Printing ----

PrintController::PrintController(PrintDialogRunner& dialog, QObject* parent)
    : QObject(parent)
    , dialog_(dialog)
{
}

PrintController::~PrintController() = default;

void PrintController::printHTML(const QString& page, PageScripts scripts, const QString& title,
    QuorvaneExportSupport::ExportCompletion completion)
{
    // A page left from an earlier job, whether still rendering or waiting for its delayed cleanup,
    // is released here. The new generation then shuts out that job's timers and callbacks.
    if (page_)
        page_.release()->deleteLater();
    const int generation = ++generation_;
    title_ = title;
    completion_ = std::move(completion);
    page_ = std::make_unique<OffscreenWebPage>(QSize(800, 1000), scripts);
    connect(page_.get(), &OffscreenWebPage::failed, this,
        [this, generation](const QString& description) { fail(generation, description); });
    connect(page_.get(), &OffscreenWebPage::ready, this, [this, generation] {
        if (generation != generation_ || !page_)
            return;
        QPointer<PrintController> self(this);
        // Paper has no use for links, so no link base is given and the page is laid out from the
        // minimum width.
        auto* layout = new PagelessLayout(*page_, PagelessLayout::minimumWidth, std::nullopt,
            [self, generation](PagelessLayout::Result result) {
                if (!self || generation != self->generation_)
                    return;
                if (!result.pdf) {
                    self->fail(generation, result.error);
                    return;
                }
                // The layout gives one long page; it is cut into slices of sliceHeight, each of
                // which printPDF puts on its own sheet.
                const std::optional<QByteArray> document
                    = PDFPages::sliceFirstPage(*result.pdf, sliceHeight, self->title_);
                if (!document) {
                    self->fail(generation, u"The printed pages could not be made."_s);
                    return;
                }
                // Out of the engine's callback before the modal dialog.
                QTimer::singleShot(0, self, [self, generation, document] {
                    if (self)
                        self->runPrintOperation(generation, *document);
                });
            });
        layout->start();
    });
    page_->load(page);
}

void PrintController::runPrintOperation(int generation, const QByteArray& document)
{
    if (generation != generation_)
        return;
    // What the page does from now on is no failure of the job.
    if (page_)
        disconnect(page_.get(), &OffscreenWebPage::failed, this, nullptr);
    // Taken out before the dialog opens: a modal dialog runs its own event loop, in which another
    // job could store a new completion. This one then still belongs to the job that is ending.
    QuorvaneExportSupport::ExportCompletion completion = std::move(completion_);
    completion_ = nullptr;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(title_);
        // Set before the dialog runs, so the dialog starts from these margins and the user's
        // choices there come after them.
        printer.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Point);
        // Cancelling only skips the drawing; the job still finishes without an error.
        if (dialog_.run(printer))
            printPDF(document, printer);
    }
    QPointer<PrintController> self(this);
    // The page outlives the job by cleanupDelay. If another job starts in the meantime, the
    // generation check leaves that job's page alone.
    QTimer::singleShot(cleanupDelay, this, [self, generation] {
        if (self)
            self->clearRenderedPrintState(generation);
    });
    emit jobFinished();
    // The completion is a local variable and no member is touched after the signal, so this call
    // does not depend on what the signal's receivers did to the controller.
    if (completion)
        completion(std::nullopt);
}

// Releases the page and empties completion_ before anyone is told, so a receiver can start the
// next print job at once. The order of signal and completion matches runPrintOperation.
void PrintController::fail(int generation, const QString& description)
{
    if (generation != generation_)
        return;
    clearRenderedPrintState(generation);
    QuorvaneExportSupport::ExportCompletion completion = std::move(completion_);
    completion_ = nullptr;
    emit jobFinished();
    if (completion)
        completion(pageLoadFailure(description));
}

void PrintController::clearRenderedPrintState(int generation)
{
    // A later job owns what the controller holds now.
    if (generation != generation_)
        return;
    if (page_)
        page_.release()->deleteLater();
}

void PrintController::printPDF(const QByteArray& pdf, QPrinter& printer)
{
    // The PDF is loaded by file name, so it needs a real file, flushed before it is read. The file
    // is declared before the document and therefore outlives it; the temporary file is removed
    // when it goes out of scope.
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return;
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() < 1)
        return;
    int first = 0;
    int last = document.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // The dialog counts pages from 1, the document from 0: pages 2 to 4 become indices 1 to 3.
        // Without an end page the range runs to the last page, and both ends are kept inside the
        // document with last not before first.
        first = std::clamp(printer.fromPage() - 1, 0, last);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() - 1 : last, first, last);
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    // A point is 1/72 inch, so at 600 dpi each one covers about 8.33 device pixels.
    const double deviceScale = printer.resolution() / 72.0;
    for (int index = first; index <= last; ++index) {
        // begin() has already opened the first sheet, so a new one is needed only from the second
        // page on.
        if (index > first)
            printer.newPage();
        const QSizeF points = document.pagePointSize(index);
        if (points.isEmpty())
            continue;
        const double width = points.width() * deviceScale;
        const double height = points.height() * deviceScale;
        // Pages are shrunk to fit but never enlarged, and turned only if that allows a larger
        // scale. An 800 by 500 page on a 500 by 800 area fits upright at 0.625 but turned at 1.0,
        // so it is rotated.
        const double upright = std::min({ 1.0, area.width() / width, area.height() / height });
        const double turned = std::min({ 1.0, area.width() / height, area.height() / width });
        const bool rotate = turned > upright;
        const double scale = rotate ? turned : upright;
        const QSizeF target(width * scale, height * scale);
        // At 1200 dpi the image gets a quarter of the target's pixels in each direction and is
        // stretched when drawn; at 300 dpi or less it matches the target. The lower bound of 1
        // keeps a very thin slice from giving an empty image.
        const double rasterScale = std::min(1.0, double(maximumRasterDPI) / printer.resolution());
        const QImage image = document.render(index,
            QSize(std::max(1, qRound(target.width() * rasterScale)),
                std::max(1, qRound(target.height() * rasterScale))));
        painter.save();
        if (rotate) {
            // Rotating by 90 degrees swings the page to the left of the origin, so it is first
            // moved right by its height. save and restore keep this from carrying over to the next
            // sheet.
            painter.translate(target.height(), 0);
            painter.rotate(90);
        }
        painter.drawImage(QRectF(QPointF(0, 0), target), image);
        painter.restore();
    }
    painter.end();
}

// ---- The library's exporter ----

WebEnginePageExporter::WebEnginePageExporter(PrintDialogRunner& dialog)
    : printer_(dialog)
{
}

WebEnginePageExporter::~WebEnginePageExporter() = default;

// HTML, PDF and printing each have their own controller with its own page and generation. Jobs of
// different kinds can therefore overlap, while a second one of the same kind replaces the first.
void WebEnginePageExporter::exportHTML(const QString& page, PageScripts scripts, const QUrl& destination,
    RenderedHTMLImageMode imageMode, QuorvaneExportSupport::ExportCompletion completion)
{
    html_.exportHTML(page, scripts, destination, imageMode, std::move(completion));
}

void WebEnginePageExporter::exportPDF(const QString& page, PageScripts scripts, const QUrl& destination,
    double requestedWidth, QuorvaneExportSupport::ExportCompletion completion)
{
    pdf_.exportPDF(page, scripts, destination, requestedWidth, std::move(completion));
}

void WebEnginePageExporter::printHTML(const QString& page, PageScripts scripts, const QString& title,
    QuorvaneExportSupport::ExportCompletion completion)
{
    printer_.printHTML(page, scripts, title, std::move(completion));
}

} // namespace Quorvane
