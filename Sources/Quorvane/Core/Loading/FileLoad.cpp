/*
 * Decides what a tab will show a file as. `read` and the first `classify` only gather the bytes;
 * the second `classify` tries the format the name gives, the engine's signature, bytes, then text,
 * and stops at the first that fits. A file that was not read or did not decode comes back as a
 * status or kind, which `failureMessage` puts into words.
 */
#include "Quorvane/Core/Loading/FileLoad.h"

#include "Quorvane/Core/Bytes/KorvidFileSupport.h"
#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Editor/SourceTextMirror.h"
#include "Quorvane/Core/Preview/MermaidRenderer.h"
#include "Quorvane/Core/Preview/SVGRenderer.h"
#include "ZephCore/TransformEngine/TextKindDetector.h"

#include <exception>
#include <future>
#include <new>
#include <system_error>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// The text's kind and the source view's shown text each read the whole text: side by side.
void prepareText(FileLoad& load, bool detect)
{
    std::future<AppMode> detection;
    if (detect) {
        try {
            // The task captures the text by value, so it never reads `load` while this thread
            // writes the mirror into it. Without a thread to run on, std::async throws
            // system_error and the detection runs here instead.
            detection = std::async(
                std::launch::async, [text = load.decoded->text] { return FileLoad::detectMode(text); });
        } catch (const std::system_error&) {
            load.detectedMode = FileLoad::detectMode(load.decoded->text);
        }
    }
    try {
        load.mirror = std::make_shared<SourceTextMirror>(load.decoded->text);
    } catch (const std::bad_alloc&) {
        // The source view builds its own then.
    }
    // Valid only when the task was started; `get` waits for it and rethrows what it threw.
    if (detection.valid())
        load.detectedMode = detection.get();
}

} // namespace

QString FileLoad::failureMessage(const QUrl& url) const
{
    if (reading.status == FileReading::Status::refused)
        return binaryRefusalMessage(url, reading.size);
    if (kind == Kind::undecodable)
        return couldNotRead(url, u"Unsupported text encoding"_s);
    // Failed reads and files that are not regular both end here, with the reading's own
    // description.
    return couldNotRead(url, reading.errorDescription);
}

FileLoad FileLoad::read(const QUrl& url, const Wish& wish)
{
    return classify(url, readWholeFile(url, wish.limit), wish);
}

FileLoad FileLoad::classify(const QUrl& url, FileReading reading, const Wish& wish)
{
    FileLoad load;
    // The bytes and the version are taken out before the reading is moved from.
    load.bytes = SharedBytes(std::exchange(reading.bytes, {}));
    load.version = reading.version;
    load.reading = std::move(reading);
    return classify(url, std::move(load), wish);
}

FileLoad FileLoad::classify(const QUrl& url, FileLoad load, const Wish& wish)
{
    // A load may come through again under another wish, so earlier outcomes are cleared; only the
    // reading, bytes and version carry over.
    load.kind = Kind::unread;
    load.format.reset();
    load.formatNamedByFile = false;
    load.decoded.reset();
    load.detectedMode.reset();
    load.mirror.reset();
    if (!load.wasRead())
        return load;
    if (wish.as == Wish::As::bytes) {
        load.kind = Kind::bytes;
        return load;
    }
    if (wish.as == Wish::As::anything) {
        // The extension first (it reads no more than the head of a .ts file), then the
        // signature; the parse is left to the tab's render.
        if (std::optional<QString> named
            = wish.formatByName ? *wish.formatByName : KorvidFileSupport::specNameForFile(url)) {
            load.kind = Kind::format;
            load.format = std::move(named);
            load.formatNamedByFile = true;
            return load;
        }
        if (wish.engine) {
            try {
                load.format = wish.engine->recognize(load.bytes);
            } catch (const std::exception&) {
                // An engine that throws counts as not recognizing the file, so the tests below
                // still get their turn.
                load.format.reset();
            }
            if (load.format) {
                load.kind = Kind::format;
                return load;
            }
        }
        if (opensAsBytes(url, wish.forceHex)) {
            load.kind = Kind::bytes;
            return load;
        }
    }
    // A wish for text comes straight here, past the format and byte tests.
    load.decoded = TextDecoder::decode(load.bytes.span());
    if (!load.decoded) {
        load.kind = Kind::undecodable;
        return load;
    }
    load.kind = Kind::text;
    if (wish.prepare)
        prepareText(load, wish.detectMode);
    return load;
}

FileLoad FileLoad::failed(QString description)
{
    FileLoad load;
    load.reading.status = FileReading::Status::failed;
    load.reading.errorDescription = std::move(description);
    return load;
}

QString FileLoad::couldNotRead(const QUrl& url, const QString& description)
{
    return u"Could not read "_s + lastPathComponent(url) + u": "_s + description;
}

bool FileLoad::namedAsText(const QUrl& url, Wish& wish)
{
    // The outer optional says whether the name was looked up, the inner one whether it gave a
    // format.
    if (!wish.formatByName)
        wish.formatByName = KorvidFileSupport::specNameForFile(url);
    // A format found by name is passed like the hex wish, since `classify` settles such a file
    // before decoding any text.
    return !opensAsBytes(url, wish.forceHex || wish.formatByName->has_value());
}

AppMode FileLoad::detectMode(const QString& text)
{
    if (MermaidRenderer::looksLikeMermaid(text))
        return AppMode::mermaid;
    if (SVGRenderer::looksLikeSVG(text))
        return AppMode::svg;
    // The general detector sees only text that the Mermaid and SVG tests both turned down.
    return appModeForKind(ZephCore::TextKindDetector::detect(text.toStdString()));
}

} // namespace Quorvane
