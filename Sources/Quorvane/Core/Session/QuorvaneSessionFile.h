#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/DecodedTextEncoding.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Quorvane {

// A text stored compactly: raw DEFLATE of its UTF-8 bytes when that is strictly shorter,
// otherwise the UTF-8 bytes themselves. Written as {"crc32": ..., "data": Base64, "encoding": ...}.
struct CompressedStringPayload {
    enum class Encoding {
        compressionZlib, // "compressionZlib"
        utf8Fallback, // "utf8Fallback"
    };

    Encoding encoding = Encoding::utf8Fallback;
    std::vector<std::uint8_t> data;
    // CRC-32 of the text's UTF-8 bytes; none in files written before texts carried one.
    std::optional<std::uint32_t> crc32;

    CompressedStringPayload() = default;
    explicit CompressedStringPayload(const QString& text);

    // Nothing when the data does not inflate, is not UTF-8 or fails its checksum.
    std::optional<QString> text() const;
    // Whether text() gives a text, without building it.
    bool isReadable() const;

    bool operator==(const CompressedStringPayload&) const = default;
};

// A tab's original content in the file: {"type": "text", "text": ...} or {"type": "binary", "data": Base64}.
// A tab with a file writes the type alone: the file holds the content, and a copy of a large
// file would make every save and every launch slow.
struct SessionDocumentPayload {
    enum class PayloadType { text, binary };

    std::variant<CompressedStringPayload, std::vector<std::uint8_t>> value;
    // Not stored: the content is read again from the tab's file (`value` is then empty).
    bool inFile = false;

    bool operator==(const SessionDocumentPayload&) const = default;
};

// One written tab.
struct QuorvaneSessionDocument {
    QUuid id;
    QuorvaneDocumentPersistence persistence = QuorvaneDocumentPersistence::restorable;
    AppMode mode = AppMode::plain;
    std::optional<QString> selectedTransformId;
    std::optional<QString> currentFilePath;
    DecodedTextEncoding sourceTextEncoding = DecodedTextEncoding::utf8;
    bool isDirty = false;
    bool hideRaw = false;
    PreviewTab previewTab = PreviewTab::tree;
    PreviewBackground svgPreviewBackground = PreviewBackground::system;
    bool svgPreviewFrame = false;
    SessionDocumentPayload originalDocument;
    // The current text or bytes, kept only for a tab without a file or with unsaved changes.
    std::optional<CompressedStringPayload> editorPayload;
    std::optional<std::vector<std::uint8_t>> binaryPayload;
    bool hexViewEnabled = false;
    bool isKorvidFile = false;
    std::optional<QString> korvidDetectedFormat;
    std::optional<QString> korvidSpecOverride;
    // Beyond the original keys, each optional, and ignored when unreadable so that an entry never
    // costs its unsaved content: the file as the unsaved content's tab last read or wrote it
    // ("diskVersion"), and the bytes its text shows as U+FFFD ("unreadableByteCount").
    std::optional<DiskVersion> diskVersion;
    qsizetype unreadableByteCount = 0;
    // The window that wrote the entry ("ownerID"): windows sharing the file each replace only their
    // own entries. None in files written before windows shared it.
    std::optional<QUuid> ownerID;
    // Not written: the entry's unsaved content did not read back whole, so it was left out and the
    // tab comes back as its file stands.
    bool unsavedContentLost = false;

    bool operator==(const QuorvaneSessionDocument&) const = default;
};

struct SessionFileReading;

// The root of "Session.json".
struct QuorvaneSessionFile {
    // The tab active when the file was written; it may name a tab that was not written.
    std::optional<QUuid> selectedDocumentID;
    std::vector<QuorvaneSessionDocument> documents;

    bool operator==(const QuorvaneSessionFile&) const = default;

    // Pretty-printed with sorted keys; UUIDs in upper case; absent optionals left out.
    std::string encodeJSON() const;
    // An entry with a missing required key, a value of the wrong type or an unknown raw value is
    // left out and the rest kept; unknown keys are ignored, as are nulls for optional keys.
    static SessionFileReading decodeJSON(std::string_view json);

    // The file text `current` with the entries whose owner `replaced` names swapped for these
    // documents, which come last; other entries are kept as they stand, whether readable or not,
    // and so is the selection when this file has none. `current` empty stands for no file. None
    // when `current` is not a session file at all. `count` is the number of entries written.
    std::optional<std::string> mergedJSON(std::string_view current,
        const std::function<bool(const std::optional<QUuid>&)>& replaced, std::size_t& count) const;
};

// A session file as read.
struct SessionFileReading {
    // None when the text is not a session file at all.
    std::optional<QuorvaneSessionFile> file;
    // Something could not be read: the whole file, an entry (left out of `file`) or the selection.
    bool damaged = false;
    // Damaged, and the file as it was is kept beside it (as "Session.json.bak").
    bool keptAside = false;
    // The file was damaged, and what was read is a complete copy an unfinished write left beside it.
    bool restoredFromCopy = false;
    // Tabs without a file whose unsaved content did not read back, left out of `file`.
    int lostUntitledTabs = 0;
};

} // namespace Quorvane
