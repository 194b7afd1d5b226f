#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/DecodedTextEncoding.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Quorvane {

// A text stored compactly: raw DEFLATE of its UTF-8 bytes when that is strictly shorter,
// otherwise the UTF-8 bytes themselves. Written as {"data": Base64, "encoding": ...}.
struct CompressedStringPayload {
    enum class Encoding {
        compressionZlib, // "compressionZlib"
        utf8Fallback,    // "utf8Fallback"
    };

    Encoding encoding = Encoding::utf8Fallback;
    std::vector<std::uint8_t> data;

    CompressedStringPayload() = default;
    explicit CompressedStringPayload(const QString& text);

    // Nothing when the data does not inflate or is not UTF-8.
    std::optional<QString> text() const;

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
};

// A session file as read.
struct SessionFileReading {
    // None when the text is not a session file at all.
    std::optional<QuorvaneSessionFile> file;
    // Something could not be read: the whole file, an entry (left out of `file`) or the selection.
    bool damaged = false;
    // Damaged, and the file as it was is kept beside it (as "Session.json.bak").
    bool keptAside = false;
};

} // namespace Quorvane
