// The window's side of the session file: tabs to entries and back, and the save rules.
#include "Quorvane/Core/ContentView.h"

#include "Quorvane/Core/QuorvaneSessionStore.h"
#include "Quorvane/Core/TextDecoder.h"
#include "Platform/FileSystem.h"

namespace Quorvane {

namespace {

// A file error becomes an empty result, so a tab whose file has gone or cannot be read falls
// through to its next source instead of ending the restore. Other exceptions still pass through.
std::optional<std::vector<std::uint8_t>> fileBytes(const QUrl& url)
{
    try {
        return Platform::readFileBytes(url.toLocalFile().toStdString());
    } catch (const Platform::FileError&) {
        return std::nullopt;
    }
}

// Tries the sources in order and stops at the first that gives text: the stored editor text, the
// file as it is now, then the original document. If none does, the editor keeps what blank() gave
// it.
void restoreText(QuorvaneDocumentState& state, const QuorvaneSessionDocument& entry)
{
    if (entry.editorPayload) {
        // A payload that cannot be turned back into text does not end the search; the file is
        // tried next.
        if (std::optional<QString> text = entry.editorPayload->text()) {
            state.editor = std::move(*text);
            return;
        }
    }
    if (state.currentFileURL) {
        if (std::optional<std::vector<std::uint8_t>> bytes = fileBytes(*state.currentFileURL)) {
            if (std::optional<DecodedText> decoded = TextDecoder::decode(*bytes)) {
                // A copy, because the same text is moved into originalDocument below.
                state.editor = decoded->text;
                state.sourceTextEncoding = decoded->encoding;
                state.sourceTextRawBytes = std::move(*bytes);
                // The stored original gives way to what was just read, so editor and original
                // start out equal to the file's present content.
                state.originalDocument = QuorvaneDocument::text(std::move(decoded->text));
                return;
            }
        }
    }
    if (const QString* original = state.originalDocument.textValue())
        state.editor = *original;
}

// The same order for a hex-view tab: stored bytes, the file, then the original if it is binary.
void restoreBytes(QuorvaneDocumentState& state, const QuorvaneSessionDocument& entry)
{
    if (entry.binaryPayload) {
        state.binary = *entry.binaryPayload;
    } else if (std::optional<std::vector<std::uint8_t>> bytes
               = state.currentFileURL ? fileBytes(*state.currentFileURL) : std::nullopt) {
        state.binary = std::move(*bytes);
        // Taken from state.binary because the line above has already moved the vector away.
        state.sourceTextRawBytes = state.binary;
    } else if (const SharedBytes* original = state.originalDocument.binaryValue()) {
        state.binary = *original;
    }
    if (entry.editorPayload)
        state.editor = entry.editorPayload->text().value_or(QString());
}

} // namespace

// Gives nothing for an ephemeral tab, which saveSessionState then leaves out. document() is the
// way back: a field added here is lost on restore unless it is read there too.
std::optional<QuorvaneSessionDocument> ContentView::sessionDocument(const QuorvaneDocumentState& document)
{
    if (document.persistence == QuorvaneDocumentPersistence::ephemeral)
        return std::nullopt;
    QuorvaneSessionDocument entry;
    entry.id = document.id;
    entry.persistence = document.persistence;
    entry.mode = document.mode;
    entry.selectedTransformId = document.selectedTransformId;
    if (document.currentFileURL)
        entry.currentFilePath = document.currentFileURL->toLocalFile();
    entry.sourceTextEncoding = document.sourceTextEncoding;
    entry.isDirty = document.isDirty;
    entry.hideRaw = document.hideRaw;
    entry.previewTab = document.previewTab;
    entry.svgPreviewBackground = document.svgPreviewBackground;
    entry.svgPreviewFrame = document.svgPreviewFrame;
    // The original is either text or bytes, so a null textValue() is what allows binaryValue() to
    // be dereferenced unchecked.
    if (const QString* text = document.originalDocument.textValue())
        entry.originalDocument.value = CompressedStringPayload(*text);
    else
        entry.originalDocument.value = document.originalDocument.binaryValue()->toVector();
    // A clean tab with a file is read again from it; only other tabs keep their current content.
    const bool keepsContent = !document.currentFileURL || document.isDirty;
    // At most one payload is stored. An untitled hex tab keeps its bytes and an edited file in the
    // text view keeps its text, while a clean tab with a file keeps neither, which is what sends
    // restoreText or restoreBytes to the disk.
    if (keepsContent && document.hexViewEnabled)
        entry.binaryPayload = document.binary.toVector();
    else if (keepsContent)
        entry.editorPayload = CompressedStringPayload(document.editor);
    entry.hexViewEnabled = document.hexViewEnabled;
    entry.isKorvidFile = document.isKorvidFile;
    entry.korvidDetectedFormat = document.korvidDetectedFormat;
    entry.korvidSpecOverride = document.korvidSpecOverride;
    return entry;
}

// Starts from a blank state, so whatever the entry does not carry has its default. An ephemeral
// entry is refused here as well, even if a session file should hold one.
std::optional<QuorvaneDocumentState> ContentView::document(const QuorvaneSessionDocument& entry)
{
    if (entry.persistence == QuorvaneDocumentPersistence::ephemeral)
        return std::nullopt;
    QuorvaneDocumentState state = QuorvaneDocumentState::blank();
    state.id = entry.id;
    state.persistence = entry.persistence;
    state.mode = entry.mode;
    state.selectedTransformId = entry.selectedTransformId;
    state.sourceTextEncoding = entry.sourceTextEncoding;
    state.isDirty = entry.isDirty;
    state.hideRaw = entry.hideRaw;
    state.previewTab = entry.previewTab;
    state.svgPreviewBackground = entry.svgPreviewBackground;
    state.svgPreviewFrame = entry.svgPreviewFrame;
    state.hexViewEnabled = entry.hexViewEnabled;
    state.isKorvidFile = entry.isKorvidFile;
    state.korvidDetectedFormat = entry.korvidDetectedFormat;
    state.korvidSpecOverride = entry.korvidSpecOverride;
    if (entry.currentFilePath)
        state.currentFileURL = QUrl::fromLocalFile(*entry.currentFilePath);
    // An original text that cannot be unpacked becomes an empty one. The other alternative is
    // fetched by position, so the order of the variant's types matters here.
    if (const auto* text = std::get_if<CompressedStringPayload>(&entry.originalDocument.value))
        state.originalDocument = QuorvaneDocument::text(text->text().value_or(QString()));
    else
        state.originalDocument = QuorvaneDocument::binary(std::get<1>(entry.originalDocument.value));
    // Must follow the file URL and the original document, since both functions fall back on them
    // and may replace fields set above, such as the encoding.
    if (state.hexViewEnabled)
        restoreBytes(state, entry);
    else
        restoreText(state, entry);
    return state;
}

bool ContentView::takesPartInSession() const
{
    // Qualified because this member's own name hides the free function that takes the payload.
    return Quorvane::takesPartInSession(initialPayload);
}

// The argument is ignored: a forced save does the same as an ordinary one.
void ContentView::saveSessionState(bool /*force*/)
{
    // Once closing the last tab has cleared the session, a later save from this window must not
    // bring it back.
    if (sessionClearedByLastClose || !takesPartInSession())
        return;
    QuorvaneSessionFile file{selectedDocumentID, {}};
    for (const QuorvaneDocumentState& tab : documents) {
        if (std::optional<QuorvaneSessionDocument> entry = sessionDocument(tab))
            file.documents.push_back(std::move(*entry));
    }
    // A window with no tabs, or with ephemeral ones alone, clears the store rather than saving an
    // empty list.
    if (file.documents.empty())
        sessionStore_.clear();
    else
        sessionStore_.save(file);
}

void ContentView::clearSessionAfterClosingLastTab(const QuorvaneDocumentState& closedTab)
{
    // Closing a tab that is not restorable leaves the stored session as it was.
    if (!takesPartInSession() || closedTab.persistence != QuorvaneDocumentPersistence::restorable)
        return;
    sessionStore_.clear();
    sessionClearedByLastClose = true;
}

} // namespace Quorvane
