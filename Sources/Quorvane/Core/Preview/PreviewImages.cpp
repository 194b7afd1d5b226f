#include "Quorvane/Core/Preview/PreviewImages.h"

namespace Quorvane::PreviewImages {

namespace {

// The renderer writes every image as exactly this, with both values escaped for an attribute.
constexpr QStringView sourceOpen = u"<img src=\"";
constexpr QStringView altOpen = u"\" alt=\"";
constexpr QStringView tagClose = u"\">";

} // namespace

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
    return out;
}

} // namespace Quorvane::PreviewImages
