/*
 * Chooses a format from a file's extension, and where that is ambiguous from its first bytes, and
 * renders a file's preview through the engine. specNameForFile() begins with specName()'s table
 * and lets looksLikeTransportStream() overrule it. renderPreview() takes a format already detected
 * and picks the output format and the tab's mode together, so the text and its mode agree.
 */
#include "Quorvane/Core/Bytes/KorvidFileSupport.h"

#include "Platform/BoundedRead.h"
#include "Quorvane/Core/Document/FileURL.h"

#include <QFile>

#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace Quorvane::KorvidFileSupport {

namespace {

struct ExtensionFormat {
    QStringView extension;
    QStringView format;
};

// Keys must be lower case: specName() lowers the extension it is given and then compares exactly.
constexpr std::array<ExtensionFormat, 10> extensionFormats { {
    { u"mp3", u"id3v2" },
    { u"mp4", u"mp4" },
    { u"m4a", u"mp4" },
    { u"mov", u"mp4" },
    { u"png", u"png" },
    { u"pdf", u"pdf" },
    { u"ts", u"ts" },
    { u"mts", u"ts" },
    { u"m2ts", u"ts" },
    { u"one", u"onenote" },
} };

constexpr std::size_t packetSize = 188;
constexpr std::size_t packetsChecked = 5;
constexpr std::uint8_t syncByte = 0x47;

// "m2ts" is left out, so that extension gets its format without a look at the bytes.
bool mayBeTypeScript(const QString& lowercasedExtension)
{
    return lowercasedExtension == u"ts" || lowercasedExtension == u"mts";
}

bool isOneNote(const QString& format)
{
    return format.toLower() == u"onenote";
}

} // namespace

std::optional<QString> specName(QStringView extension)
{
    const QString lowered = extension.toString().toLower();
    for (const ExtensionFormat& entry : extensionFormats) {
        if (entry.extension == lowered)
            return entry.format.toString();
    }
    return std::nullopt;
}

std::optional<QString> specNameForFile(const QUrl& fileURL)
{
    const QString extension = pathExtension(fileURL).toLower();
    std::optional<QString> name = specName(extension);
    if (!name || !mayBeTypeScript(extension))
        return name;
    std::vector<std::uint8_t> head;
    try {
        // Never an open that waits: the name may be a FIFO's.
        head = Platform::readRegularFileStart(
            QFile::encodeName(fileURL.toLocalFile()).toStdString(), packetSize * packetsChecked);
    } catch (const Platform::FileError&) {
        return name;
    }
    return looksLikeTransportStream(head) ? name : std::nullopt;
}

bool looksLikeTransportStream(std::span<const std::uint8_t> head)
{
    // Less than one whole packet is refused, even when it begins with the sync byte.
    if (head.size() < packetSize)
        return false;
    // A head of 400 bytes is tested at offsets 0, 188 and 376; the next, 564, lies beyond it.
    for (std::size_t packet = 0; packet < packetsChecked && packet * packetSize < head.size(); ++packet) {
        if (head[packet * packetSize] != syncByte)
            return false;
    }
    return true;
}

KorvidPreview renderPreview(const FormatEngine& engine, const QUrl& fileURL, const QString& detectedFormat,
    const std::optional<QString>& specOverride)
{
    const QString& effectiveFormat = specOverride ? *specOverride : detectedFormat;
    if (isOneNote(effectiveFormat) || isOneNote(detectedFormat))
        return { engine.render(fileURL, OutputFormat::html, u"onenote"_s), AppMode::html };
    // The detected format is not passed on: without an override the engine detects the format
    // itself.
    return { engine.render(fileURL, OutputFormat::json, specOverride), AppMode::json };
}

} // namespace Quorvane::KorvidFileSupport
