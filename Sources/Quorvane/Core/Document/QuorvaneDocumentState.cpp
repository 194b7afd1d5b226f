/*
 * Holds the state of one tab and the operations that change it, from a launch or a file read
 * through text and hex editing to saving and reverting. The broad operations take a Snapshot of
 * fields_ first and work out what to tell by comparing it with the state afterwards; the narrow
 * ones set a field through assign. hexViewEnabled decides whether binary or editor is the live
 * content, and originalDocument, a text or bytes, is what it is compared with to see whether the
 * tab is dirty. Loads and format work raise a generation number when they start, so that older
 * work can be told from newer.
 */
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include "Quorvane/Core/Document/FileWriting.h"
#include "Quorvane/Core/Document/RawValues.h"
#include "Quorvane/Core/Document/TabFieldList.h"
#include "Quorvane/Core/Document/TextDecoder.h"

#include <algorithm>
#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// Handed to caseWithRawValue when a raw value is read back, so a new case has to be added here as
// well as in rawValue.
constexpr std::array<QuorvaneDocumentPersistence, 2> allPersistences {
    QuorvaneDocumentPersistence::restorable, QuorvaneDocumentPersistence::ephemeral
};
constexpr std::array<PreviewTab, 3> allPreviewTabs { PreviewTab::compact, PreviewTab::tree,
    PreviewTab::pretty };

} // namespace

QString rawValue(QuorvaneDocumentPersistence persistence)
{
    return persistence == QuorvaneDocumentPersistence::ephemeral ? u"ephemeral"_s : u"restorable"_s;
}

std::optional<QuorvaneDocumentPersistence> documentPersistenceFromRawValue(QStringView raw)
{
    return detail::caseWithRawValue(allPersistences, raw);
}

QString rawValue(PreviewTab tab)
{
    switch (tab) {
    case PreviewTab::compact:
        return u"compact"_s;
    case PreviewTab::tree:
        return u"tree"_s;
    case PreviewTab::pretty:
        return u"pretty"_s;
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets
    // compilers warn of a case that was forgotten.
    return u"tree"_s;
}

std::optional<PreviewTab> previewTabFromRawValue(QStringView raw)
{
    return detail::caseWithRawValue(allPreviewTabs, raw);
}

QString rawValue(PreviewBackground background)
{
    switch (background) {
    case PreviewBackground::system:
        return u"system"_s;
    case PreviewBackground::dark:
        return u"dark"_s;
    case PreviewBackground::light:
        return u"light"_s;
    }
    return u"system"_s;
}

std::optional<PreviewBackground> previewBackgroundFromRawValue(QStringView raw)
{
    return detail::caseWithRawValue(allPreviewBackgrounds, raw);
}

// Null when the document is bytes. The pointer leads into the variant itself, so it must not be
// held across an assignment to the document.
const QString* QuorvaneDocument::textValue() const
{
    const Text* text = std::get_if<Text>(&value);
    return text ? &text->text : nullptr;
}

// Callers that got null from textValue dereference this one unchecked, which relies on the variant
// holding either a text or bytes.
const SharedBytes* QuorvaneDocument::binaryValue() const
{
    const Binary* binary = std::get_if<Binary>(&value);
    return binary ? &binary->bytes : nullptr;
}

// The fresh id also ties MatchingEnds to a tab: differsFromOriginal ignores known ends whose tab
// is another id.
TabFields TabFields::blank()
{
    TabFields state;
    state.id = QUuid::createUuid();
    return state;
}

QuorvaneDocumentState QuorvaneDocumentState::blank()
{
    return QuorvaneDocumentState(TabFields::blank());
}

// The content takes one of three shapes. Bytes that did not decode fill the grid and are the
// original; text asked for in hex fills the grid too but keeps a text original and a way back;
// other text goes to the editor alone.
TabFields TabFields::from(const InvocationPayload& payload)
{
    TabFields state = blank();
    state.origin = QuorvaneDocumentOrigin::invocation;
    const bool nonFileSource = payload.invocationSource == InvocationSource::inputStdin
        || payload.invocationSource == InvocationSource::payload;
    state.persistence = payload.ephemeralSession || nonFileSource ? QuorvaneDocumentPersistence::ephemeral
                                                                  : QuorvaneDocumentPersistence::restorable;
    const QString mode = payload.mode.toLower();
    // The name is lower-cased first, so capitals do not matter. Hex is no AppMode: it becomes
    // plain mode with the grid switched on, while a name that is not recognised falls back to
    // automatic.
    const bool hex = isHexModeName(mode);
    state.mode = hex ? AppMode::plain : appModeFromRawValue(mode).value_or(AppMode::automatic);
    // A JSON payload has to name its mode but leaves modeGiven at its default of false, so its
    // source alone makes the mode count as chosen.
    state.modeChosen = payload.modeGiven || payload.invocationSource == InvocationSource::payload;
    state.selectedTransformId = payload.preferredTransform;
    state.initialFragment = payload.initialFragment;
    state.currentFileURL = payload.sourceFileURL;
    state.diskVersion = payload.sourceFileVersion;
    // Until the window has read it, the tab holds nothing of the file: no save, copy or session
    // entry may take the empty tab for its content.
    state.sourceFileLoading = payload.deferSourceFileLoad && payload.sourceFileURL.has_value();
    state.sourceTextEncoding = payload.sourceTextEncoding.value_or(DecodedTextEncoding::utf8);
    state.sourceTextRawBytes = payload.sourceTextRawBytes;
    state.editor = payload.sourceText;
    // Undecoded bytes open the grid whatever the mode says, and no hexEntry is made because there
    // is no text to go back to.
    if (payload.sourceBytes) {
        // One buffer for the grid and the original, as every file's bytes.
        const SharedBytes bytes(*payload.sourceBytes);
        state.binary = bytes;
        state.originalDocument = QuorvaneDocument::binary(bytes);
        state.hexViewEnabled = true;
    } else {
        state.originalDocument = QuorvaneDocument::text(payload.sourceText);
        state.hexViewEnabled = hex;
        // Text asked for in hex must not leave an empty grid: show the bytes it came as. A deferred
        // file has no text yet; its bytes arrive with the read.
        if (hex && !payload.deferSourceFileLoad) {
            state.binary
                = payload.sourceTextRawBytes ? *payload.sourceTextRawBytes : utf8Bytes(payload.sourceText);
            // Leaving the grid with no byte edit gives the text back as it was decoded.
            state.hexEntry
                = HexEntry { state.editor, state.sourceTextEncoding, state.sourceTextRawBytes, false };
        }
    }
    return state;
}

// Takes the first case that fits: file not read, hex view, bytes that are not text, text. The
// unsaved text or bytes are the tab's own work and take the place of the file's content in the
// view, while the original comes from the file where it could be read as needed. isDirty is left
// as it stands.
void TabFields::restoreFromFile(bool read, SharedBytes bytes, std::optional<DiskVersion> version,
    std::optional<DecodedText> decoded, bool textOriginal, std::optional<QString> unsaved,
    const std::optional<std::vector<std::uint8_t>>& unsavedBytes)
{
    diskVersion = std::move(version);
    if (!read) {
        // With nothing read the original is empty, and textOriginal says of which kind, so that
        // later comparisons still go by text or by bytes.
        originalDocument = textOriginal ? QuorvaneDocument::text({}) : QuorvaneDocument::binary({});
        if (hexViewEnabled && unsavedBytes)
            binary = *unsavedBytes;
        editor = unsaved.value_or(QString());
        return;
    }
    if (hexViewEnabled) {
        // The text behind the bytes of a text file, as a tab that entered the hex view holds it: Copy
        // hands it back.
        editor = unsaved.value_or(decoded && !unsavedBytes ? decoded->text : QString());
        // This moves decoded->text away, so the copy for the editor has to be taken before it.
        originalDocument
            = decoded ? QuorvaneDocument::text(std::move(decoded->text)) : QuorvaneDocument::binary(bytes);
        // These stay the file's bytes even when the grid gets unsaved ones: with a text original,
        // differsFromOriginal compares the grid with them.
        sourceTextRawBytes = bytes;
        binary = unsavedBytes ? SharedBytes(*unsavedBytes) : bytes;
        return;
    }
    if (!decoded) {
        // The file no longer decodes, but the unsaved text must not give way to a grid. It stays
        // in the text view against an empty text original.
        if (unsaved) {
            originalDocument = QuorvaneDocument::text({});
            editor = std::move(*unsaved);
            return;
        }
        // Bytes that are not text any more: shown as bytes, as a launch shows them.
        hexViewEnabled = true;
        originalDocument = QuorvaneDocument::binary(bytes);
        sourceTextRawBytes = bytes;
        binary = bytes;
        return;
    }
    // Copied, not moved, since the text is still compared with the unsaved one and may go to the
    // editor below.
    originalDocument = QuorvaneDocument::text(decoded->text);
    // Unsaved text the file holds now is the file's, read as it is.
    if (unsaved && *unsaved == decoded->text)
        unsaved.reset();
    // Unsaved text leaves the encoding and raw bytes as they were; only the file's own text brings
    // the file's. With "abc" in the file, an unsaved "abcd" stops here, while an unsaved "abc" was
    // reset above and goes on as file text.
    if (unsaved) {
        editor = std::move(*unsaved);
        return;
    }
    editor = std::move(decoded->text);
    sourceTextEncoding = decoded->encoding;
    sourceTextRawBytes = bytes;
}

namespace {

// Whether `text` differs from `original`, comparing only the stretch between the ends `known` to
// match when it is about this original.
bool textDiffers(const QString& text, const QString& original, const MatchingEnds* known)
{
    // The same buffer and size show that the known ends are about this original without reading
    // it, as copies of a QString share their buffer. Otherwise the whole texts are compared.
    if (!known || original.constData() != known->original.constData()
        || original.size() != known->original.size())
        return text != original;
    if (text.size() != original.size())
        return true;
    // The sizes are equal here, so one offset fits both texts. The tail is capped to what the head
    // leaves, or the two could overlap and make the length negative: for 10 characters with head 6
    // and tail 7, the tail becomes 4, nothing lies between, and the texts count as equal.
    const qsizetype head = std::min(known->head, text.size());
    const qsizetype tail = std::min(known->tail, text.size() - head);
    const qsizetype between = text.size() - head - tail;
    return QStringView(text).sliced(head, between) != QStringView(original).sliced(head, between);
}

} // namespace

// Chooses the live content and compares it in the form the original has, turning text into UTF-8
// where it meets bytes. The known ends help only when text meets text and belong to this tab.
bool TabFields::differsFromOriginal(const MatchingEnds* known) const
{
    // Text read from bytes that are not all UTF-8 has replacement characters where bytes were
    // lost. The raw bytes are therefore compared, as the editor could not show whether they
    // changed.
    if (!hexViewEnabled && rawBytesAreContent && sourceTextRawBytes) {
        if (const SharedBytes* original = originalDocument.binaryValue())
            return *sourceTextRawBytes != *original;
        return !isUTF8Of(sourceTextRawBytes->span(), *originalDocument.textValue());
    }
    if (const QString* original = originalDocument.textValue()) {
        if (!hexViewEnabled)
            return textDiffers(editor, *original, known && known->tab == id ? known : nullptr);
        // The grid is compared with the bytes the text came as. If a file holds é as the single
        // byte E9, comparing with its UTF-8 form C3 A9 would call an untouched grid changed.
        return sourceTextRawBytes ? binary != *sourceTextRawBytes : !isUTF8Of(binary.span(), *original);
    }
    const SharedBytes& bytes = *originalDocument.binaryValue();
    return hexViewEnabled ? binary != bytes : !isUTF8Of(bytes.span(), editor);
}

namespace {

// How a snapshot tells a field apart: a text or bytes by its buffer (holding no share, so that an
// edit in place copies nothing; it costs nothing for a long text), anything else by its value.
struct BufferMark {
    // Compared as an address and not read through. The size is needed beside it, since an edit in
    // place can keep the address and change the length.
    const void* data = nullptr;
    qsizetype size = 0;
    bool operator==(const BufferMark&) const = default;
};

// The fallback for field types without an overload below. It keeps a copy of the value, so a new
// field type that holds long content by value needs an overload of its own.
template <typename Value> Value markOf(const Value& value)
{
    return value;
}

BufferMark markOf(const QString& text)
{
    return { text.constData(), text.size() };
}

BufferMark markOf(const SharedBytes& bytes)
{
    return { bytes.data(), qsizetype(bytes.size()) };
}

std::optional<BufferMark> markOf(const std::optional<SharedBytes>& bytes)
{
    return bytes ? std::optional(markOf(*bytes)) : std::nullopt;
}

// The flag keeps a text and bytes apart even if their marks came out equal.
std::pair<bool, BufferMark> markOf(const QuorvaneDocument& document)
{
    const QString* text = document.textValue();
    return { text != nullptr, text ? markOf(*text) : markOf(*document.binaryValue()) };
}

// Lists the members of HexEntry by hand, so a member added there has to be added here, or a change
// to it goes untold.
auto markOf(const std::optional<TabFields::HexEntry>& entry)
{
    using Mark = std::tuple<BufferMark, DecodedTextEncoding, std::optional<BufferMark>, bool, qsizetype>;
    return entry ? std::optional(Mark { markOf(entry->editor), entry->sourceTextEncoding,
               markOf(entry->sourceTextRawBytes), entry->isDirty, entry->unreadableByteCount })
                 : std::nullopt;
}

// The marks stand in the order in which withEachTabField visits the fields, and changesIn pairs
// them with the fields by that order alone.
auto marksOf(const TabFields& fields)
{
    return withEachTabField(
        fields, [](const auto&... field) { return std::make_tuple(markOf(field.value)...); });
}

} // namespace

// The tab as its verbs tell it apart, taken before a change: every field, each with the change that
// tells of it (withEachTabField), so that the answer derived from it misses none.
class QuorvaneDocumentState::Snapshot {
public:
    explicit Snapshot(const TabFields& fields)
        : marks_(marksOf(fields))
    {
    }

    // Goes through the fields and the stored marks in step and joins the change of each field
    // whose mark differs. If only the editor got a new buffer, the answer is the editor's change
    // and nothing else. A text replaced by an equal one in another buffer counts as changed.
    TabChanges changesIn(const TabFields& now) const
    {
        return withEachTabField(now, [this](const auto&... field) {
            return std::apply(
                [&](const auto&... before) {
                    TabChanges changes;
                    ((changes |= markOf(field.value) == before ? TabChanges() : field.change), ...);
                    return changes;
                },
                marks_);
        });
    }

private:
    // Deduced from marksOf, so the type follows the field list without a second listing to keep up
    // to date.
    decltype(marksOf(std::declval<const TabFields&>())) marks_;
};

namespace {

// Sets `field` to `value` and answers `change` when that changed it.
template <typename Field, typename Value> TabChanges assign(Field& field, Value&& value, TabChange change)
{
    // Compares by value, unlike Snapshot: an equal text in another buffer is no change, and the
    // field keeps the buffer it had.
    if (field == value)
        return {};
    field = std::forward<Value>(value);
    return change;
}

} // namespace

// Replaces the content with a file's text and ends the hex view. The bytes as read are kept beside
// it, so that enterHexView can show what the file holds rather than the text encoded again.
TabChanges QuorvaneDocumentState::loadText(
    const QUrl& url, DecodedText decoded, SharedBytes bytesAsRead, std::optional<DiskVersion> version)
{
    const Snapshot before(fields_);
    // Has to come before the move into the original below. Both then share one buffer until the
    // text is edited.
    fields_.editor = decoded.text;
    fields_.binary = {};
    fields_.hexViewEnabled = false;
    fields_.originalDocument = QuorvaneDocument::text(std::move(decoded.text));
    fields_.currentFileURL = url;
    fields_.diskVersion = std::move(version);
    fields_.sourceTextEncoding = decoded.encoding;
    fields_.sourceTextRawBytes = std::move(bytesAsRead);
    fields_.hexEntry = std::nullopt;
    fields_.rawBytesAreContent = false;
    fields_.unreadableByteCount = 0;
    fields_.isDirty = false;
    fields_.largeBinaryAccepted = false;
    return before.changesIn(fields_);
}

TabChanges QuorvaneDocumentState::loadBytes(
    const QUrl& url, SharedBytes bytes, std::optional<DiskVersion> version, BytesAsRead asRead)
{
    const Snapshot before(fields_);
    putBytes(url, std::move(bytes), std::move(version), asRead);
    return before.changesIn(fields_);
}

// Takes no snapshot and tells nothing itself: loadBytes and loadKorvidFile wrap it in theirs, so
// that the latter's extra fields end up in the same answer. The bytes are copied to the original
// and the raw bytes before they are moved into the grid.
void QuorvaneDocumentState::putBytes(
    const QUrl& url, SharedBytes bytes, std::optional<DiskVersion> version, BytesAsRead asRead)
{
    fields_.diskVersion = std::move(version);
    fields_.originalDocument = QuorvaneDocument::binary(bytes);
    fields_.sourceTextRawBytes = asRead == BytesAsRead::kept ? std::optional(bytes) : std::nullopt;
    fields_.binary = std::move(bytes);
    // A selection made in the previous bytes could reach past the end of the new ones.
    fields_.binarySelection = {};
    fields_.editor.clear();
    fields_.hexViewEnabled = true;
    fields_.currentFileURL = url;
    fields_.sourceTextEncoding = DecodedTextEncoding::utf8;
    fields_.hexEntry = std::nullopt;
    fields_.rawBytesAreContent = false;
    fields_.unreadableByteCount = 0;
    fields_.isDirty = false;
}

// Sets only what is known at the read. The render text and the compact nodes come later through
// showKorvidRender.
TabChanges QuorvaneDocumentState::loadKorvidFile(const QUrl& url, SharedBytes bytes,
    std::optional<DiskVersion> version, const QString& detectedFormat, std::optional<QString> specOverride)
{
    const Snapshot before(fields_);
    putBytes(url, std::move(bytes), std::move(version), BytesAsRead::kept);
    fields_.isKorvidFile = true;
    fields_.korvidDetectedFormat = detectedFormat;
    fields_.korvidSpecOverride = std::move(specOverride);
    fields_.largeBinaryAccepted = false;
    fields_.selectedNodePath = std::nullopt;
    fields_.hideRaw = false;
    return before.changesIn(fields_);
}

// Swaps the bytes under the same file. Unlike loadKorvidFile it keeps the selected node, the spec
// override and the hidden raw pane, so the user's view survives the reload.
TabChanges QuorvaneDocumentState::reloadKorvidBytes(SharedBytes bytes, std::optional<DiskVersion> version)
{
    const Snapshot before(fields_);
    fields_.originalDocument = QuorvaneDocument::binary(bytes);
    fields_.sourceTextRawBytes = bytes;
    fields_.binary = std::move(bytes);
    fields_.diskVersion = std::move(version);
    fields_.isDirty = false;
    return before.changesIn(fields_);
}

// Forgets the path alone; the content, the disk version and the dirty mark stay.
TabChanges QuorvaneDocumentState::dropFile()
{
    return assign(fields_.currentFileURL, std::nullopt, TabChange::file);
}

TabChanges QuorvaneDocumentState::restoreFromFile(bool read, SharedBytes bytes,
    std::optional<DiskVersion> version, std::optional<DecodedText> decoded, bool textOriginal,
    std::optional<QString> unsaved, const std::optional<std::vector<std::uint8_t>>& unsavedBytes)
{
    const Snapshot before(fields_);
    fields_.restoreFromFile(read, std::move(bytes), std::move(version), std::move(decoded), textOriginal,
        std::move(unsaved), unsavedBytes);
    return before.changesIn(fields_);
}

// The higher generation lets a read that noted an earlier number be recognised as overtaken.
// Without a file the present URL stays; it is not cleared.
TabChanges QuorvaneDocumentState::startLoading(std::optional<QUrl> file)
{
    ++fields_.sourceLoadGeneration;
    TabChanges changes = assign(fields_.sourceFileLoading, true, TabChange::other);
    if (file)
        changes |= assign(fields_.currentFileURL, std::move(file), TabChange::file);
    return changes;
}

// Outdates the read under way but leaves sourceFileLoading set, which is for stopLoading to clear.
void QuorvaneDocumentState::supersedeLoading()
{
    ++fields_.sourceLoadGeneration;
}

TabChanges QuorvaneDocumentState::stopLoading()
{
    return assign(fields_.sourceFileLoading, false, TabChange::other);
}

// Leaves isDirty and the raw bytes to settleChangedText. Until that has run, sourceTextRawBytes
// may still belong to the old text, and enterHexView would show those bytes.
TabChanges QuorvaneDocumentState::setText(QString text)
{
    // Compared before the move. The new buffer is taken even when the text is equal, though
    // nothing is told then.
    const bool same = text == fields_.editor;
    fields_.editor = std::move(text);
    return same ? TabChanges() : TabChanges(TabChange::text);
}

// Shows the raw bytes where there are some, else the text as UTF-8. The editor and the original
// stay untouched.
TabChanges QuorvaneDocumentState::enterHexView()
{
    const Snapshot before(fields_);
    fields_.binary
        = fields_.sourceTextRawBytes ? *fields_.sourceTextRawBytes : SharedBytes(utf8Bytes(fields_.editor));
    // Keeps what leaveHexViewUnedited puts back, including the dirty mark, so that looking at the
    // bytes and returning changes nothing in the document.
    fields_.hexEntry = HexEntry { fields_.editor, fields_.sourceTextEncoding, fields_.sourceTextRawBytes,
        fields_.isDirty, fields_.unreadableByteCount };
    fields_.binarySelection = {};
    fields_.hexViewEnabled = true;
    return before.changesIn(fields_);
}

TabChanges QuorvaneDocumentState::leaveHexViewUnedited()
{
    // There is no entry after a byte edit or when the tab was loaded as bytes; leaveHexViewAsText
    // is the way out then.
    if (!fields_.hexEntry)
        return {};
    const Snapshot before(fields_);
    std::optional<HexEntry> entry = std::exchange(fields_.hexEntry, std::nullopt);
    fields_.hexViewEnabled = false;
    fields_.editor = std::move(entry->editor);
    fields_.sourceTextEncoding = entry->sourceTextEncoding;
    fields_.sourceTextRawBytes = std::move(entry->sourceTextRawBytes);
    fields_.isDirty = entry->isDirty;
    fields_.unreadableByteCount = entry->unreadableByteCount;
    return before.changesIn(fields_);
}

// The caller supplies the text read from the grid and how many bytes could not be read. For the
// bytes 41 FF that is "A" with one replacement character and a count of 1, so the raw bytes remain
// the content; encoding the text again would give 41 EF BF BD.
TabChanges QuorvaneDocumentState::leaveHexViewAsText(QString reading, qsizetype unreadable)
{
    const Snapshot before(fields_);
    fields_.hexViewEnabled = false;
    fields_.hexEntry = std::nullopt;
    fields_.editor = std::move(reading);
    fields_.sourceTextEncoding = DecodedTextEncoding::utf8;
    fields_.sourceTextRawBytes = fields_.binary;
    fields_.rawBytesAreContent = unreadable > 0;
    // Bytes that are all UTF-8 keep what an earlier reading lost: their U+FFFD came from it.
    if (unreadable > 0) {
        // differsFromOriginal reads the view flag, the raw bytes and rawBytesAreContent, so it may
        // only be asked once those are set above. With a count of 0 the dirty mark stays as it
        // was.
        fields_.unreadableByteCount = unreadable;
        fields_.isDirty = fields_.differsFromOriginal();
    }
    return before.changesIn(fields_);
}

// The callback works on the bytes and the selection in place and answers whether it changed the
// bytes.
TabChanges QuorvaneDocumentState::editBytes(
    const std::function<bool(SharedBytes& bytes, IndexRange& selection)>& change)
{
    const Snapshot before(fields_);
    // Even without a byte change the callback may have moved the selection, so the snapshot still
    // decides what is told.
    if (!change(fields_.binary, fields_.binarySelection))
        return before.changesIn(fields_);
    fields_.isDirty = true;
    // The stored text no longer matches the bytes; kept, it would let leaveHexViewUnedited throw
    // the edit away.
    fields_.hexEntry = std::nullopt;
    // Changed in place: the buffer may be the same one, which the snapshot does not tell apart.
    return before.changesIn(fields_) | TabChange::other;
}

// Makes what was just written the new original. From the text view, `written` holds the UTF-8
// bytes of the editor; when it is empty the raw bytes were written as they stood, and
// sourceTextRawBytes must be set.
TabChanges QuorvaneDocumentState::saved(
    std::optional<DiskVersion> version, std::optional<SharedBytes> written)
{
    const Snapshot before(fields_);
    fields_.diskVersion = std::move(version);
    if (fields_.hexViewEnabled) {
        // The original becomes bytes even if it was a text before, because the grid was written.
        // The raw bytes are dropped, as they may predate the edits.
        fields_.originalDocument = QuorvaneDocument::binary(fields_.binary);
        fields_.sourceTextRawBytes = std::nullopt;
    } else if (!written) {
        fields_.originalDocument = QuorvaneDocument::binary(*fields_.sourceTextRawBytes);
    } else {
        fields_.originalDocument = QuorvaneDocument::text(fields_.editor);
        fields_.sourceTextEncoding = DecodedTextEncoding::utf8;
        fields_.sourceTextRawBytes = std::move(written);
        // The replacement characters are now part of the saved text itself, so no bytes count as
        // unread any longer.
        fields_.unreadableByteCount = 0;
    }
    fields_.isDirty = false;
    return before.changesIn(fields_);
}

TabChanges QuorvaneDocumentState::followPutBack(const FileWriting& writing)
{
    const std::optional<DiskVersion> before = fields_.diskVersion;
    // The qualification is needed: inside the class the member's name hides the free function.
    // That one updates the version in place, hence the copy taken for the comparison.
    Quorvane::followPutBack(fields_.diskVersion, writing);
    return fields_.diskVersion == before ? TabChanges() : TabChanges(TabChange::file);
}

TabChanges QuorvaneDocumentState::savedAs(const QUrl& file, std::optional<AppMode> mode)
{
    TabChanges changes = assign(fields_.currentFileURL, std::optional(file), TabChange::file);
    // A mode that comes with the new file is recorded as not chosen. Without one, both the mode
    // and that record stay.
    if (mode)
        changes |= setMode(*mode, false);
    return changes;
}

TabChanges QuorvaneDocumentState::revert()
{
    const Snapshot before(fields_);
    // The kind of the original decides the view, not the view in use: a tab read as text returns
    // to the grid if its original is bytes.
    if (const SharedBytes* bytes = fields_.originalDocument.binaryValue()) {
        fields_.binary = *bytes;
        fields_.binarySelection = {};
        fields_.editor.clear();
        fields_.hexViewEnabled = true;
    } else {
        fields_.editor = *fields_.originalDocument.textValue();
        fields_.binary = {};
        fields_.hexViewEnabled = false;
    }
    fields_.unreadableByteCount = 0;
    fields_.isDirty = false;
    return before.changesIn(fields_);
}

// The text stays the same, so a comparison with a text original would find no difference. The
// dirty mark is therefore set outright, and the raw bytes become those a UTF-8 save would hold.
TabChanges QuorvaneDocumentState::convertToUTF8()
{
    const Snapshot before(fields_);
    fields_.sourceTextEncoding = DecodedTextEncoding::utf8;
    fields_.sourceTextRawBytes = SharedBytes(utf8Bytes(fields_.editor));
    fields_.isDirty = true;
    // Changed even when it was already: the title and header tell of it again.
    return before.changesIn(fields_) | TabChange::dirty;
}

// Drops the raw bytes, so that enterHexView encodes the editor instead. Unlike convertToUTF8 it
// leaves the dirty mark alone.
TabChanges QuorvaneDocumentState::takeTextAsUTF8()
{
    const Snapshot before(fields_);
    fields_.sourceTextEncoding = DecodedTextEncoding::utf8;
    fields_.sourceTextRawBytes = std::nullopt;
    return before.changesIn(fields_);
}

TabChanges QuorvaneDocumentState::settleChangedText(const MatchingEnds* known, bool asRead)
{
    const Snapshot before(fields_);
    // Cleared first, or differsFromOriginal would compare the old raw bytes and miss the edit in
    // the editor.
    fields_.rawBytesAreContent = false;
    fields_.isDirty = fields_.differsFromOriginal(known);
    // Raw bytes describe the text only while it is as it was read; after any other edit they would
    // be stale.
    if (!asRead)
        fields_.sourceTextRawBytes = std::nullopt;
    return before.changesIn(fields_);
}

// An empty `chosen` keeps the record of whether the mode was chosen, as showKorvidRender relies
// on.
TabChanges QuorvaneDocumentState::setMode(AppMode mode, std::optional<bool> chosen)
{
    TabChanges changes = assign(fields_.mode, mode, TabChange::mode);
    if (chosen)
        changes |= assign(fields_.modeChosen, *chosen, TabChange::other);
    return changes;
}

TabChanges QuorvaneDocumentState::setError(std::optional<QString> message, bool aboutSession)
{
    return assign(fields_.lastErrorIsAboutSession, aboutSession, TabChange::error)
        | assign(fields_.lastError, std::move(message), TabChange::error);
}

TabChanges QuorvaneDocumentState::setHideRaw(bool hide)
{
    TabChanges changes = assign(fields_.hideRaw, hide, TabChange::other);
    // The preview chrome comes back along with the raw pane, but only on a real change. It needs
    // no change of its own, since both fields are told as TabChange::other.
    if (changes && !hide)
        fields_.hidePreviewChrome = false;
    return changes;
}

TabChanges QuorvaneDocumentState::setPreviewChromeHidden(bool hide)
{
    return assign(fields_.hidePreviewChrome, hide, TabChange::other);
}

TabChanges QuorvaneDocumentState::setPreviewTab(PreviewTab tab)
{
    return assign(fields_.previewTab, tab, TabChange::other);
}

TabChanges QuorvaneDocumentState::setSelectedNodePath(std::optional<QString> path)
{
    return assign(fields_.selectedNodePath, std::move(path), TabChange::other);
}

TabChanges QuorvaneDocumentState::setSvgPreviewBackground(PreviewBackground background)
{
    return assign(fields_.svgPreviewBackground, background, TabChange::other);
}

TabChanges QuorvaneDocumentState::setSvgPreviewFrame(bool frame)
{
    return assign(fields_.svgPreviewFrame, frame, TabChange::other);
}

TabChanges QuorvaneDocumentState::setBinarySelection(IndexRange selection)
{
    return assign(fields_.binarySelection, selection, TabChange::other);
}

TabChanges QuorvaneDocumentState::setHexWidth(int width)
{
    return assign(fields_.hexWidth, width, TabChange::other);
}

// Records that the width was fitted; setHexWidth leaves that flag as it is.
TabChanges QuorvaneDocumentState::fitHexWidth(int width)
{
    return assign(fields_.hexWidthAutoset, true, TabChange::other)
        | assign(fields_.hexWidth, width, TabChange::other);
}

TabChanges QuorvaneDocumentState::setSelectedTransformId(std::optional<QString> id)
{
    return assign(fields_.selectedTransformId, std::move(id), TabChange::other);
}

TabChanges QuorvaneDocumentState::setInitialFragment(std::optional<QString> fragment)
{
    return assign(fields_.initialFragment, std::move(fragment), TabChange::other);
}

TabChanges QuorvaneDocumentState::setPersistence(QuorvaneDocumentPersistence persistence)
{
    return assign(fields_.persistence, persistence, TabChange::other);
}

TabChanges QuorvaneDocumentState::setScratchText(QString text)
{
    return assign(fields_.scratchText, std::move(text), TabChange::other);
}

// Told without comparing, so setting equal options counts as a change too.
TabChanges QuorvaneDocumentState::setAsciiOptions(ZephCore::AsciiExtractOptions options)
{
    fields_.asciiOptions = std::move(options);
    return TabChange::other;
}

// Stays accepted until loadText or loadKorvidFile takes it back.
TabChanges QuorvaneDocumentState::acceptLargeBinary()
{
    return assign(fields_.largeBinaryAccepted, true, TabChange::other);
}

TabChanges QuorvaneDocumentState::leaveKorvidFile()
{
    const Snapshot before(fields_);
    // The old value is remembered because the flag is already cleared when the preview tab is
    // checked below.
    const bool wasKorvidFile = std::exchange(fields_.isKorvidFile, false);
    fields_.korvidRenderText.clear();
    fields_.korvidCompactNodes.reset();
    fields_.korvidDetectedFormat = std::nullopt;
    fields_.korvidSpecOverride = std::nullopt;
    fields_.korvidBusy = false;
    // Outdates format work still under way, so that its result can be told from one for the
    // present state.
    ++fields_.korvidWorkGeneration;
    // Only a format-engine file has compact rows.
    if (wasKorvidFile && fields_.previewTab == PreviewTab::compact)
        fields_.previewTab = PreviewTab::tree;
    return before.changesIn(fields_);
}

TabChanges QuorvaneDocumentState::startKorvidWork()
{
    fields_.korvidBusy = true;
    ++fields_.korvidWorkGeneration;
    // Told even when it was busy: the work under way is another one now.
    return TabChange::korvid;
}

// Leaves the generation alone, and tells nothing if no work was marked as busy.
TabChanges QuorvaneDocumentState::endKorvidWork()
{
    return assign(fields_.korvidBusy, false, TabChange::korvid);
}

TabChanges QuorvaneDocumentState::showKorvidRender(
    QString text, std::shared_ptr<const std::vector<CompactDisplayNode>> compactNodes, AppMode mode)
{
    // A result whose compact form has no rows (a root with fields and no children) opens on the
    // full tree rather than on an empty pane.
    const bool hasCompactRows = compactNodes && !compactNodes->empty();
    fields_.korvidRenderText = std::move(text);
    fields_.korvidCompactNodes = std::move(compactNodes);
    // Told without comparing, so a render equal to the last one is announced as well. korvidBusy
    // stays set until endKorvidWork.
    TabChanges changes = TabChange::korvid | TabChange::korvidRender;
    changes |= setMode(mode);
    changes |= setPreviewTab(hasCompactRows ? PreviewTab::compact : PreviewTab::tree);
    return changes;
}

// Records the choice only; the text and nodes shown stay until the next showKorvidRender.
TabChanges QuorvaneDocumentState::setKorvidSpecOverride(std::optional<QString> format)
{
    return assign(fields_.korvidSpecOverride, std::move(format), TabChange::korvid);
}

TabChanges QuorvaneDocumentState::setKorvidDetectedFormat(std::optional<QString> format)
{
    return assign(fields_.korvidDetectedFormat, std::move(format), TabChange::korvid);
}

} // namespace Quorvane
