#include "Quorvane/Core/Preview/PreviewImages.h"

#include <QByteArray>

#include <utility>
#include <vector>

namespace Quorvane::PreviewImages {

namespace {

// The renderer writes every image as exactly this, with both values escaped for an attribute.
constexpr QStringView sourceOpen = u"<img src=\"";
constexpr QStringView altOpen = u"\" alt=\"";
constexpr QStringView tagClose = u"\">";

constexpr QStringView paragraphOpen = u"<p>";
constexpr QStringView paragraphClose = u"</p>";
constexpr QStringView runOpen = u"<span class=\"markdown-run\">";
constexpr QStringView runClose = u"</span>";
constexpr QStringView deferredSourceOpen = u"<img data-quorvane-src=\"";

// A size the page may reserve before the image is in; a header beyond it is not believed.
constexpr quint32 largestSide = 100'000;

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    quint32 value = 0;
    for (qsizetype i = at; i < at + 4; ++i)
        value = (value << 8) | static_cast<quint8>(bytes[i]);
    return value;
}

quint32 littleEndian16(const QByteArray& bytes, qsizetype at)
{
    return static_cast<quint8>(bytes[at]) | (static_cast<quint32>(static_cast<quint8>(bytes[at + 1])) << 8);
}

bool isVoidElement(QStringView name)
{
    for (const QStringView element : { u"img", u"br", u"input", u"wbr", u"hr" }) {
        if (name.compare(element, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Where a paragraph's content [begin, end) may be cut into runs: its line feeds outside every
// element, each after at least `runElements` elements. None when it is not worth cutting, or when
// its tags do not balance.
std::vector<qsizetype> runCuts(QStringView body, qsizetype begin, qsizetype end)
{
    std::vector<qsizetype> cuts;
    int depth = 0;
    qsizetype elements = 0;
    for (qsizetype at = begin; at < end; ++at) {
        const QChar unit = body[at];
        if (unit == u'\n') {
            if (depth == 0 && elements >= runElements) {
                cuts.push_back(at);
                elements = 0;
            }
            continue;
        }
        if (unit != u'<')
            continue;
        const qsizetype close = body.indexOf(u'>', at);
        if (close < 0 || close >= end)
            return {};
        const QStringView tag = body.sliced(at + 1, close - at - 1);
        if (tag.startsWith(u'/')) {
            if (--depth < 0)
                return {};
        } else {
            qsizetype nameEnd = 0;
            while (nameEnd < tag.size() && tag[nameEnd].isLetterOrNumber())
                ++nameEnd;
            const QStringView name = tag.first(nameEnd);
            // A drawing's markup is the sanitizer's, not the renderer's: left whole.
            if (name.isEmpty() || name.compare(u"svg", Qt::CaseInsensitive) == 0)
                return {};
            ++elements;
            if (!tag.endsWith(u'/') && !isVoidElement(name))
                ++depth;
        }
        at = close;
    }
    if (depth != 0)
        return {};
    return cuts;
}

// Copies a run's content with its images' sources set aside for the page to set when the run
// comes near the view.
void appendDeferringImages(QString& out, QStringView content)
{
    qsizetype copied = 0;
    for (qsizetype at = content.indexOf(sourceOpen); at >= 0; at = content.indexOf(sourceOpen, copied)) {
        out += content.sliced(copied, at - copied);
        out += deferredSourceOpen;
        copied = at + sourceOpen.size();
    }
    out += content.sliced(copied);
}

} // namespace

std::optional<QSize> dataImageSize(QStringView address)
{
    static constexpr QStringView marker = u";base64,";
    const qsizetype mark = address.indexOf(marker, 0, Qt::CaseInsensitive);
    if (mark < 0)
        return std::nullopt;
    // 32 characters are the header's first 24 bytes: a PNG's size ends there.
    const QByteArray header
        = QByteArray::fromBase64(address.sliced(mark + marker.size())
                                     .first(std::min<qsizetype>(32, address.size() - mark - marker.size()))
                                     .toLatin1());
    quint32 width = 0;
    quint32 height = 0;
    if (header.size() >= 24 && header.startsWith("\x89PNG\r\n\x1a\n") && header.sliced(12, 4) == "IHDR") {
        width = bigEndian32(header, 16);
        height = bigEndian32(header, 20);
    } else if (header.size() >= 10 && (header.startsWith("GIF87a") || header.startsWith("GIF89a"))) {
        width = littleEndian16(header, 6);
        height = littleEndian16(header, 8);
    }
    if (width == 0 || height == 0 || width > largestSide || height > largestSide)
        return std::nullopt;
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

QString sealed(QStringView bodyHTML)
{
    QString out;
    out.reserve(bodyHTML.size() + bodyHTML.size() / 8);
    qsizetype copied = 0;
    qsizetype at = bodyHTML.indexOf(sourceOpen);
    while (at >= 0) {
        const qsizetype source = at + sourceOpen.size();
        const qsizetype sourceEnd = bodyHTML.indexOf(u'"', source);
        const qsizetype alt = sourceEnd < 0 ? -1 : sourceEnd + altOpen.size();
        const qsizetype altEnd = sourceEnd < 0 || !bodyHTML.sliced(sourceEnd).startsWith(altOpen)
            ? -1
            : bodyHTML.indexOf(u'"', alt);
        if (altEnd < 0 || !bodyHTML.sliced(altEnd).startsWith(tagClose)) {
            // Not the renderer's image (raw SVG's text, say): left as it is.
            at = bodyHTML.indexOf(sourceOpen, source);
            continue;
        }
        out += bodyHTML.sliced(copied, at - copied);
        const QStringView address = bodyHTML.sliced(source, sourceEnd - source);
        if (address.trimmed().startsWith(u"data:", Qt::CaseInsensitive)) {
            out += bodyHTML.sliced(at, altEnd - at);
            if (const std::optional<QSize> size = dataImageSize(address)) {
                out += u"\" width=\"";
                out += QString::number(size->width());
                out += u"\" height=\"";
                out += QString::number(size->height());
                out += u"\" class=\"markdown-image-sized";
            }
            out += u"\" loading=\"lazy\" decoding=\"async\">";
        } else {
            out += u"<span class=\"markdown-image-unshown\" title=\"";
            out += address;
            out += u"\">";
            out += bodyHTML.sliced(alt, altEnd - alt);
            out += u"</span>";
        }
        copied = altEnd + tagClose.size();
        at = bodyHTML.indexOf(sourceOpen, copied);
    }
    out += bodyHTML.sliced(copied);
    return inRuns(std::move(out));
}

QString inRuns(QString body)
{
    const QStringView bodyHTML = body;
    QString out;
    qsizetype copied = 0;
    for (qsizetype open = bodyHTML.indexOf(paragraphOpen); open >= 0;) {
        const qsizetype begin = open + paragraphOpen.size();
        const qsizetype end = bodyHTML.indexOf(paragraphClose, begin);
        if (end < 0)
            break;
        // Cheap for an ordinary paragraph: the walk is needed only where it could find a cut.
        const std::vector<qsizetype> cuts
            = end - begin > runElements * 4 ? runCuts(bodyHTML, begin, end) : std::vector<qsizetype> {};
        if (!cuts.empty()) {
            if (out.isEmpty())
                out.reserve(bodyHTML.size() + bodyHTML.size() / 64);
            out += bodyHTML.sliced(copied, begin - copied);
            out += runOpen;
            qsizetype from = begin;
            for (const qsizetype cut : cuts) {
                appendDeferringImages(out, bodyHTML.sliced(from, cut - from));
                out += runClose;
                out += runOpen;
                from = cut + 1;
            }
            appendDeferringImages(out, bodyHTML.sliced(from, end - from));
            out += runClose;
            copied = end;
        }
        open = bodyHTML.indexOf(paragraphOpen, end + paragraphClose.size());
    }
    if (copied == 0)
        return body;
    out += bodyHTML.sliced(copied);
    return out;
}

} // namespace Quorvane::PreviewImages
