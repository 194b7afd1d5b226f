/*
 * Checks how a file is matched to a format spec and how a preview render is requested. Files are
 * matched by extension, and .ts and .mts files also by contents, since TypeScript sources share
 * those extensions; small files in a temporary folder drive that path. For previews, a recording
 * engine returns a fixed text and keeps the arguments of each render call, so that format, mode
 * and spec can be compared.
 */
#include "Quorvane/Core/Bytes/KorvidFileSupport.h"

#include "QtPrinting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// Packets are 188 bytes, each led by the sync byte 0x47. The 0xFF filler keeps 0x47 from appearing
// anywhere else, so a test can break one packet by changing one byte.
std::vector<std::uint8_t> transportStream(std::size_t packets)
{
    std::vector<std::uint8_t> bytes(packets * 188, 0xFF);
    for (std::size_t packet = 0; packet < packets; ++packet)
        bytes[packet * 188] = 0x47;
    return bytes;
}

// The file is flushed and closed when it goes out of scope, before the caller uses the URL. A
// failed open is reported but does not stop the test.
QUrl writeFile(const QTemporaryDir& folder, const QString& name, const std::vector<std::uint8_t>& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return QUrl::fromLocalFile(path);
}

struct RenderCall {
    QUrl fileURL;
    OutputFormat format;
    std::optional<QString> specIdentifier;

    bool operator==(const RenderCall&) const = default;
};

class RecordingFormatEngine final : public FormatEngine {
public:
    QString render(
        const QUrl& fileURL, OutputFormat format, const std::optional<QString>& specIdentifier) const override
    {
        calls.push_back({ fileURL, format, specIdentifier });
        return u"rendered"_s;
    }
    QString detect(const SharedBytes&) const override { return u"png"_s; }
    std::vector<QString> availableFormats() const override { return {}; }

    // Mutable because render is const in the interface yet has to record.
    mutable std::vector<RenderCall> calls;
};

} // namespace

TEST(KorvidFileSupport, SpecNameByExtension)
{
    struct Case {
        QString extension;
        std::optional<QString> name;
    };
    // Case is ignored, and several extensions share a spec: mov and m4a both give mp4. An
    // extension without one gives nothing, as m4v shows despite its likeness to m4a.
    const Case cases[] = {
        { u"mp4"_s, u"mp4"_s },
        { u"MP4"_s, u"mp4"_s },
        { u"mov"_s, u"mp4"_s },
        { u"m4a"_s, u"mp4"_s },
        { u"mp3"_s, u"id3v2"_s },
        { u"Png"_s, u"png"_s },
        { u"pdf"_s, u"pdf"_s },
        { u"m2ts"_s, u"ts"_s },
        { u"ts"_s, u"ts"_s },
        { u"one"_s, u"onenote"_s },
        { u"m4v"_s, std::nullopt },
        { u"jpg"_s, std::nullopt },
        { u""_s, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension.toStdString());
        EXPECT_EQ(KorvidFileSupport::specName(c.extension), c.name);
    }
}

TEST(KorvidFileSupport, TransportStreamSniff)
{
    // Offset 376 is 2 * 188, the start of the third packet.
    std::vector<std::uint8_t> broken = transportStream(3);
    broken[376] = 0x00;
    std::vector<std::uint8_t> longer = transportStream(6);
    longer[5 * 188] = 0x00; // beyond the packets looked at
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool expected;
    };
    // At most five packet starts are tested, and one whole packet is enough. In 400 bytes the
    // starts are 0, 188 and 376, so a run of G, which is 0x47, passes by chance; 187 bytes hold no
    // full packet and fail despite their first byte.
    const Case cases[] = {
        { "empty", {}, false },
        { "one packet", transportStream(1), true },
        { "five packets", transportStream(5), true },
        { "broken third packet", broken, false },
        { "sixth packet ignored", longer, true },
        { "short of a packet", std::vector<std::uint8_t>(187, 0x47), false },
        { "sync bytes by chance", std::vector<std::uint8_t>(400, 'G'), true },
        { "text", std::vector<std::uint8_t>(400, 'x'), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KorvidFileSupport::looksLikeTransportStream(c.bytes), c.expected);
    }
}

TEST(KorvidFileSupport, TypeScriptFilesAreNotTransportStreams)
{
    const QTemporaryDir folder;
    const std::vector<std::uint8_t> source { 'e', 'x', 'p', 'o', 'r', 't', ' ', '{', '}', '\n' };
    EXPECT_EQ(KorvidFileSupport::specNameForFile(writeFile(folder, u"app.ts"_s, source)), std::nullopt);
    EXPECT_EQ(KorvidFileSupport::specNameForFile(writeFile(folder, u"app.MTS"_s, source)), std::nullopt);
    EXPECT_EQ(KorvidFileSupport::specNameForFile(writeFile(folder, u"empty.ts"_s, {})), std::nullopt);
    EXPECT_EQ(
        KorvidFileSupport::specNameForFile(writeFile(folder, u"video.ts"_s, transportStream(4))), u"ts"_s);
    EXPECT_EQ(
        KorvidFileSupport::specNameForFile(writeFile(folder, u"video.mts"_s, transportStream(1))), u"ts"_s);
    // The m2ts extension is taken at its word whatever the contents, unlike ts and mts.
    EXPECT_EQ(KorvidFileSupport::specNameForFile(writeFile(folder, u"disc.m2ts"_s, source)), u"ts"_s);
    EXPECT_EQ(KorvidFileSupport::specNameForFile(writeFile(folder, u"pic.png"_s, source)), u"png"_s);
    // A file that cannot be read falls back on its extension, while the empty file above was read
    // and refused.
    EXPECT_EQ(
        KorvidFileSupport::specNameForFile(QUrl::fromLocalFile(folder.filePath(u"gone.ts"_s))), u"ts"_s);
    EXPECT_EQ(KorvidFileSupport::specNameForFile(writeFile(folder, u"notes.txt"_s, source)), std::nullopt);
}

TEST(KorvidFileSupport, RenderPreviewPicksFormatAndMode)
{
    const QUrl file = QUrl::fromLocalFile(u"/data/file.bin"_s);
    struct Case {
        QString detected;
        std::optional<QString> override;
        KorvidPreview preview;
        RenderCall call;
    };
    // OneNote wins from either side: detected, it beats the png override, and as an override it
    // beats the detected png. It is rendered as HTML with the spec name in lower case. The rest
    // become JSON, and only an override is passed as the spec; a merely detected png leaves it
    // empty.
    const Case cases[] = {
        { u"onenote"_s, u"png"_s, { u"rendered"_s, AppMode::html },
            { file, OutputFormat::html, u"onenote"_s } },
        { u"png"_s, u"OneNote"_s, { u"rendered"_s, AppMode::html },
            { file, OutputFormat::html, u"onenote"_s } },
        { u"ONENOTE"_s, std::nullopt, { u"rendered"_s, AppMode::html },
            { file, OutputFormat::html, u"onenote"_s } },
        { u"png"_s, std::nullopt, { u"rendered"_s, AppMode::json },
            { file, OutputFormat::json, std::nullopt } },
        { u"mp4"_s, u"png"_s, { u"rendered"_s, AppMode::json }, { file, OutputFormat::json, u"png"_s } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detected.toStdString());
        // A fresh engine for each case keeps calls at exactly one entry.
        const RecordingFormatEngine engine;
        EXPECT_EQ(KorvidFileSupport::renderPreview(engine, file, c.detected, c.override), c.preview);
        EXPECT_EQ(engine.calls, std::vector<RenderCall> { c.call });
    }
}

TEST(KorvidFileSupport, MissingEngineSaysSo)
{
    const MissingFormatEngine engine;
    EXPECT_THAT(
        [&] { KorvidFileSupport::renderPreview(engine, QUrl::fromLocalFile(u"/x.png"_s), u"png"_s, {}); },
        ThrowsMessage<FormatEngineUnavailable>(StrEq("no format engine")));
}
