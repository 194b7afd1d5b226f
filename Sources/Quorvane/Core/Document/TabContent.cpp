/*
 * Rewrites the content fields of one tab state, held by reference, when content is read, restored,
 * edited in the hex view, saved or reverted. The usual path is a Look taken first, then the field
 * writes, then changesIn, which compares the tab with that Look and returns the set of changes; a
 * Look taken after a write would miss that write. editBytes builds its answer by hand and
 * settleChangedText returns nothing. The original document is the baseline for
 * differsFromOriginal, which also reads the view flag and the bytes as read, so these fields have
 * to agree.
 */
#include "Quorvane/Core/Document/TabContent.h"

#include <utility>

namespace Quorvane {

TabChanges TabContent::loadText(
    const QUrl& url, DecodedText decoded, SharedBytes bytesAsRead, std::optional<DiskVersion> version)
{
    const Look before(tab_);
    // Copied, not moved: the original still needs the same text, and its move further down leaves
    // decoded.text unspecified.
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
    return before.changesIn(tab_);
}

TabChanges TabContent::loadBytes(
    const QUrl& url, SharedBytes bytes, std::optional<DiskVersion> version, BytesAsRead asRead)
{
    const Look before(tab_);
    tab_.diskVersion = std::move(version);
    tab_.originalDocument = QuorvaneDocument::binary(bytes);
    tab_.sourceTextRawBytes = asRead == BytesAsRead::kept ? std::optional(bytes) : std::nullopt;
    // The move comes last because the original and the bytes as read are both made from the same
    // parameter above.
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
    return before.changesIn(tab_);
}

TabChanges TabContent::loadFormat(const QUrl& url, SharedBytes bytes, std::optional<DiskVersion> version,
    const QString& detectedFormat, std::optional<QString> specOverride)
{
    // Taken before the nested loadBytes, whose own answer is dropped: this outer comparison covers
    // its writes as well as the ones below.
    const Look before(tab_);
    loadBytes(url, std::move(bytes), std::move(version), BytesAsRead::kept);
    tab_.isKorvidFile = true;
    tab_.korvidDetectedFormat = detectedFormat;
    tab_.korvidSpecOverride = std::move(specOverride);
    tab_.largeBinaryAccepted = false;
    tab_.selectedNodePath = std::nullopt;
    tab_.hideRaw = false;
    return before.changesIn(tab_);
}

TabChanges TabContent::reloadFormatBytes(SharedBytes bytes, std::optional<DiskVersion> version)
{
    // The URL, the detected format and the selected node stay as they are, which is what sets a
    // reload apart from loadFormat.
    const Look before(tab_);
    tab_.originalDocument = QuorvaneDocument::binary(bytes);
    tab_.sourceTextRawBytes = bytes;
    tab_.binary = std::move(bytes);
    tab_.diskVersion = std::move(version);
    tab_.isDirty = false;
    return before.changesIn(tab_);
}

TabChanges TabContent::fail()
{
    const Look before(tab_);
    tab_.currentFileURL = std::nullopt;
    return before.changesIn(tab_);
}

TabChanges TabContent::takeContentOf(QuorvaneDocumentState&& filled)
{
    // The URL, the dirty flag and the error line are not taken over, so the tab keeps its own
    // values for them.
    const Look before(tab_);
    tab_.editor = std::move(filled.editor);
    tab_.originalDocument = std::move(filled.originalDocument);
    tab_.binary = std::move(filled.binary);
    tab_.sourceTextRawBytes = std::move(filled.sourceTextRawBytes);
    tab_.sourceTextEncoding = filled.sourceTextEncoding;
    tab_.hexViewEnabled = filled.hexViewEnabled;
    tab_.diskVersion = std::move(filled.diskVersion);
    return before.changesIn(tab_);
}

TabChanges TabContent::restoreFromFile(std::optional<QString> failure, SharedBytes bytes,
    std::optional<DiskVersion> version, std::optional<DecodedText> decoded, bool textOriginal,
    std::optional<QString> unsaved, const std::optional<std::vector<std::uint8_t>>& unsavedBytes)
{
    const Look before(tab_);
    // Set ahead of the branches, so a failed read records the version passed in too. No branch
    // writes isDirty: the flag stays as the tab had it.
    tab_.diskVersion = std::move(version);
    if (failure) {
        tab_.lastError = std::move(failure);
        // The only use of textOriginal: with no content to judge by, it picks the kind of the
        // empty original.
        tab_.originalDocument = textOriginal ? QuorvaneDocument::text({}) : QuorvaneDocument::binary({});
        if (tab_.hexViewEnabled && unsavedBytes)
            tab_.binary = *unsavedBytes;
        tab_.editor = unsaved.value_or(QString());
        return before.changesIn(tab_);
    }
    if (tab_.hexViewEnabled) {
        // The text behind the bytes of a text file, as a tab that entered the hex view holds it: Copy
        // hands it back.
        tab_.editor = unsaved.value_or(decoded && !unsavedBytes ? decoded->text : QString());
        // A text file keeps a text original even in the hex view; differsFromOriginal then
        // compares the bytes with the bytes as read set below. The text can be moved only now,
        // since the editor line above may still copy it.
        tab_.originalDocument
            = decoded ? QuorvaneDocument::text(std::move(decoded->text)) : QuorvaneDocument::binary(bytes);
        tab_.sourceTextRawBytes = bytes;
        tab_.binary = unsavedBytes ? SharedBytes(*unsavedBytes) : bytes;
        return before.changesIn(tab_);
    }
    if (!decoded) {
        // Unsaved text wins over bytes that do not decode: it stays in the text view against an
        // empty text original, and the file's bytes are not kept.
        if (unsaved) {
            tab_.originalDocument = QuorvaneDocument::text({});
            tab_.editor = std::move(*unsaved);
            return before.changesIn(tab_);
        }
        // Bytes that are not text any more: shown as bytes, as a launch shows them.
        tab_.hexViewEnabled = true;
        tab_.originalDocument = QuorvaneDocument::binary(bytes);
        tab_.sourceTextRawBytes = bytes;
        tab_.binary = bytes;
        return before.changesIn(tab_);
    }
    // Copied, because the comparison with the unsaved text and the editor below still need it.
    tab_.originalDocument = QuorvaneDocument::text(decoded->text);
    // Unsaved text the file holds now is the file's, read as it is.
    if (unsaved && *unsaved == decoded->text)
        unsaved.reset();
    // Returns before the encoding and bytes as read are set: those describe the file's text, which
    // this unsaved text is not. Had the file held "ab" and the unsaved text been "ab" too, it
    // would have been reset above and the file's encoding and bytes taken.
    if (unsaved) {
        tab_.editor = std::move(*unsaved);
        return before.changesIn(tab_);
    }
    tab_.editor = std::move(decoded->text);
    tab_.sourceTextEncoding = decoded->encoding;
    tab_.sourceTextRawBytes = bytes;
    return before.changesIn(tab_);
}

TabChanges TabContent::enterHexView()
{
    const Look before(tab_);
    // The text's UTF-8 is only the fallback. A UTF-16LE file holding "é" shows its own bytes E9
    // 00, not C3 A9.
    tab_.binary = tab_.sourceTextRawBytes ? *tab_.sourceTextRawBytes : SharedBytes(utf8Bytes(tab_.editor));
    tab_.hexEntry = QuorvaneDocumentState::HexEntry { tab_.editor, tab_.sourceTextEncoding,
        tab_.sourceTextRawBytes, tab_.isDirty, tab_.unreadableByteCount };
    tab_.binarySelection = {};
    tab_.hexViewEnabled = true;
    return before.changesIn(tab_);
}

TabChanges TabContent::leaveHexViewUnedited()
{
    if (!tab_.hexEntry)
        return {};
    const Look before(tab_);
    // Taking the entry out also clears it, so a second call finds none and returns an empty set.
    std::optional<QuorvaneDocumentState::HexEntry> entry = std::exchange(tab_.hexEntry, std::nullopt);
    tab_.hexViewEnabled = false;
    tab_.editor = std::move(entry->editor);
    tab_.sourceTextEncoding = entry->sourceTextEncoding;
    tab_.sourceTextRawBytes = std::move(entry->sourceTextRawBytes);
    tab_.isDirty = entry->isDirty;
    tab_.unreadableByteCount = entry->unreadableByteCount;
    return before.changesIn(tab_);
}

TabChanges TabContent::leaveHexViewAsText(QString reading, qsizetype unreadable)
{
    const Look before(tab_);
    tab_.hexViewEnabled = false;
    tab_.hexEntry = std::nullopt;
    tab_.editor = std::move(reading);
    tab_.sourceTextEncoding = DecodedTextEncoding::utf8;
    tab_.sourceTextRawBytes = tab_.binary;
    // Must be set before differsFromOriginal runs below, which reads it. Bytes 41 FF read as "A"
    // and U+FFFD; encoding that text again gives 41 EF BF BD, so only the raw bytes can stand for
    // the content.
    tab_.rawBytesAreContent = unreadable > 0;
    // Bytes that are all UTF-8 keep what an earlier reading lost: their U+FFFD came from it.
    if (unreadable > 0) {
        tab_.unreadableByteCount = unreadable;
        tab_.isDirty = differsFromOriginal(tab_);
    }
    return before.changesIn(tab_);
}

TabChanges TabContent::editBytes(const std::function<bool(SharedBytes& bytes, IndexRange& selection)>& change)
{
    if (!change(tab_.binary, tab_.binarySelection))
        return {};
    // Changed in place: the buffer may be the same one, so the change is not told by the look.
    TabChanges changes = TabChange::bytes;
    // Reports the dirty change only on the edit that turns a clean tab dirty; later edits report
    // bytes alone.
    if (!std::exchange(tab_.isDirty, true))
        changes |= TabChange::dirty;
    // Without an entry leaveHexViewUnedited does nothing, so the text from before the edit cannot
    // come back over the changed bytes.
    tab_.hexEntry = std::nullopt;
    return changes;
}

TabChanges TabContent::saved(std::optional<DiskVersion> version, std::optional<SharedBytes> written)
{
    const Look before(tab_);
    tab_.diskVersion = std::move(version);
    // The view decides first: in the hex view the shown bytes become the original whatever
    // `written` holds.
    if (tab_.hexViewEnabled) {
        tab_.originalDocument = QuorvaneDocument::binary(tab_.binary);
        tab_.sourceTextRawBytes = std::nullopt;
    } else if (!written) {
        // Requires bytes as read to be present: with the hex view off and nothing in `written`,
        // they are what was saved.
        tab_.originalDocument = QuorvaneDocument::binary(*tab_.sourceTextRawBytes);
    } else {
        tab_.originalDocument = QuorvaneDocument::text(tab_.editor);
        tab_.sourceTextEncoding = DecodedTextEncoding::utf8;
        tab_.sourceTextRawBytes = std::move(written);
        tab_.unreadableByteCount = 0;
    }
    tab_.isDirty = false;
    return before.changesIn(tab_);
}

TabChanges TabContent::revert()
{
    const Look before(tab_);
    // The kind of the original picks the view, not the view the tab is in: a tab showing bytes
    // over a text original returns to text.
    if (const SharedBytes* bytes = tab_.originalDocument.binaryValue()) {
        tab_.binary = *bytes;
        tab_.binarySelection = {};
        tab_.editor.clear();
        tab_.hexViewEnabled = true;
    } else {
        tab_.editor = *tab_.originalDocument.textValue();
        tab_.binary = {};
        tab_.hexViewEnabled = false;
    }
    tab_.unreadableByteCount = 0;
    tab_.isDirty = false;
    return before.changesIn(tab_);
}

TabChanges TabContent::convertToUTF8()
{
    const Look before(tab_);
    tab_.sourceTextEncoding = DecodedTextEncoding::utf8;
    tab_.sourceTextRawBytes = SharedBytes(utf8Bytes(tab_.editor));
    // Set outright, not worked out by comparison: the text still equals its original, so
    // differsFromOriginal would find no difference although the encoding has changed.
    tab_.isDirty = true;
    return before.changesIn(tab_);
}

void TabContent::settleChangedText(
    const std::function<bool(const QuorvaneDocumentState&)>& differs, bool asRead)
{
    // Cleared before `differs` is asked, because differsFromOriginal would otherwise compare the
    // old raw bytes and overlook the new text.
    tab_.rawBytesAreContent = false;
    tab_.isDirty = differs(tab_);
    if (!asRead)
        tab_.sourceTextRawBytes = std::nullopt;
}

TabChanges TabContent::takeTextAsUTF8()
{
    const Look before(tab_);
    tab_.sourceTextEncoding = DecodedTextEncoding::utf8;
    tab_.sourceTextRawBytes = std::nullopt;
    return before.changesIn(tab_);
}

// Keeps addresses and sizes that are only compared, never read through. Absent bytes as read are
// held as a null pointer. Reading through a const tab matters: data() on a non-const QString could
// detach and change the address.
TabContent::Look::Look(const QuorvaneDocumentState& tab)
    : text_(tab.editor.constData())
    , textSize_(tab.editor.size())
    , bytes_(tab.binary.data())
    , bytesSize_(tab.binary.size())
    , bytesAsRead_(tab.sourceTextRawBytes ? tab.sourceTextRawBytes->data() : nullptr)
    , encoding_(tab.sourceTextEncoding)
    , file_(tab.currentFileURL)
    , version_(tab.diskVersion)
    , dirty_(tab.isDirty)
    , mode_(tab.mode)
    , hexView_(tab.hexViewEnabled)
    , hideRaw_(tab.hideRaw)
    , hidePreviewChrome_(tab.hidePreviewChrome)
    , error_(tab.lastError)
{
}

TabChanges TabContent::Look::changesIn(const QuorvaneDocumentState& tab) const
{
    // A second Look of the tab as it is now puts both sides in the same form. Equal text in a new
    // buffer therefore counts as a text change.
    const Look now(tab);
    TabChanges changes;
    if (now.text_ != text_ || now.textSize_ != textSize_)
        changes |= TabChange::text;
    if (now.bytes_ != bytes_ || now.bytesSize_ != bytesSize_ || now.bytesAsRead_ != bytesAsRead_
        || now.encoding_ != encoding_)
        changes |= TabChange::bytes;
    if (now.file_ != file_ || now.version_ != version_)
        changes |= TabChange::file;
    if (now.dirty_ != dirty_)
        changes |= TabChange::dirty;
    if (now.mode_ != mode_)
        changes |= TabChange::mode;
    if (now.hexView_ != hexView_ || now.hideRaw_ != hideRaw_ || now.hidePreviewChrome_ != hidePreviewChrome_)
        changes |= TabChange::presentation;
    if (now.error_ != error_)
        changes |= TabChange::error;
    return changes;
}

bool TabContent::differsFromOriginal(const QuorvaneDocumentState& tab)
{
    // Raw bytes stand for the text here, so the editor is left out of it; a text original is
    // encoded as UTF-8 to compare.
    if (!tab.hexViewEnabled && tab.rawBytesAreContent && tab.sourceTextRawBytes) {
        if (const SharedBytes* original = tab.originalDocument.binaryValue())
            return *tab.sourceTextRawBytes != *original;
        return *tab.sourceTextRawBytes != utf8Bytes(*tab.originalDocument.textValue());
    }
    if (const QString* original = tab.originalDocument.textValue()) {
        if (!tab.hexViewEnabled)
            return tab.editor != *original;
        // The bytes as read come first, so a UTF-16LE "é" shown as E9 00 is unchanged; against the
        // UTF-8 C3 A9 it would look edited. UTF-8 serves only when there are none.
        return tab.binary != tab.sourceTextRawBytes.value_or(utf8Bytes(*original));
    }
    const SharedBytes& bytes = *tab.originalDocument.binaryValue();
    // A binary original shown as text is compared through the text's UTF-8, so text read from
    // valid UTF-8 bytes matches until it is edited.
    return tab.hexViewEnabled ? tab.binary != bytes : utf8Bytes(tab.editor) != bytes;
}

} // namespace Quorvane
