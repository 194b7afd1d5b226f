#include "Quorvane/Core/Document/TabContent.h"

#include <utility>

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

void TabContent::enterHexView()
{
    tab_.binary = tab_.sourceTextRawBytes ? *tab_.sourceTextRawBytes : SharedBytes(utf8Bytes(tab_.editor));
    tab_.hexEntry = QuorvaneDocumentState::HexEntry { tab_.editor, tab_.sourceTextEncoding,
        tab_.sourceTextRawBytes, tab_.isDirty, tab_.unreadableByteCount };
    tab_.binarySelection = {};
    tab_.hexViewEnabled = true;
}

bool TabContent::leaveHexViewUnedited()
{
    std::optional<QuorvaneDocumentState::HexEntry> entry = std::exchange(tab_.hexEntry, std::nullopt);
    if (!entry)
        return false;
    tab_.hexViewEnabled = false;
    tab_.editor = std::move(entry->editor);
    tab_.sourceTextEncoding = entry->sourceTextEncoding;
    tab_.sourceTextRawBytes = std::move(entry->sourceTextRawBytes);
    tab_.isDirty = entry->isDirty;
    tab_.unreadableByteCount = entry->unreadableByteCount;
    return true;
}

void TabContent::leaveHexViewAsText(QString reading, qsizetype unreadable)
{
    tab_.hexViewEnabled = false;
    tab_.hexEntry = std::nullopt;
    tab_.editor = std::move(reading);
    tab_.sourceTextEncoding = DecodedTextEncoding::utf8;
    tab_.sourceTextRawBytes = tab_.binary;
    tab_.rawBytesAreContent = unreadable > 0;
    // Bytes that are all UTF-8 keep what an earlier reading lost: their U+FFFD came from it.
    if (unreadable > 0) {
        tab_.unreadableByteCount = unreadable;
        tab_.isDirty = differsFromOriginal(tab_);
    }
}

bool TabContent::editBytes(const std::function<bool(SharedBytes& bytes, IndexRange& selection)>& change)
{
    if (!change(tab_.binary, tab_.binarySelection))
        return false;
    tab_.hexEntry = std::nullopt;
    tab_.isDirty = true;
    return true;
}

void TabContent::takeTextAsUTF8()
{
    tab_.sourceTextEncoding = DecodedTextEncoding::utf8;
    tab_.sourceTextRawBytes = std::nullopt;
}

bool TabContent::differsFromOriginal(const QuorvaneDocumentState& tab)
{
    if (!tab.hexViewEnabled && tab.rawBytesAreContent && tab.sourceTextRawBytes) {
        if (const SharedBytes* original = tab.originalDocument.binaryValue())
            return *tab.sourceTextRawBytes != *original;
        return *tab.sourceTextRawBytes != utf8Bytes(*tab.originalDocument.textValue());
    }
    if (const QString* original = tab.originalDocument.textValue()) {
        if (!tab.hexViewEnabled)
            return tab.editor != *original;
        return tab.binary != tab.sourceTextRawBytes.value_or(utf8Bytes(*original));
    }
    const SharedBytes& bytes = *tab.originalDocument.binaryValue();
    return tab.hexViewEnabled ? tab.binary != bytes : utf8Bytes(tab.editor) != bytes;
}

} // namespace Quorvane
