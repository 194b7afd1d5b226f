#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

// Edits of the PDFs that the web engine makes, through libqpdf.
namespace Quorvane::PDFPages {

// Element identifier to its offset from the top of the page, in points.
using AnchorTargets = QHash<QString, double>;

// The identifier a link URL points at: its decoded fragment, else the text after its first "#",
// else after its first "%23" (any case), each percent-decoded when that works; none when empty.
std::optional<QString> linkTarget(const QUrl& url);

// Every URI link of the document whose target is an anchor becomes a destination on the first page
// at (0, page height - offset), clamped to the page; other links keep their URI. None when there
// are no anchors, or the bytes are no PDF with a page.
std::optional<QByteArray> rewriteInternalPDFLinks(const QByteArray& pdf, const AnchorTargets& anchorTargets);

// The number of pages; 0 when the bytes are no PDF.
int pageCount(const QByteArray& pdf);

// The first page cut top to bottom into pages `sliceHeight` points high, the last one reaching
// past the content; the document's title set to `title`. None when the bytes are no PDF with a page.
std::optional<QByteArray> sliceFirstPage(const QByteArray& pdf, double sliceHeight, const QString& title);

// The first page drawn `factor` times larger, its media box then `width` x `height` points from
// its top left corner (links moved along). None when the bytes are no PDF with a page.
std::optional<QByteArray> scaleFirstPage(const QByteArray& pdf, double factor, double width, double height);

} // namespace Quorvane::PDFPages
