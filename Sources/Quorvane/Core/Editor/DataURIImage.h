#pragma once

#include "Quorvane/Core/Document/AppMode.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Quorvane {

// An image taken from a base64 data URI.
struct DataURIImage {
    QString mimeType; // as written in the URI
    QByteArray data;

    // "png" for image/png; for a type outside the table the text after its last "/", else "img".
    QString fileExtension() const;

    // The first "data:image/…;base64,…" in `text`, in any letter case, its payload allowed to run
    // over line breaks; none when there is no such URI or its payload does not decode.
    static std::optional<DataURIImage> firstIn(const QString& text);
    // Whether `text` holds the start of such a URI, decodable or not.
    static bool containsDataURI(const QString& text);
};

namespace DataURI {

// The modes with image data URIs.
bool isDataURIMode(AppMode mode);
// By the desktop's type for the file name's extension when that is an image type, else by the
// extension's own table; "application/octet-stream" for anything else.
QString mimeType(const QString& fileName);
// "data:" + MIME type + ";base64," + the bytes in standard base64.
QString make(const QString& mimeType, const QByteArray& bytes);
// The text with its first src attribute replaced by src="`source`"; none when there is no text,
// no "<img" in it or no src attribute.
std::optional<QString> replacingHTMLImageSource(const std::optional<QString>& text, const QString& source);
// What goes into a tab of `mode` for the URI: a Markdown image, the bare URI, or an img tag (or
// the selected img tag with its source replaced); none in other modes.
std::optional<QString> insertionText(
    AppMode mode, const QString& uri, const QString& fileName, const std::optional<QString>& selectedText);

} // namespace DataURI

} // namespace Quorvane
