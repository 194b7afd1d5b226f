/*
 * Turns a session into JSON and back, one array entry for each tab. Texts travel as
 * CompressedStringPayload: UTF-8, deflated when that helps, with a checksum. On reading, the small
 * typed helpers throw UnreadableEntry; decodedDocument() contains the failures it can recover
 * from, and decodeJSON() drops just the entry that still fails. mergedJSON() edits existing file
 * text without decoding its entries into documents. The keys and value names written by encoded()
 * must match those decodedDocument() asks for.
 */
#include "Quorvane/Core/Session/QuorvaneSessionFile.h"

#include "Platform/JsonReader.h"
#include "Platform/JsonWriter.h"
#include "Platform/Unicode.h"
#include "Quorvane/Core/Bytes/RawDeflate.h"
#include "Quorvane/Core/Document/TextDecoder.h"

#include <QByteArray>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

using Json = nlohmann::json;

// One entry that cannot be read; caught per entry so the others survive.
struct UnreadableEntry { };
// An entry whose unsaved content did not read back and that has no file to fall back on.
struct LostUntitledEntry { };

std::string base64(const std::vector<std::uint8_t>& bytes)
{
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return raw.toBase64().toStdString();
}

// Without braces the text has 36 characters, the one length uuid() accepts when reading.
std::string uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// The checksum is the payload's own and covers the UTF-8 before compression, so it cannot be
// checked against `data` while that is deflated.
Json encoded(const CompressedStringPayload& payload)
{
    const bool zlib = payload.encoding == CompressedStringPayload::Encoding::compressionZlib;
    Json object
        = { { "encoding", zlib ? "compressionZlib" : "utf8Fallback" }, { "data", base64(payload.data) } };
    if (payload.crc32)
        object["crc32"] = *payload.crc32;
    return object;
}

std::uint32_t crc32(const std::vector<std::uint8_t>& bytes)
{
    return RawDeflate::crc32(bytes);
}

// An absent value leaves its key out, which optionalString() reads back as absent.
void setOptional(Json& object, const char* key, const std::optional<QString>& value)
{
    if (value)
        object[key] = value->toStdString();
}

Json encoded(const QuorvaneSessionDocument& document)
{
    Json entry = {
        { "id", uuidText(document.id) },
        { "persistence", rawValue(document.persistence).toStdString() },
        { "mode", rawValue(document.mode).toStdString() },
        { "sourceTextEncoding", rawValue(document.sourceTextEncoding).toStdString() },
        { "isDirty", document.isDirty },
        { "hideRaw", document.hideRaw },
        { "previewTab", rawValue(document.previewTab).toStdString() },
        { "svgPreviewBackground", rawValue(document.svgPreviewBackground).toStdString() },
        { "svgPreviewFrame", document.svgPreviewFrame },
        { "hexViewEnabled", document.hexViewEnabled },
        { "isKorvidFile", document.isKorvidFile },
    };
    // Three shapes are written. An original that stands in its file gets its type alone, a text
    // gets a nested payload, and bytes get Base64 with a checksum taken over the raw bytes. The
    // lack of "text" or "data" is what tells documentPayload() to use the file, so an empty
    // original must still write its key.
    const auto* text = std::get_if<CompressedStringPayload>(&document.originalDocument.value);
    if (document.originalDocument.inFile)
        entry["originalDocument"] = { { "type", text ? "text" : "binary" } };
    else if (text)
        entry["originalDocument"] = { { "type", "text" }, { "text", encoded(*text) } };
    else
        entry["originalDocument"]
            = { { "type", "binary" }, { "data", base64(std::get<1>(document.originalDocument.value)) },
                  { "crc32", crc32(std::get<1>(document.originalDocument.value)) } };
    setOptional(entry, "selectedTransformId", document.selectedTransformId);
    setOptional(entry, "currentFilePath", document.currentFilePath);
    if (document.editorPayload)
        entry["editorPayload"] = encoded(*document.editorPayload);
    if (document.binaryPayload) {
        entry["binaryPayload"] = base64(*document.binaryPayload);
        entry["binaryPayloadCRC32"] = crc32(*document.binaryPayload);
    }
    setOptional(entry, "korvidDetectedFormat", document.korvidDetectedFormat);
    setOptional(entry, "korvidSpecOverride", document.korvidSpecOverride);
    if (const std::optional<DiskVersion>& version = document.diskVersion) {
        Json stored = { { "inode", version->stamp.inode }, { "size", version->stamp.size },
            { "modifiedNanoseconds", version->stamp.modifiedNanoseconds },
            { "changedNanoseconds", version->stamp.changedNanoseconds } };
        // Written as lowercase hex, which diskVersion() insists on when it compares the digits.
        if (version->sha256)
            stored["sha256"] = version->sha256->toHex().toStdString();
        entry["diskVersion"] = std::move(stored);
    }
    if (document.unreadableByteCount > 0)
        entry["unreadableByteCount"] = document.unreadableByteCount;
    if (document.ownerID)
        entry["ownerID"] = uuidText(*document.ownerID);
    return entry;
}

// Returns a reference into `object`, which must outlive it. A key holding null passes here and is
// refused by the typed reader that gets it.
const Json& required(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        throw UnreadableEntry {};
    return *found;
}

// A missing key and null both mean absent.
const Json* optional(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

QString string(const Json& value)
{
    if (!value.is_string())
        throw UnreadableEntry {};
    return QString::fromStdString(value.get_ref<const std::string&>());
}

bool boolean(const Json& value)
{
    if (!value.is_boolean())
        throw UnreadableEntry {};
    return value.get<bool>();
}

// A value of the wrong type is not treated as absent: it throws and so costs the whole entry.
std::optional<QString> optionalString(const Json& object, const char* key)
{
    const Json* value = optional(object, key);
    return value ? std::optional(string(*value)) : std::nullopt;
}

// Unwraps a lookup by raw value. A name the lookup does not know makes the entry unreadable
// instead of falling back to some default.
template <typename Value> Value known(std::optional<Value> value)
{
    if (!value)
        throw UnreadableEntry {};
    return *value;
}

// Standard Base64 with padding; anything else is unreadable.
std::vector<std::uint8_t> bytes(const Json& value)
{
    const QByteArray text = string(value).toLatin1();
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw UnreadableEntry {};
    return { decoded.decoded.begin(), decoded.decoded.end() };
}

QUuid uuid(const Json& value)
{
    const QString text = string(value);
    const QUuid id = QUuid::fromString(text);
    // QUuid also parses the form in braces, which has 38 characters; the length check keeps to the
    // form uuidText() writes. The null id is refused too.
    if (text.size() != 36 || id.isNull())
        throw UnreadableEntry {};
    return id;
}

// Checks the shape alone. Whether the data inflates, matches its checksum and is valid UTF-8 is
// left to isReadable(), which readableText() calls next.
CompressedStringPayload compressed(const Json& value)
{
    if (!value.is_object())
        throw UnreadableEntry {};
    CompressedStringPayload payload;
    const QString encoding = string(required(value, "encoding"));
    if (encoding == u"compressionZlib")
        payload.encoding = CompressedStringPayload::Encoding::compressionZlib;
    else if (encoding != u"utf8Fallback")
        throw UnreadableEntry {};
    payload.data = bytes(required(value, "data"));
    if (const Json* checksum = optional(value, "crc32")) {
        // The range is tested before the cast, as 4294967296 would otherwise be cut to 0 and pass
        // for a real checksum.
        if (!checksum->is_number_unsigned() || checksum->get<std::uint64_t>() > 0xFFFFFFFFu)
            throw UnreadableEntry {};
        payload.crc32 = static_cast<std::uint32_t>(checksum->get<std::uint64_t>());
    }
    return payload;
}

// Bytes whose checksum, when the file has one under `checksumKey`, must match.
std::vector<std::uint8_t> checkedBytes(const Json& object, const char* key, const char* checksumKey)
{
    std::vector<std::uint8_t> data = bytes(required(object, key));
    // Compared as 64 bits, so a stored number too large for a checksum fails to match instead of
    // wrapping. Without a stored checksum the bytes are taken as they are.
    if (const Json* checksum = optional(object, checksumKey)) {
        if (!checksum->is_number_unsigned() || checksum->get<std::uint64_t>() != crc32(data))
            throw UnreadableEntry {};
    }
    return data;
}

// A stored text that decodes whole and passes its checksum; none otherwise.
std::optional<CompressedStringPayload> readableText(const Json& value)
{
    try {
        CompressedStringPayload payload = compressed(value);
        if (payload.isReadable())
            return payload;
    } catch (const UnreadableEntry&) {
    }
    return std::nullopt;
}

// Confines a failure to one part of an entry: the throw becomes none and the caller decides what
// the loss means.
template <typename Read> auto readable(Read&& read) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (const UnreadableEntry&) {
        return std::nullopt;
    }
}

// A stored original that does not read back whole is left empty and `lost` is set.
SessionDocumentPayload documentPayload(const Json& value, bool& lost)
{
    if (!value.is_object())
        throw UnreadableEntry {};
    const QString type = string(required(value, "type"));
    // The type alone stands for the file's content; decodedDocument refuses it without a file.
    if (type == u"text") {
        const Json* text = optional(value, "text");
        if (!text)
            return SessionDocumentPayload { CompressedStringPayload {}, true };
        // A damaged text is replaced by an empty one built from a QString, so the payload still
        // holds the text alternative. decodedDocument() relies on that to tell text from binary
        // after a loss.
        std::optional<CompressedStringPayload> payload = readableText(*text);
        lost = !payload;
        return SessionDocumentPayload { payload ? std::move(*payload) : CompressedStringPayload(QString()) };
    }
    if (type == u"binary") {
        if (!optional(value, "data"))
            return SessionDocumentPayload { std::vector<std::uint8_t> {}, true };
        std::optional<std::vector<std::uint8_t>> data
            = readable([&] { return checkedBytes(value, "data", "crc32"); });
        lost = !data;
        return SessionDocumentPayload { data ? std::move(*data) : std::vector<std::uint8_t> {} };
    }
    throw UnreadableEntry {};
}

// None for anything but the object encoded() writes.
std::optional<DiskVersion> diskVersion(const Json& value)
{
    // Gives null for a missing key, for a value that is not an integer, and for any key when
    // `value` is not an object.
    const auto number = [&](const char* key) -> const Json* {
        const Json* found = value.is_object() ? optional(value, key) : nullptr;
        return found && found->is_number_integer() ? found : nullptr;
    };
    const Json* inode = number("inode");
    const Json* size = number("size");
    const Json* modified = number("modifiedNanoseconds");
    if (!inode || !size || !modified || !inode->is_number_unsigned())
        return std::nullopt;
    // Older sessions kept no change time.
    const Json* changed = number("changedNanoseconds");
    DiskVersion version { { inode->get<std::uint64_t>(), size->get<std::int64_t>(),
                              modified->get<std::int64_t>(), changed ? changed->get<std::int64_t>() : 0 },
        std::nullopt };
    if (const Json* digest = optional(value, "sha256")) {
        const QByteArray hex
            = digest->is_string() ? QByteArray::fromStdString(digest->get<std::string>()) : QByteArray();
        const QByteArray bytes = QByteArray::fromHex(hex);
        // fromHex() skips characters that are not hex digits, so encoding the result again and
        // comparing catches stray ones, and uppercase digits too. A SHA-256 has 32 bytes, thus 64
        // digits. A bad digest discards the whole version, not just the digest.
        if (bytes.size() != 32 || bytes.toHex() != hex)
            return std::nullopt;
        version.sha256 = bytes;
    }
    return version;
}

// `damaged` is set when a part of the entry was left out.
QuorvaneSessionDocument decodedDocument(const Json& entry, bool& damaged)
{
    if (!entry.is_object())
        throw UnreadableEntry {};
    QuorvaneSessionDocument document;
    document.id = uuid(required(entry, "id"));
    document.persistence = known(documentPersistenceFromRawValue(string(required(entry, "persistence"))));
    document.mode = known(appModeFromRawValue(string(required(entry, "mode"))));
    document.selectedTransformId = optionalString(entry, "selectedTransformId");
    document.currentFilePath = optionalString(entry, "currentFilePath");
    document.sourceTextEncoding
        = known(decodedTextEncodingFromRawValue(string(required(entry, "sourceTextEncoding"))));
    document.isDirty = boolean(required(entry, "isDirty"));
    document.hideRaw = boolean(required(entry, "hideRaw"));
    document.previewTab = known(previewTabFromRawValue(string(required(entry, "previewTab"))));
    document.svgPreviewBackground
        = known(previewBackgroundFromRawValue(string(required(entry, "svgPreviewBackground"))));
    document.svgPreviewFrame = boolean(required(entry, "svgPreviewFrame"));
    bool originalLost = false;
    document.originalDocument = documentPayload(required(entry, "originalDocument"), originalLost);
    // An original that stands in its file needs a path to be read from; without one the entry has
    // no content at all.
    if (document.originalDocument.inFile && !document.currentFilePath)
        throw UnreadableEntry {};
    bool unsavedLost = false;
    // A missing or null payload means there was no unsaved text. One that is there but does not
    // read back counts as lost.
    if (const Json* editor = optional(entry, "editorPayload")) {
        document.editorPayload = readableText(*editor);
        unsavedLost = !document.editorPayload;
    }
    if (optional(entry, "binaryPayload")) {
        document.binaryPayload
            = readable([&] { return checkedBytes(entry, "binaryPayload", "binaryPayloadCRC32"); });
        unsavedLost = unsavedLost || !document.binaryPayload;
    }
    document.hexViewEnabled = boolean(required(entry, "hexViewEnabled"));
    document.isKorvidFile = boolean(required(entry, "isKorvidFile"));
    document.korvidDetectedFormat = optionalString(entry, "korvidDetectedFormat");
    document.korvidSpecOverride = optionalString(entry, "korvidSpecOverride");
    // An unusable disk version becomes none without marking the entry as damaged; a bad owner
    // below is treated alike.
    if (const Json* version = optional(entry, "diskVersion"))
        document.diskVersion = diskVersion(*version);
    // Capped before the cast, so a count beyond what qsizetype holds becomes its maximum and not a
    // negative number. Values of other kinds are ignored.
    if (const Json* count = optional(entry, "unreadableByteCount"); count && count->is_number_unsigned())
        document.unreadableByteCount = static_cast<qsizetype>(std::min<std::uint64_t>(
            count->get<std::uint64_t>(), static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max())));
    if (const Json* owner = optional(entry, "ownerID"))
        document.ownerID = readable([&] { return uuid(*owner); });
    damaged = originalLost || unsavedLost;
    // Taken before the original is replaced below, so that the replacement keeps the kind, text or
    // binary, that the entry named.
    const bool text = std::holds_alternative<CompressedStringPayload>(document.originalDocument.value);
    // With a path, the file stands in for the lost original and any readable unsaved content is
    // kept. Without one, the empty original stays and the tab is marked dirty.
    if (originalLost && document.currentFilePath)
        document.originalDocument = text ? SessionDocumentPayload { CompressedStringPayload {}, true }
                                         : SessionDocumentPayload { std::vector<std::uint8_t> {}, true };
    else if (originalLost)
        // The unsaved content stays; measured against an empty original, it shows as unsaved.
        document.isDirty = true;
    if (unsavedLost) {
        // What did not read back is never shown as the tab's content, nor saved over its file: a
        // tab of a file comes back as the file stands; one without a file has nothing left to show.
        if (!document.currentFilePath)
            throw LostUntitledEntry {};
        // The tab is reset to the file's own state. For a dirty tab with a path and a broken
        // "editorPayload", this leaves no unsaved text or bytes, no disk version and isDirty
        // false, with unsavedContentLost recording what happened.
        document.originalDocument = text ? SessionDocumentPayload { CompressedStringPayload {}, true }
                                         : SessionDocumentPayload { std::vector<std::uint8_t> {}, true };
        document.editorPayload.reset();
        document.binaryPayload.reset();
        document.isDirty = false;
        document.diskVersion.reset();
        document.unreadableByteCount = 0;
        document.unsavedContentLost = true;
    }
    return document;
}

} // namespace

// The checksum is taken before compressing, since checkedUtf8() compares it with the inflated
// bytes. The deflated form is kept just when it is strictly smaller: 10 bytes that deflate to 12
// stay plain, and so does an empty text. `encoding` then keeps its default.
CompressedStringPayload::CompressedStringPayload(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    data.assign(utf8.begin(), utf8.end());
    crc32 = RawDeflate::crc32(data);
    std::optional<std::vector<std::uint8_t>> deflated = RawDeflate::compress(data);
    if (deflated && deflated->size() < data.size()) {
        encoding = Encoding::compressionZlib;
        data = std::move(*deflated);
    }
}

namespace {

// The text's UTF-8 bytes when they decode whole and check; none otherwise.
std::optional<std::vector<std::uint8_t>> checkedUtf8(const CompressedStringPayload& payload)
{
    std::optional<std::vector<std::uint8_t>> utf8;
    if (payload.encoding == CompressedStringPayload::Encoding::compressionZlib)
        utf8 = RawDeflate::decompress(payload.data);
    else
        utf8 = payload.data;
    // The checksum is optional, but the UTF-8 check applies either way, so damage in a payload
    // without a checksum can still be noticed.
    if (!utf8 || (payload.crc32 && RawDeflate::crc32(*utf8) != *payload.crc32)
        || !Platform::isValidUtf8(
            std::string_view(reinterpret_cast<const char*>(utf8->data()), utf8->size())))
        return std::nullopt;
    return utf8;
}

} // namespace

std::optional<QString> CompressedStringPayload::text() const
{
    const std::optional<std::vector<std::uint8_t>> utf8 = checkedUtf8(*this);
    if (!utf8)
        return std::nullopt;
    // The bytes have already passed the UTF-8 check, so the lossy decoder should find nothing to
    // replace.
    return TextDecoder::lossyUtf8(*utf8);
}

bool CompressedStringPayload::isReadable() const
{
    // Does the same checks as text() without building the string.
    return checkedUtf8(*this).has_value();
}

std::string QuorvaneSessionFile::encodeJSON() const
{
    Json root = { { "documents", Json::array() } };
    for (const QuorvaneSessionDocument& document : documents)
        root["documents"].push_back(encoded(document));
    if (selectedDocumentID)
        root["selectedDocumentID"] = uuidText(*selectedDocumentID);
    return Platform::JsonWriter::write(root, { .pretty = true });
}

// Text that is not JSON, or has no "documents" array, gives no file and counts as damage.
// Otherwise a file comes back with the entries that could be read, in their stored order, even if
// none could.
SessionFileReading QuorvaneSessionFile::decodeJSON(std::string_view json)
{
    Json root;
    try {
        root = Platform::readJson(json);
    } catch (const Platform::JsonReadError&) {
        return { std::nullopt, true };
    }
    const auto documents = root.is_object() ? root.find("documents") : root.end();
    if (documents == root.end() || !documents->is_array())
        return { std::nullopt, true };

    SessionFileReading reading { QuorvaneSessionFile {}, false };
    for (const Json& entry : *documents) {
        try {
            bool damaged = false;
            // The entry is decoded before push_back runs, so a throw adds nothing to the list.
            // With one good entry, one with an unknown mode and one untitled tab whose unsaved
            // text is lost, the file gets one document, `damaged` is set and lostUntitledTabs goes
            // up by one.
            reading.file->documents.push_back(decodedDocument(entry, damaged));
            reading.damaged = reading.damaged || damaged;
        } catch (const UnreadableEntry&) {
            reading.damaged = true;
        } catch (const LostUntitledEntry&) {
            reading.damaged = true;
            ++reading.lostUntitledTabs;
        }
    }
    // A bad selected id costs the selection alone. A valid one is not compared with the documents
    // that were read, so it may name an entry that was dropped.
    if (const Json* selected = optional(root, "selectedDocumentID")) {
        try {
            reading.file->selectedDocumentID = uuid(*selected);
        } catch (const UnreadableEntry&) {
            reading.damaged = true;
        }
    }
    return reading;
}

// Works on the JSON itself, so entries that are kept retain keys and values decodedDocument()
// would refuse or ignore, as do other keys of the root. Unlike decodeJSON(), it gives up on text
// it cannot read, and `count` is then left unset. Empty `current` starts a new object.
std::optional<std::string> QuorvaneSessionFile::mergedJSON(std::string_view current,
    const std::function<bool(const std::optional<QUuid>&)>& replaced, std::size_t& count) const
{
    Json root = Json::object();
    if (!current.empty()) {
        try {
            root = Platform::readJson(current);
        } catch (const Platform::JsonReadError&) {
            return std::nullopt;
        }
        const auto found = root.is_object() ? root.find("documents") : root.end();
        if (found == root.end() || !found->is_array())
            return std::nullopt;
    }
    Json documentsJSON = Json::array();
    if (root.contains("documents")) {
        for (Json& entry : root["documents"]) {
            // An entry with a missing or unreadable owner is offered to `replaced` as none, so the
            // caller's predicate decides its fate as well.
            std::optional<QUuid> owner;
            if (const Json* stored = entry.is_object() ? optional(entry, "ownerID") : nullptr)
                owner = readable([&] { return uuid(*stored); });
            // Kept entries are moved out, leaving empty shells in the old array until it is
            // overwritten below.
            if (!replaced(owner))
                documentsJSON.push_back(std::move(entry));
        }
    }
    // This file's documents follow the kept ones. With stored owners A, B and none, A replaced and
    // two documents here, the result has four entries.
    for (const QuorvaneSessionDocument& document : documents)
        documentsJSON.push_back(encoded(document));
    // Counted before the move, which leaves `documentsJSON` without its entries.
    count = documentsJSON.size();
    root["documents"] = std::move(documentsJSON);
    // Without a selection here, the one already stored in `current` stays, even if its entry was
    // just replaced.
    if (selectedDocumentID)
        root["selectedDocumentID"] = uuidText(*selectedDocumentID);
    return Platform::JsonWriter::write(root, { .pretty = true });
}

} // namespace Quorvane
