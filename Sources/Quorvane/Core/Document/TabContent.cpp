#include "Quorvane/Core/Document/TabContent.h"

namespace Quorvane {

void TabContent::loadText(
    const QUrl& url, DecodedText decoded, SharedBytes bytesAsRead, std::optional<DiskVersion> version)
{
    tab_.editor = decoded.text;
    tab_.binary = {};
    tab_.hexViewEnabled = false;
    tab_.originalDocument = QuorvaneDocument::text(std::move(decoded.text));
    tab_.currentFileURL = url;
    tab_.diskVersion = std::move(version);
    tab_.sourceTextEncoding = decoded.encoding;
    tab_.sourceTextRawBytes = std::move(bytesAsRead);
    tab_.hexEntry = std::nullopt;
    tab_.rawBytesAreContent = false;
    tab_.unreadableByteCount = 0;
    tab_.isDirty = false;
    tab_.largeBinaryAccepted = false;
}

void TabContent::loadBytes(
    const QUrl& url, SharedBytes bytes, std::optional<DiskVersion> version, BytesAsRead asRead)
{
    tab_.diskVersion = std::move(version);
    tab_.originalDocument = QuorvaneDocument::binary(bytes);
    tab_.sourceTextRawBytes = asRead == BytesAsRead::kept ? std::optional(bytes) : std::nullopt;
    tab_.binary = std::move(bytes);
    tab_.binarySelection = {};
    tab_.editor.clear();
    tab_.hexViewEnabled = true;
    tab_.currentFileURL = url;
    tab_.sourceTextEncoding = DecodedTextEncoding::utf8;
    tab_.hexEntry = std::nullopt;
    tab_.rawBytesAreContent = false;
    tab_.unreadableByteCount = 0;
    tab_.isDirty = false;
}

void TabContent::loadFormat(const QUrl& url, SharedBytes bytes, std::optional<DiskVersion> version,
    const QString& detectedFormat, std::optional<QString> specOverride)
{
    loadBytes(url, std::move(bytes), std::move(version), BytesAsRead::kept);
    tab_.isKorvidFile = true;
    tab_.korvidDetectedFormat = detectedFormat;
    tab_.korvidSpecOverride = std::move(specOverride);
    tab_.largeBinaryAccepted = false;
    tab_.selectedNodePath = std::nullopt;
    tab_.hideRaw = false;
}

void TabContent::reloadFormatBytes(SharedBytes bytes, std::optional<DiskVersion> version)
{
    tab_.originalDocument = QuorvaneDocument::binary(bytes);
    tab_.sourceTextRawBytes = bytes;
    tab_.binary = std::move(bytes);
    tab_.diskVersion = std::move(version);
    tab_.isDirty = false;
}

void TabContent::fail()
{
    tab_.currentFileURL = std::nullopt;
}

} // namespace Quorvane
