/*
 * Edits PDF bytes in memory with qpdf: it turns links that point into the document into page
 * destinations, scales or slices the first page, and counts pages. Each function that takes bytes
 * parses its own document, changes the object tree and, except for the count, serialises it into a
 * new array, so nothing is shared between calls. qpdf reads the input in place, so the bytes must
 * outlive the parsed document. It reports failure by throwing; the exported functions turn that
 * into no value, or into 0 for the count.
 */
#include "Quorvane/Core/Preview/PDFPages.h"

// Only the smart-pointer forms of the qpdf interface.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace Quorvane::PDFPages {

namespace {

// Decodes to bytes first and reads those as UTF-8 afterwards, so a character spread over several
// escapes comes out whole: "%C3%A9" gives one "é". Bytes that are not UTF-8, such as "%FF", give
// none.
std::optional<QString> percentDecoded(const QString& text)
{
    const QByteArray decoded = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString result = utf8.decode(decoded);
    // The decoding runs when its result becomes the QString above, so the error flag means
    // something only from here on.
    if (utf8.hasError())
        return std::nullopt;
    return result;
}

// Throws when the bytes cannot be parsed, so call it inside a try block. The name passed below
// only labels qpdf's messages.
std::unique_ptr<QPDF> open(const QByteArray& bytes)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile("engine.pdf", bytes.constData(), static_cast<size_t>(bytes.size()));
    return pdf;
}

// The memory output must be chosen before the write, and the buffer exists only after it. The
// bytes are copied out because the buffer goes away with its shared pointer.
QByteArray written(QPDF& pdf)
{
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(
        reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

} // namespace

std::optional<QString> linkTarget(const QUrl& url)
{
    // A fragment that is empty or does not decode falls through to the search in the whole address
    // below.
    if (url.hasFragment()) {
        if (const std::optional<QString> fragment = percentDecoded(url.fragment(QUrl::FullyEncoded));
            fragment && !fragment->isEmpty())
            return fragment;
    }
    const QString absolute = url.toString(QUrl::FullyEncoded);
    QString rest;
    // A real "#" goes before an escaped one. For "page%23intro" there is no fragment, and skipping
    // the three characters of "%23" gives "intro".
    if (const qsizetype hash = absolute.indexOf(u'#'); hash >= 0)
        rest = absolute.mid(hash + 1);
    else if (const qsizetype escaped = absolute.indexOf(u"%23"_s, 0, Qt::CaseInsensitive); escaped >= 0)
        rest = absolute.mid(escaped + 3);
    else
        return std::nullopt;
    QString identifier = percentDecoded(rest).value_or(rest);
    if (identifier.isEmpty())
        return std::nullopt;
    return identifier;
}

std::optional<QByteArray> rewriteInternalPDFLinks(const QByteArray& bytes, const AnchorTargets& anchorTargets)
{
    if (anchorTargets.isEmpty())
        return std::nullopt;
    try {
        const std::unique_ptr<QPDF> pdf = open(bytes);
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        if (pages.empty())
            return std::nullopt;
        // Anchor offsets are measured on the first page, so the destinations name that page,
        // whichever page the link itself is on.
        QPDFObjectHandle firstPage = pages.front().getObjectHandle();
        const QPDFObjectHandle::Rectangle box = pages.front().getMediaBox().getArrayAsRectangle();
        const double pageHeight = box.ury - box.lly;
        for (QPDFPageObjectHelper& page : pages) {
            for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations("/Link")) {
                QPDFObjectHandle dictionary = annotation.getObjectHandle();
                QPDFObjectHandle action = dictionary.getKey("/A");
                // A missing key reads as a null object, so links without a URI action fail these
                // tests and stay as they are.
                if (!action.isDictionary() || !action.getKey("/URI").isString())
                    continue;
                const QUrl url(
                    QString::fromStdString(action.getKey("/URI").getUTF8Value()), QUrl::TolerantMode);
                const std::optional<QString> identifier = linkTarget(url);
                if (!identifier || !anchorTargets.contains(*identifier))
                    continue;
                // PDF heights grow upwards while offsets grow downwards. On a page from 0 to 800,
                // offset 100 gives 700, and offset 900 is clamped to 0, the bottom edge.
                const double y
                    = box.lly + std::clamp(pageHeight - anchorTargets.value(*identifier), 0.0, pageHeight);
                // A link annotation may not hold both an action and a destination, so the action
                // goes first. The null at the end of the destination keeps the reader's zoom.
                dictionary.removeKey("/A");
                dictionary.replaceKey("/Dest",
                    QPDFObjectHandle::newArray(
                        { firstPage, QPDFObjectHandle::newName("/XYZ"), QPDFObjectHandle::newReal(0.0, 2),
                            QPDFObjectHandle::newReal(y, 2), QPDFObjectHandle::newNull() }));
            }
        }
        // The document is written out even when no link matched, so a result does not mean that
        // something changed.
        QByteArray result = written(*pdf);
        if (result.isEmpty())
            return std::nullopt;
        return result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int pageCount(const QByteArray& bytes)
{
    try {
        const std::unique_ptr<QPDF> pdf = open(bytes);
        return static_cast<int>(QPDFPageDocumentHelper(*pdf).getAllPages().size());
    } catch (const std::exception&) {
        return 0;
    }
}

std::optional<QByteArray> scaleFirstPage(const QByteArray& bytes, double factor, double width, double height)
{
    try {
        const std::unique_ptr<QPDF> pdf = open(bytes);
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        if (pages.empty())
            return std::nullopt;
        QPDFPageObjectHelper& page = pages.front();
        const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        // The page's top left corner goes to (0, height): the content below the new bottom is cut off.
        const double shiftY = height - (box.ury - box.lly) * factor;
        // These map old page coordinates to new ones. With a box from 0 to 800, factor 2 and
        // height 1000, shiftY is -600: the old top 800 lands on 1000, and old height 300 on 0.
        const auto x = [&](double value) { return (value - box.llx) * factor; };
        const auto y = [&](double value) { return (value - box.lly) * factor + shiftY; };
        // The offsets are where the old origin lands, so the content and the link rectangles below
        // move alike. Fixed notation is needed because PDF numbers have no exponent form.
        const QString matrix
            = u"q %1 0 0 %1 %2 %3 cm\n"_s.arg(factor, 0, 'f', 6).arg(x(0), 0, 'f', 6).arg(y(0), 0, 'f', 6);
        // The page may have several content streams, so one stream is put before them all and one
        // after, to bracket them with a saved graphics state. The line break before "Q" keeps it
        // apart from the last token of the content.
        page.addPageContents(QPDFObjectHandle::newStream(pdf.get(), matrix.toStdString()), true);
        page.addPageContents(QPDFObjectHandle::newStream(pdf.get(), "\nQ\n"), false);
        QPDFObjectHandle dictionary = page.getObjectHandle();
        // These boxes hold old coordinates and would crop the scaled page in the wrong place.
        for (const char* key : { "/CropBox", "/TrimBox", "/BleedBox", "/ArtBox" })
            dictionary.removeKey(key);
        dictionary.replaceKey("/MediaBox",
            QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, width, height)));
        for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations()) {
            QPDFObjectHandle annotationDictionary = annotation.getObjectHandle();
            const QPDFObjectHandle::Rectangle rect = annotation.getRect();
            annotationDictionary.replaceKey("/Rect",
                QPDFObjectHandle::newFromRectangle(
                    QPDFObjectHandle::Rectangle(x(rect.llx), y(rect.lly), x(rect.urx), y(rect.ury))));
            // These points are in old coordinates too; without them the link area is its
            // rectangle.
            annotationDictionary.removeKey("/QuadPoints");
        }
        return written(*pdf);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> sliceFirstPage(const QByteArray& bytes, double sliceHeight, const QString& title)
{
    // Written as a negation so that NaN is refused along with zero and negative heights.
    if (!(sliceHeight > 0))
        return std::nullopt;
    try {
        const std::unique_ptr<QPDF> pdf = open(bytes);
        QPDFPageDocumentHelper document(*pdf);
        std::vector<QPDFPageObjectHelper> pages = document.getAllPages();
        if (pages.empty())
            return std::nullopt;
        QPDFPageObjectHelper first = pages.front();
        for (std::size_t index = 1; index < pages.size(); ++index)
            document.removePage(pages[index]);
        const QPDFObjectHandle::Rectangle box = first.getMediaBox().getArrayAsRectangle();
        const double height = box.ury - box.lly;
        // A height of 2000 cut at 800 gives 2.5, so 3 slices. The small subtraction keeps a
        // rounding error just above a whole number from adding an empty slice, and a page without
        // height still gives one.
        const auto count
            = std::max<long long>(1, static_cast<long long>(std::ceil(height / sliceHeight - 1e-9)));
        // Every slice shows the same content stream through its own window; links do not survive
        // the cut, and a printed page needs none.
        QPDFObjectHandle original = first.getObjectHandle();
        for (const char* key : { "/CropBox", "/TrimBox", "/BleedBox", "/ArtBox", "/Annots" })
            original.removeKey(key);
        std::vector<QPDFObjectHandle> slices;
        for (long long index = 0; index < count; ++index) {
            // The first slice is the page already in the document. The others are shallow copies
            // that refer to the same content and resources but have a media box of their own.
            QPDFObjectHandle slice = index == 0 ? original : pdf->makeIndirectObject(original.shallowCopy());
            // With a box from 0 to 2000 and slices of 800, the windows are 1200 to 2000, 400 to
            // 1200 and -400 to 400.
            const double top = box.ury - static_cast<double>(index) * sliceHeight;
            slice.replaceKey("/MediaBox",
                QPDFObjectHandle::newFromRectangle(
                    QPDFObjectHandle::Rectangle(box.llx, top - sliceHeight, box.urx, top)));
            if (index > 0)
                document.addPage(QPDFPageObjectHelper(slice), false);
        }
        // A document may come without an information dictionary. A new one is made an indirect
        // object, as the trailer has to refer to it.
        QPDFObjectHandle trailer = pdf->getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!info.isDictionary()) {
            info = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title.toStdString()));
        return written(*pdf);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace Quorvane::PDFPages
