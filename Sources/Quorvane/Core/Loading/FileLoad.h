#pragma once

#include "Quorvane/Core/Bytes/FormatEngine.h"
#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/DiskVersion.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Document/SharedBytes.h"
#include "Quorvane/Core/Document/TextDecoder.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace Quorvane {

class SourceTextMirror;

// A file read and classified, ready for the window to put into a tab. Its bytes are one buffer
// that the tab's bytes, original and bytes as read share. Its static functions are the one road
// from a file to a tab's content, without the window: they read the whole file within the limit,
// classify it and decode it, and touch no tab and no window, so a worker may run them.
struct FileLoad {
    // What a file turned out to be once read and classified.
    enum class Kind {
        unread, // refused (over the limit, not a regular file) or failed: `reading` says why
        format, // the format engine's: named by the file's extension, else found by its signature
        bytes, // shown as bytes: asked for, or a binary extension
        text, // decoded text
        undecodable, // meant as text, but no encoding takes the bytes
    };

    // How a read classifies the file it reads.
    struct Wish {
        enum class As {
            anything, // the extension's format, the engine's signature, bytes, then text
            text, // text or undecodable
            bytes, // bytes whatever they hold
        };
        As as = As::anything;
        // Bytes even when the file would be text (the hex wish of an open).
        bool forceHex = false;
        // Detect the kind of the text for an auto tab, and build what the source view shows of it:
        // both read the whole text, which a worker does at once.
        bool prepare = false;
        bool detectMode = false;
        // A file above this is refused before a byte is read.
        qint64 limit = binaryRefusalSize;
        // Asked for a signature when no extension names a format; none asks no engine.
        std::shared_ptr<const FormatEngine> engine;
        // The format the file's name gives, when the caller looked it up already (that reads the
        // head of a .ts file): it is not looked up again.
        std::optional<std::optional<QString>> formatByName;
    };

    Kind kind = Kind::unread;
    // How the read went; its bytes have moved to `bytes`.
    FileReading reading;
    SharedBytes bytes;
    std::optional<DiskVersion> version;
    // format: the engine's name for it, and whether the file's extension named it (then it is
    // also the format the tab keeps to).
    std::optional<QString> format;
    bool formatNamedByFile = false;
    // text: the decoded text; with `prepare`, its kind for an auto tab and the source view's mirror.
    std::optional<DecodedText> decoded;
    std::optional<AppMode> detectedMode;
    std::shared_ptr<SourceTextMirror> mirror;

    bool wasRead() const { return reading.status == FileReading::Status::read; }
    // Refused unread: over the limit, or not a regular file. No other way of reading it helps.
    bool refusedUnread() const
    {
        return reading.status == FileReading::Status::refused
            || reading.status == FileReading::Status::notRegular;
    }
    // The error line's words for a file that was not read, or did not decode:
    // "Refusing to open …" or "Could not read NAME: reason".
    QString failureMessage(const QUrl& url) const;

    // Reads `url` and classifies what it holds.
    static FileLoad read(const QUrl& url, const Wish& wish);
    // Classifies a file read already.
    static FileLoad classify(const QUrl& url, FileReading reading, const Wish& wish);
    // Classifies a load's bytes again, as another wish takes them (text that did not decode,
    // opened as bytes after all). Nothing is read again.
    static FileLoad classify(const QUrl& url, FileLoad load, const Wish& wish);
    // A load that stopped part way (out of memory), as a read that could not be made.
    static FileLoad failed(QString description);

    // "Could not read NAME: description".
    static QString couldNotRead(const QUrl& url, const QString& description);

    // Whether a file of this name, opened as the wish says, is read as text unless its bytes turn
    // out to be a format's: neither its extension nor the wish makes it bytes. Looks the format of
    // the file's name up for the wish, so that the read does not again.
    static bool namedAsText(const QUrl& url, Wish& wish);

    // What an auto tab holding the text shows as: reads the whole text, touches no state.
    static AppMode detectMode(const QString& text);
};

} // namespace Quorvane
