/*
 * Reads images out of base64 data URIs in text, and builds such URIs and the text that puts them
 * into a document. One shared pattern serves both the decoding and the plain presence check. In
 * the other direction a file name gives the MIME type, type and bytes give the URI, and the tab's
 * mode decides how the URI is wrapped. A selected image is reused where possible: Markdown keeps
 * its alternative text, HTML keeps the tag around its source.
 */
#include "Quorvane/Core/Editor/DataURIImage.h"

#include "Quorvane/Core/Preview/MarkupEscaping.h"

#include <QMimeDatabase>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

const QRegularExpression& dataURIPattern()
{
    static const QRegularExpression pattern(u"data:(image/[A-Za-z0-9.+-]+);base64,([A-Za-z0-9+/=\r\n]+)"_s,
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The alternative text of the first image "![alt](target)" in `text`, as "!\[([^\]]*)\]\(([^)]*)\)"
// finds it. Every "![" before a "]" shares that "]", and so the try's outcome: one pass.
std::optional<QStringView> imageAlt(QStringView text)
{
    // For "![a] ![b](c)" the first "]" at 3 is not followed by "(", so the search resumes behind
    // it, finds "![" at 5 and "]" at 8, and returns "b". A missing "]" or ")" ends the search at
    // once, because no later start could find one either. The result is a view into `text` and
    // must not outlive it.
    for (qsizetype open = text.indexOf(u"!["); open >= 0;) {
        const qsizetype close = text.indexOf(u']', open + 2);
        if (close < 0)
            return std::nullopt;
        if (close + 1 < text.size() && text[close + 1] == u'(') {
            if (text.indexOf(u')', close + 2) < 0)
                return std::nullopt;
            return text.sliced(open + 2, close - open - 2);
        }
        open = text.indexOf(u"![", close + 1);
    }
    return std::nullopt;
}

} // namespace

QString DataURIImage::fileExtension() const
{
    const QString type = mimeType.toLower();
    if (type == u"image/jpeg" || type == u"image/jpg")
        return u"jpg"_s;
    if (type == u"image/svg+xml")
        return u"svg"_s;
    static const QStringList plain { u"png"_s, u"gif"_s, u"webp"_s, u"tiff"_s, u"bmp"_s, u"heic"_s,
        u"heif"_s };
    for (const QString& subtype : plain)
        if (type == u"image/"_s + subtype)
            return subtype;
    // "image/x-icon" gives "x-icon". An empty type has no parts at all, which is the case that
    // gives "img".
    const QStringList parts = type.split(u'/', Qt::SkipEmptyParts);
    return parts.isEmpty() ? u"img"_s : parts.back();
}

std::optional<DataURIImage> DataURIImage::firstIn(const QString& text)
{
    const QRegularExpressionMatch match = dataURIPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString payload = match.captured(2);
    // The pattern lets line breaks into the payload, so they must go before the length is checked:
    // "TWFu\r\nTWE=" counts as 8 characters and decodes to 5 bytes.
    payload.remove(QRegularExpression(u"\\s"_s));
    // Standard base64 comes in padded groups of four.
    if (payload.size() % 4 != 0)
        return std::nullopt;
    // By default Qt skips characters it cannot decode and returns whatever is left; the abort
    // option turns such input into a failure instead.
    const auto decoded
        = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return DataURIImage { match.captured(1), *decoded };
}

bool DataURIImage::containsDataURI(const QString& text)
{
    return dataURIPattern().match(text).hasMatch();
}

namespace DataURI {

bool isDataURIMode(AppMode mode)
{
    return mode == AppMode::html || mode == AppMode::markdown || mode == AppMode::mermaid;
}

QString mimeType(const QString& fileName)
{
    const QString extension = fileName.section(u'.', -1).toLower();
    // Without a dot, section() returns the whole name, so a file called just "png" would pass for
    // a PNG image. The dot check here and before the table prevents that.
    if (fileName.contains(u'.')) {
        // The lookup uses a made-up name with the lower-cased extension, so "photo.JPG" is looked
        // up as "x.jpg" and the rest of the name has no influence.
        const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(u"x."_s + extension);
        for (const QMimeType& type : types)
            if (type.name().startsWith(u"image/"_s) || type.inherits(u"image/x-generic"_s))
                return type.name();
    }
    static const std::pair<QStringView, QStringView> table[] = {
        { u"jpg", u"image/jpeg" },
        { u"jpeg", u"image/jpeg" },
        { u"png", u"image/png" },
        { u"gif", u"image/gif" },
        { u"webp", u"image/webp" },
        { u"svg", u"image/svg+xml" },
        { u"tif", u"image/tiff" },
        { u"tiff", u"image/tiff" },
        { u"bmp", u"image/bmp" },
        { u"heic", u"image/heic" },
        { u"heif", u"image/heif" },
    };
    if (fileName.contains(u'.'))
        for (const auto& [known, type] : table)
            if (extension == known)
                return type.toString();
    return u"application/octet-stream"_s;
}

QString make(const QString& mimeType, const QByteArray& bytes)
{
    return u"data:"_s + mimeType + u";base64,"_s + QString::fromLatin1(bytes.toBase64());
}

std::optional<QString> replacingHTMLImageSource(const std::optional<QString>& text, const QString& source)
{
    if (!text || !text->contains(u"<img"_s, Qt::CaseInsensitive))
        return std::nullopt;
    // The back reference makes the value end at the same kind of quote that opened it, so
    // src='a"b' is matched whole. An unquoted value does not match. The replacement always uses
    // double quotes and inserts `source` as it is, so `source` must not contain one.
    static const QRegularExpression sourceAttribute(
        uR"re(\bsrc\s*=\s*(["'])(.*?)\1)re"_s, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = sourceAttribute.match(*text);
    if (!match.hasMatch())
        return std::nullopt;
    QString changed = *text;
    changed.replace(match.capturedStart(), match.capturedLength(), u"src=\""_s + source + u'"');
    return changed;
}

std::optional<QString> insertionText(
    AppMode mode, const QString& uri, const QString& fileName, const std::optional<QString>& selectedText)
{
    switch (mode) {
    case AppMode::markdown: {
        QString alt;
        if (const std::optional<QStringView> kept = selectedText ? imageAlt(*selectedText) : std::nullopt) {
            alt = kept->toString();
        } else {
            alt = fileName;
            // Backslashes are doubled first; in the other order the one added before "]" would be
            // doubled too. "a]b.png" becomes "a\]b.png". Alternative text kept from the selection
            // is already Markdown source and is not escaped again.
            alt.replace(u"\\"_s, u"\\\\"_s);
            alt.replace(u"]"_s, u"\\]"_s);
        }
        return u"!["_s + alt + u"]("_s + uri + u')';
    }
    case AppMode::mermaid:
        return uri;
    case AppMode::html:
        if (std::optional<QString> replaced = replacingHTMLImageSource(selectedText, uri))
            return replaced;
        return u"<img alt=\""_s + escapedMarkup(fileName) + u"\" src=\""_s + uri + u"\">"_s;
    default:
        return std::nullopt;
    }
}

} // namespace DataURI

} // namespace Quorvane
