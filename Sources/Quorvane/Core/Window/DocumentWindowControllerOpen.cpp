/*
 * Opens files into tabs and reloads them from disk. A request to open ends in openFileInDocument,
 * which goes to the tab that already shows the file or adds a blank one, then hands the bytes to
 * the format engine, the binary path or the text path. Those paths fill the active tab, so the new
 * tab must be selected before they run. Reloading asks before edits are lost, then uses the same
 * text and binary paths, or a new render for a format-engine file. A confirmation can let the
 * active tab change, so its id is compared afterwards.
 */
#include "Quorvane/Core/Window/DocumentWindowController.h"

#include "Quorvane/Core/Window/CommandBus.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Bytes/KorvidFileSupport.h"
#include "Quorvane/Core/Window/QuorvaneMenuAction.h"
#include "Quorvane/Core/Document/TextDecoder.h"
#include "Quorvane/Core/Window/WindowPrompter.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// Used in whole-number division for the size prompt, so fractions are cut: 157,810,688 bytes, or
// 150.5 MiB, shows as 150.
constexpr qint64 mebibyte = 1'048'576;

QString couldNotRead(const QUrl& url, const QString& description)
{
    return u"Could not read "_s + lastPathComponent(url) + u": "_s + description;
}

// The message a failed or refused whole-file read leaves in the error line.
QString readFailureMessage(const QUrl& url, const FileReading& reading)
{
    return reading.status == FileReading::Status::refused ? binaryRefusalMessage(url, reading.size)
                                                          : couldNotRead(url, reading.errorDescription);
}

} // namespace

void DocumentWindowController::subscribeFileCommands()
{
    bus_.observe(QuorvaneMenuAction::openFile, this, [this](const CommandNotification& notification) {
        handleOpenFileCommand(notification.object, notification.userInfo);
    });
    bus_.observe(QuorvaneMenuAction::reloadFile, this,
                 [this](const CommandNotification&) { reloadCurrentFileFromDisk(); });
    bus_.observe(QuorvaneMenuAction::reloadAsBinary, this,
                 [this](const CommandNotification&) { reloadCurrentFileAsBinary(); });
}

// Opens the local file given as the object, or asks for files when the object is anything else.
// The optional mode and fragment count only when they are strings.
void DocumentWindowController::handleOpenFileCommand(const QVariant& object, const QVariantMap& userInfo)
{
    std::optional<AppMode> modeOverride;
    bool forceHex = false;
    if (const QVariant mode = userInfo.value(u"mode"_s); mode.typeId() == QMetaType::QString) {
        const QString lowered = mode.toString().toLower();
        if (lowered == u"hex") {
            modeOverride = AppMode::plain;
            forceHex = true;
        } else {
            // An unknown mode name becomes automatic. That is still an override, so the file name
            // is not used to infer a mode, as it is when no mode is given.
            modeOverride = appModeFromRawValue(lowered).value_or(AppMode::automatic);
        }
    }
    std::optional<QString> fragment;
    if (const QVariant given = userInfo.value(u"fragment"_s); given.typeId() == QMetaType::QString)
        fragment = given.toString();
    std::vector<QUrl> files;
    if (object.typeId() == QMetaType::QUrl && object.toUrl().isLocalFile())
        files.push_back(object.toUrl());
    else
        files = prompter_.chooseFilesToOpen(u"Open File"_s);
    // When several files are chosen, they share the same mode, hex wish and fragment.
    for (const QUrl& file : files)
        openFileInDocument(file, modeOverride, forceHex, fragment);
}

void DocumentWindowController::openFilesFromPanel()
{
    for (const QUrl& file : prompter_.chooseFilesToOpen(u"Open File"_s))
        openFileInDocument(file);
}

void DocumentWindowController::openFileInDocument(const QUrl& url, std::optional<AppMode> modeOverride, bool forceHex,
                                                  std::optional<QString> initialFragment)
{
    // Both sides of the comparison are standardized, so two spellings of one path can lead to the
    // same tab.
    const QUrl wanted = standardizedFileURL(url);
    const auto& tabs = view_->documents;
    const auto shown = std::find_if(tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) {
        return tab.currentFileURL && standardizedFileURL(*tab.currentFileURL) == wanted;
    });
    if (shown != tabs.end()) {
        // The file is not read again; the mode and the hex wish give way to what the tab shows.
        selectDocument(shown->id);
        if (initialFragment)
            view_->activeDocument().initialFragment = std::move(initialFragment);
        emit stateChanged();
        return;
    }
    // Adding a tab may move the whole list in memory, so the iterator from the search above must
    // not be used after this.
    view_->documents.push_back(QuorvaneDocumentState::blank());
    // The steps below write to the active tab, so the blank one has to become active before
    // anything is loaded.
    selectDocument(view_->documents.back().id);
    view_->activeDocument().initialFragment = std::move(initialFragment);

    // Read once, sized first: a file above the hex limit is refused before any byte is read.
    FileReading reading = readWholeFile(url, binaryRefusalSize);
    // The new tab stays open and carries the refusal in its error line.
    if (reading.status == FileReading::Status::refused) {
        view_->activeDocument().lastError = binaryRefusalMessage(url, reading.size);
        emit stateChanged();
        return;
    }
    // Stays empty after a failed read. The text or binary path then reads the file itself and
    // deals with the failure.
    std::optional<SharedBytes> data;
    if (reading.status == FileReading::Status::read) {
        // One buffer from here on: the tab's bytes, its original and its bytes as read share it.
        data = SharedBytes(std::move(reading.bytes));
        // A known file name is tried before the signature. A match wins even when hex was asked
        // for, and setUpKorvidFile turns the hex view on anyway.
        if (openAsKorvidByExtension(url, *data) || openAsKorvidIfRecognized(url, *data))
            return;
    }
    const std::optional<AppMode> mode = modeOverride ? modeOverride : inferredAppModeFromURL(url);
    if (forceHex || isBinaryExtension(pathExtension(url)))
        openBinary(url, mode, std::move(data));
    else
        openText(url, mode, std::move(data));
}

bool DocumentWindowController::openAsKorvidIfRecognized(const QUrl& url, const SharedBytes& data)
{
    // The signature decides; the parse is left to the background render, whose failure shows in
    // the error line. Parsing here would hold the window for seconds on a large file.
    const std::optional<QString> format = engine_->recognize(data);
    if (!format)
        return false;
    // No override is set, so a later render goes by the recognised format alone.
    setUpKorvidFile(view_->activeDocument(), url, data, *format, std::nullopt);
    return true;
}

// The spec found from the file name is passed as the override too, which openAsKorvidIfRecognized
// leaves empty.
bool DocumentWindowController::openAsKorvidByExtension(const QUrl& url, const SharedBytes& data)
{
    const std::optional<QString> name = KorvidFileSupport::specNameForFile(url);
    if (!name)
        return false;
    setUpKorvidFile(view_->activeDocument(), url, data, *name, name);
    return true;
}

void DocumentWindowController::openBinary(const QUrl& url, std::optional<AppMode> modeOverride)
{
    openBinary(url, modeOverride, std::nullopt);
}

// Fills the active tab with the file's bytes in the hex view. Size limits, the prompt and the read
// come first, so a refusal, a cancel or a failed read leaves the tab's earlier bytes and text in
// place; the Korvid state is already cleared by then.
void DocumentWindowController::openBinary(const QUrl& url, std::optional<AppMode> modeOverride,
                                          std::optional<SharedBytes> alreadyRead)
{
    const QUuid id = view_->activeDocument().id;
    clearKorvidState(view_->activeDocument());
    // Bytes in hand give the size directly. When the size of a file cannot be found, both checks
    // are skipped and the read below applies the upper limit.
    if (const std::optional<qint64> size =
            alreadyRead ? std::optional<qint64>(static_cast<qint64>(alreadyRead->size())) : fileSize(url)) {
        if (*size > binaryRefusalSize) {
            view_->activeDocument().lastError = binaryRefusalMessage(url, *size);
            emit stateChanged();
            return;
        }
        // The accepted flag stays with the tab, so reloading a large binary does not ask again.
        // Opening text or a format-engine file in the tab resets it.
        if (*size > largeBinarySize && !view_->activeDocument().largeBinaryAccepted) {
            const bool open = prompter_.confirm(u"Large binary file"_s,
                                                u"%1 is %2 MiB. Editing may be slow. Open anyway?"_s.arg(
                                                    lastPathComponent(url), QString::number(*size / mebibyte)),
                                                u"Open"_s, u"Cancel"_s);
            // The alert runs the event loop: the tab may have gone or stopped being the active one.
            if (view_->activeDocument().id != id)
                return;
            if (!open) {
                emit stateChanged();
                return;
            }
            view_->activeDocument().largeBinaryAccepted = true;
        }
    }
    SharedBytes bytes;
    if (alreadyRead) {
        bytes = std::move(*alreadyRead);
    } else {
        // The limit is passed to the read as well, since the file may have grown after the size
        // check.
        FileReading reading = readWholeFile(url, binaryRefusalSize);
        if (reading.status != FileReading::Status::read) {
            view_->activeDocument().lastError = readFailureMessage(url, reading);
            emit stateChanged();
            return;
        }
        bytes = std::move(reading.bytes);
    }
    // Taken only now, because the prompt above may have changed the documents and left an earlier
    // reference dangling.
    QuorvaneDocumentState& tab = view_->activeDocument();
    tab.originalDocument = QuorvaneDocument::binary(bytes);
    tab.binary = std::move(bytes);
    tab.editor.clear();
    tab.currentFileURL = url;
    tab.sourceTextEncoding = DecodedTextEncoding::utf8;
    // For a plain binary tab the bytes live in binary alone; text and format-engine tabs also keep
    // them as read.
    tab.sourceTextRawBytes = std::nullopt;
    tab.hexEntry = std::nullopt;
    tab.rawBytesAreContent = false;
    tab.isDirty = false;
    tab.lastError = std::nullopt;
    tab.binarySelection = {};
    tab.hexViewEnabled = true;
    tab.mode = modeOverride.value_or(AppMode::plain);
    RecentFiles(settings_).add(url);
    finishLoadingActiveTab();
}

void DocumentWindowController::openText(const QUrl& url, std::optional<AppMode> modeOverride)
{
    openText(url, modeOverride, std::nullopt);
}

// Has three ends: a file over the limit leaves an error, decoded text fills the active tab, and a
// failed read or decode leads to the offer of hex mode.
void DocumentWindowController::openText(const QUrl& url, std::optional<AppMode> modeOverride,
                                        std::optional<SharedBytes> alreadyRead)
{
    const QUuid id = view_->activeDocument().id;
    clearKorvidState(view_->activeDocument());
    SharedBytes bytes;
    bool read = true;
    QString failure;
    if (alreadyRead) {
        bytes = std::move(*alreadyRead);
    } else {
        FileReading reading = readWholeFile(url, binaryRefusalSize);
        if (reading.status == FileReading::Status::refused) {
            view_->activeDocument().lastError = binaryRefusalMessage(url, reading.size);
            emit stateChanged();
            return;
        }
        // A failed read does not return here; its reason is kept for the error line in case hex
        // mode is declined.
        read = reading.status == FileReading::Status::read;
        failure = reading.errorDescription;
        bytes = std::move(reading.bytes);
    }
    std::optional<DecodedText> decoded;
    if (read) {
        decoded = TextDecoder::decode(bytes);
        if (!decoded)
            failure = u"Unsupported text encoding"_s;
    }
    if (decoded) {
        QuorvaneDocumentState& tab = view_->activeDocument();
        // Copied here because the same text is moved into the original document a few lines below.
        tab.editor = decoded->text;
        tab.binary = {};
        tab.hexViewEnabled = false;
        tab.originalDocument = QuorvaneDocument::text(std::move(decoded->text));
        tab.currentFileURL = url;
        tab.sourceTextEncoding = decoded->encoding;
        tab.sourceTextRawBytes = std::move(bytes);
        tab.hexEntry = std::nullopt;
        tab.rawBytesAreContent = false;
        tab.isDirty = false;
        tab.lastError = std::nullopt;
        tab.largeBinaryAccepted = false;
        // Without an override the tab keeps the mode it already has.
        if (modeOverride)
            tab.mode = *modeOverride;
        // No answer from the default leaves the tab's hideRaw as it is.
        if (const std::optional<bool> hideRaw = ContentView::defaultHideRawForOpenedFile(url, windowSettings_))
            tab.hideRaw = *hideRaw;
        RecentFiles(settings_).add(url);
        finishLoadingActiveTab();
        return;
    }
    const bool inHex = prompter_.confirm(u"File isn't valid UTF-8/UTF-16 text."_s,
                                         u"Open "_s + lastPathComponent(url) + u" in Hex mode instead?"_s,
                                         u"Open in Hex"_s, u"Cancel"_s);
    // The alert runs the event loop: the tab may have gone or stopped being the active one.
    if (view_->activeDocument().id != id)
        return;
    if (!inHex) {
        view_->activeDocument().lastError = couldNotRead(url, failure);
        emit stateChanged();
        return;
    }
    // The prompt may have stood open for some time, so the file is read afresh. If this read
    // fails, openBinary gets no bytes, tries once more and reports the error.
    FileReading again = readWholeFile(url, binaryRefusalSize);
    std::optional<SharedBytes> reread;
    if (again.status == FileReading::Status::read) {
        reread = SharedBytes(std::move(again.bytes));
        if (openAsKorvidIfRecognized(url, *reread) || openAsKorvidByExtension(url, *reread))
            return;
    }
    openBinary(url, AppMode::plain, std::move(reread));
}

void DocumentWindowController::finishLoadingActiveTab()
{
    // The new text is the file, not an edit: the bytes as read stay with it.
    std::optional<SharedBytes> raw = view_->activeDocument().sourceTextRawBytes;
    // The raw bytes are held aside across this call and put back after it, so nothing the cycle
    // does to that field lasts. A binary tab has none and ends with none.
    runChangeCycle();
    view_->activeDocument().sourceTextRawBytes = std::move(raw);
    emit editorTextReplaced();
    emit stateChanged();
}

// Gives the file to reload, or nothing when the reload must not go ahead: the tab cannot be
// written yet, has no file, the user cancels, or another tab became active during the prompt.
std::optional<QUrl> DocumentWindowController::fileToReload(const QString& reloading)
{
    // While the launch file is read the tab holds none of it yet.
    if (!canWriteOrHandBack())
        return std::nullopt;
    const std::optional<QUrl> file = view_->activeDocument().currentFileURL;
    if (!file)
        return std::nullopt;
    const QUuid id = view_->activeDocument().id;
    // Evaluation stops at the first answer that decides, so unchanged contents skip the prompt and
    // the id is compared only after a yes.
    if (documentContentsDifferFromOriginal()
        && (!prompter_.confirm(u"Discard unsaved changes?"_s,
                               reloading + u" re-reads "_s + lastPathComponent(*file)
                                   + u" from disk and replaces current unsaved edits."_s,
                               u"Reload"_s, u"Cancel"_s)
            || view_->activeDocument().id != id))
        return std::nullopt;
    return file;
}

void DocumentWindowController::reloadCurrentFileFromDisk()
{
    const std::optional<QUrl> file = fileToReload(u"Reloading"_s);
    if (!file)
        return;
    const QUrl url = *file;
    const QUuid id = view_->activeDocument().id;
    QuorvaneDocumentState& tab = view_->activeDocument();
    // Passed on as the override, so a mode the user chose outlives the reload instead of being
    // inferred again.
    const AppMode mode = tab.mode;
    // Kept because openText applies the default for a newly opened file, which would undo the
    // user's choice.
    const bool hideRaw = tab.hideRaw;
    if (tab.isKorvidFile) {
        FileReading reading = readWholeFile(url, binaryRefusalSize);
        // The check comes before any assignment, so after a failed read the tab still holds its
        // former bytes.
        if (reading.status != FileReading::Status::read) {
            // Silence here left the user believing the tab showed the file as it is now.
            tab.lastError = readFailureMessage(url, reading);
            emit stateChanged();
            return;
        }
        const SharedBytes bytes(std::move(reading.bytes));
        // The three fields share the new buffer, and the known format is kept; the text preview is
        // then rendered anew in the background.
        tab.originalDocument = QuorvaneDocument::binary(bytes);
        tab.sourceTextRawBytes = bytes;
        tab.binary = bytes;
        tab.isDirty = false;
        refreshKorvidRender();
    } else if (tab.hexViewEnabled || isBinaryExtension(pathExtension(url))) {
        openBinary(url, mode);
    } else {
        openText(url, mode);
        // openText can show a prompt, so the saved setting is put back only if the same tab is
        // still active.
        if (view_->activeDocument().id == id)
            view_->activeDocument().hideRaw = hideRaw;
        // Run again because openText ran its own change cycle before hideRaw was restored.
        runChangeCycle();
    }
    postFileStateChanged();
    postExportMenuStateChanged();
    emit stateChanged();
}

void DocumentWindowController::reloadCurrentFileAsBinary()
{
    // The mode comes from the file name, or is plain when the name gives none, and not from the
    // tab as in an ordinary reload. openBinary also clears the Korvid state, so a format-engine
    // tab becomes a plain binary one.
    if (const std::optional<QUrl> url = fileToReload(u"Reloading as binary"_s))
        openBinary(*url, inferredAppModeFromURL(*url).value_or(AppMode::plain));
}

} // namespace Quorvane
