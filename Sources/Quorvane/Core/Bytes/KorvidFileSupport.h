#pragma once

#include "Quorvane/Core/Bytes/FormatEngine.h"
#include "Quorvane/Core/Document/AppMode.h"

#include <QString>
#include <QStringView>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <span>

namespace Quorvane {

struct KorvidPreview {
    QString text; // JSON, or an HTML page for OneNote sections
    AppMode mode = AppMode::json;

    bool operator==(const KorvidPreview&) const = default;
};

// The bridge to the binary format engine for files shown as its output rather than as text.
namespace KorvidFileSupport {

// The built-in format for a file extension (any case): "id3v2", "mp4", "png", "pdf", "ts", "onenote".
std::optional<QString> specName(QStringView extension);

// The format a file is opened with. Like specName() of its extension, except that a .ts or .mts
// file, which may be TypeScript source as well as an MPEG transport stream, counts as a transport
// stream only when its bytes say so. A file whose head cannot be read keeps its extension's verdict.
std::optional<QString> specNameForFile(const QUrl& fileURL);

// Whether the bytes start like an MPEG transport stream: a 0x47 sync byte at the start of each
// 188-byte packet among the first five (fewer when the data is shorter, but at least one).
bool looksLikeTransportStream(std::span<const std::uint8_t> head);

// Renders a format-engine file into a tab's text: OneNote sections as an HTML page in html mode,
// anything else as the result tree's JSON in json mode. The user's choice of format, when set,
// wins over the detected one. Reads the whole file and parses it in the call: run it off the main
// thread. Throws what the engine throws.
KorvidPreview renderPreview(const FormatEngine& engine, const QUrl& fileURL, const QString& detectedFormat,
    const std::optional<QString>& specOverride);

} // namespace KorvidFileSupport

} // namespace Quorvane
