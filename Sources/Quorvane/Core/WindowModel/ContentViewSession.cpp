// The window's side of the session file: tabs to entries and back, and the save rules.
#include "Quorvane/Core/WindowModel/ContentView.h"

#include "Platform/DescriptorPath.h"
#include "Quorvane/Core/Bytes/KorvidFileSupport.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Loading/FileLoad.h"
#include "Quorvane/Core/Session/QuorvaneSessionStore.h"
#include "Quorvane/Core/Session/SessionWriter.h"

#include <QFile>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

bool namesDescriptor(const QUrl& file)
{
    return Platform::descriptorPath(QFile::encodeName(file.toLocalFile()).toStdString()).has_value();
}

// How a restored tab reads its file: as text when it shows text or its original is one, else
// as bytes.
FileLoad::Wish restoreWish(bool hexViewEnabled, bool textOriginal)
{
    FileLoad::Wish wish;
    wish.as = !hexViewEnabled || textOriginal ? FileLoad::Wish::As::text : FileLoad::Wish::As::bytes;
    return wish;
}

// The file of a tab whose entry kept its content but no original (an older session): the bytes
// as read and the tab's version of the file; none when it cannot be read.
std::optional<FileLoad> readFile(TabFields& state, FileLoad::Wish::As as)
{
    FileLoad::Wish wish;
    wish.as = as;
    FileLoad load = FileLoad::read(*state.currentFileURL, wish);
    if (!load.wasRead())
        return std::nullopt;
    state.diskVersion = load.version;
    return load;
}

void restoreText(TabFields& state, const QuorvaneSessionDocument& entry)
{
    if (entry.editorPayload) {
        if (std::optional<QString> text = entry.editorPayload->text()) {
            state.editor = std::move(*text);
            return;
        }
    }
    if (state.currentFileURL) {
        if (std::optional<FileLoad> load = readFile(state, FileLoad::Wish::As::text);
            load && load->kind == FileLoad::Kind::text) {
            state.editor = load->decoded->text;
            state.sourceTextEncoding = load->decoded->encoding;
            state.sourceTextRawBytes = std::move(load->bytes);
            state.originalDocument = QuorvaneDocument::text(std::move(load->decoded->text));
            return;
        }
    }
    if (const QString* original = state.originalDocument.textValue())
        state.editor = *original;
}

void restoreBytes(TabFields& state, const QuorvaneSessionDocument& entry)
{
    if (entry.binaryPayload) {
        state.binary = *entry.binaryPayload;
    } else if (std::optional<FileLoad> load
        = state.currentFileURL ? readFile(state, FileLoad::Wish::As::bytes) : std::nullopt) {
        state.binary = std::move(load->bytes);
        state.sourceTextRawBytes = state.binary;
    } else if (const SharedBytes* original = state.originalDocument.binaryValue()) {
        state.binary = *original;
    }
    if (entry.editorPayload)
        state.editor = entry.editorPayload->text().value_or(QString());
}

// The content of a tab whose entry kept no copy of its file, from the file read again.
void applyFileContent(TabFields& state, FileLoad load, bool textOriginal, std::optional<QString> unsaved,
    const std::optional<std::vector<std::uint8_t>>& unsavedBytes)
{
    const bool read = load.wasRead();
    if (!read)
        state.lastError = load.failureMessage(*state.currentFileURL);
    state.restoreFromFile(read, std::move(load.bytes), std::move(load.version), std::move(load.decoded),
        textOriginal, std::move(unsaved), unsavedBytes);
}

// The tab's text or bytes and its original, from the entry, else from its file.
void restoreContent(TabFields& state, const QuorvaneSessionDocument& entry)
{
    if (entry.originalDocument.inFile && state.currentFileURL) {
        const bool textOriginal
            = std::holds_alternative<CompressedStringPayload>(entry.originalDocument.value);
        state.originalDocument = textOriginal ? QuorvaneDocument::text({}) : QuorvaneDocument::binary({});
        // A large file with nothing unsaved is read once the window shows (the window controller
        // starts that), so that it never holds up the launch.
        const bool unsaved = entry.editorPayload || entry.binaryPayload;
        if (!unsaved && fileSize(*state.currentFileURL).value_or(0) > ContentView::restoredInBackgroundSize) {
            state.sourceFileLoading = true;
            return;
        }
        std::optional<QString> unsavedText;
        if (entry.editorPayload)
            unsavedText = entry.editorPayload->text().value_or(QString());
        applyFileContent(state,
            FileLoad::read(*state.currentFileURL, restoreWish(state.hexViewEnabled, textOriginal)),
            textOriginal, std::move(unsavedText), entry.binaryPayload);
        return;
    }
    if (const auto* text = std::get_if<CompressedStringPayload>(&entry.originalDocument.value))
        state.originalDocument = QuorvaneDocument::text(text->text().value_or(QString()));
    else
        state.originalDocument = QuorvaneDocument::binary(std::get<1>(entry.originalDocument.value));
    if (state.hexViewEnabled)
        restoreBytes(state, entry);
    else
        restoreText(state, entry);
}

} // namespace

std::optional<QuorvaneSessionDocument> ContentView::sessionDocument(const QuorvaneDocumentState& tab)
{
    return sessionDocument(tab.fields());
}

std::optional<QuorvaneSessionDocument> ContentView::sessionDocument(const TabFields& tab)
{
    if (tab.persistence == QuorvaneDocumentPersistence::ephemeral)
        return std::nullopt;
    // A tab whose file is still being read (a launch's, an open's, a reload's, a restored one's)
    // is kept as a clean reference to its file, read again on restore: what it shows meanwhile,
    // empty or the text the read replaces, is not its content.
    std::optional<TabFields> pending;
    if (tab.sourceFileLoading && tab.currentFileURL) {
        pending = tab;
        pending->isDirty = false;
        // One that shows nothing of the file yet is kept as the file tab the read makes of it.
        if (tab.origin == QuorvaneDocumentOrigin::invocation || (!tab.hexViewEnabled && !tab.isKorvidFile)) {
            const std::optional<QString> format = KorvidFileSupport::specNameForFile(*tab.currentFileURL);
            const bool bytes = opensAsBytes(*tab.currentFileURL, format.has_value());
            pending->hexViewEnabled = bytes;
            pending->originalDocument = bytes ? QuorvaneDocument::binary({}) : QuorvaneDocument::text({});
            if (bytes && pending->mode == AppMode::automatic)
                pending->mode = AppMode::plain;
            pending->isKorvidFile = format.has_value();
            pending->korvidDetectedFormat = format;
            pending->korvidSpecOverride = format;
        }
    }
    // A descriptor's path (/dev/stdin, /dev/fd/N) names another file in the next process: the tab
    // is kept by its content alone.
    if (tab.currentFileURL && namesDescriptor(*tab.currentFileURL)) {
        if (!pending)
            pending = tab;
        pending->currentFileURL.reset();
    }
    const TabFields& document = pending ? *pending : tab;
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
    // The original of a tab with a file is what the file holds: it is read again on restore.
    const QString* originalText = document.originalDocument.textValue();
    if (document.currentFileURL)
        entry.originalDocument = originalText ? SessionDocumentPayload { CompressedStringPayload {}, true }
                                              : SessionDocumentPayload { std::vector<std::uint8_t> {}, true };
    else if (originalText)
        entry.originalDocument.value = CompressedStringPayload(*originalText);
    else
        entry.originalDocument.value = document.originalDocument.binaryValue()->toVector();
    // A clean tab with a file is read again from it; only other tabs keep their current content.
    const bool keepsContent = !document.currentFileURL || document.isDirty;
    if (keepsContent && document.hexViewEnabled)
        entry.binaryPayload = document.binary.toVector();
    else if (keepsContent)
        entry.editorPayload = CompressedStringPayload(document.editor);
    // What the unsaved content was made from: a save after the restore asks when the file moved on.
    if (document.currentFileURL && keepsContent)
        entry.diskVersion = document.diskVersion;
    entry.unreadableByteCount = document.unreadableByteCount;
    entry.hexViewEnabled = document.hexViewEnabled;
    entry.isKorvidFile = document.isKorvidFile;
    entry.korvidDetectedFormat = document.korvidDetectedFormat;
    entry.korvidSpecOverride = document.korvidSpecOverride;
    return entry;
}

std::optional<QuorvaneDocumentState> ContentView::document(const QuorvaneSessionDocument& entry)
{
    if (entry.persistence == QuorvaneDocumentPersistence::ephemeral)
        return std::nullopt;
    TabFields state = TabFields::blank();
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
    state.unreadableByteCount = entry.unreadableByteCount;
    if (entry.currentFilePath && !namesDescriptor(QUrl::fromLocalFile(*entry.currentFilePath)))
        state.currentFileURL = QUrl::fromLocalFile(*entry.currentFilePath);
    restoreContent(state, entry);
    const bool unsaved = entry.editorPayload || entry.binaryPayload;
    // Unsaved content its file holds now (a save a crash cut off, restored since) is saved, and
    // the tab is tied to the file as read.
    if (unsaved && entry.originalDocument.inFile && state.currentFileURL && !state.sourceFileLoading
        && !state.lastError && state.diskVersion && !state.differsFromOriginal()) {
        state.isDirty = false;
        return QuorvaneDocumentState(std::move(state));
    }
    // Unsaved content stays tied to the file it was made from, not to the file as read now. When
    // the entry does not say which, nothing tells that the file relates to the content: its save
    // asks before it writes over the file.
    if (state.currentFileURL && unsaved)
        state.diskVersion = entry.diskVersion.value_or(DiskVersion::unknown());
    return QuorvaneDocumentState(std::move(state));
}

TabChanges ContentView::finishRestoringFromFile(QuorvaneDocumentState& tab, FileLoad load)
{
    const bool read = load.wasRead();
    const bool textOriginal = tab.originalDocument().textValue() != nullptr;
    return tab.restoreFromFile(read, std::move(load.bytes), std::move(load.version), std::move(load.decoded),
               textOriginal, std::nullopt, std::nullopt)
        | tab.stopLoading();
}

FileLoad::Wish ContentView::restoredFileWish(const QuorvaneDocumentState& tab)
{
    return restoreWish(tab.hexViewEnabled(), tab.originalDocument().textValue() != nullptr);
}

bool ContentView::takesPartInSession() const
{
    return Quorvane::takesPartInSession(initialPayload);
}

void ContentView::saveSessionState(bool /*force*/)
{
    if (sessionClearedByLastClose || !takesPartInSession())
        return;
    std::vector<TabFields> restorable;
    std::vector<std::size_t> longTexts;
    for (const QuorvaneDocumentState& tab : documents_) {
        if (tab.persistence() != QuorvaneDocumentPersistence::restorable)
            continue;
        restorable.push_back(tab.fields());
        // The source view edits the text in place: a share held by the write while it runs would
        // make the next keystroke copy the text and the edit history take it whole. The write
        // gets a copy of its own, made now, in a pause of the typing; a text it does not keep is
        // not held at all.
        QString& text = restorable.back().editor;
        const bool kept
            = (!tab.currentFileURL() || (tab.isDirty() && !tab.sourceFileLoading())) && !tab.hexViewEnabled();
        if (!kept)
            text = QString();
        else if (text.size() < copiedApartUnits)
            text = QString(text.constData(), text.size());
        else
            longTexts.push_back(restorable.size() - 1);
    }
    writeSession(std::move(restorable), std::move(longTexts));
}

void ContentView::clearSessionAfterClosingLastTab(const QuorvaneDocumentState& closedTab)
{
    if (!takesPartInSession() || closedTab.persistence() != QuorvaneDocumentPersistence::restorable)
        return;
    writeSession({});
    sessionClearedByLastClose = true;
}

void ContentView::writeSession(std::vector<TabFields> tabs, std::vector<std::size_t> longTexts)
{
    // Compressing a long text and encoding large bytes take seconds: done where the write runs.
    // The tabs share their texts with the window's and are let go of as soon as they are encoded:
    // an edit in place while a share is held copies the whole text.
    struct Held {
        std::mutex mutex;
        std::condition_variable copied;
        bool copying = false;
        std::vector<TabFields> tabs;
    };
    auto held = std::make_shared<Held>();
    held->tabs = std::move(tabs);
    // Copying a text of many megabytes faults in a page at a time, longer than a key may wait: a
    // thread of its own copies the long texts at once and lets go of their shares.
    if (!longTexts.empty()) {
        held->copying = true;
        const auto copyApart = [held, longTexts = std::move(longTexts)] {
            const std::lock_guard lock(held->mutex);
            for (const std::size_t index : longTexts) {
                QString& text = held->tabs[index].editor;
                text = QString(text.constData(), text.size());
            }
            held->copying = false;
            held->copied.notify_all();
        };
        try {
            std::thread(copyApart).detach();
        } catch (const std::system_error&) {
            copyApart(); // no thread to be had: copied here, as short texts are
        }
    }
    auto write = [&store = sessionStore_, selected = selectedDocumentID_, held]() -> std::optional<QString> {
        QuorvaneSessionFile file { selected, {} };
        {
            std::unique_lock lock(held->mutex);
            held->copied.wait(lock, [&held] { return !held->copying; });
            for (const TabFields& tab : held->tabs) {
                if (std::optional<QuorvaneSessionDocument> entry = sessionDocument(tab))
                    file.documents.push_back(std::move(*entry));
            }
            std::vector<TabFields>().swap(held->tabs);
        }
        if (file.documents.empty())
            return store.clear();
        return store.save(file);
    };
    if (sessionWriter_)
        sessionWriter_->submit(std::move(write));
    else
        sessionSaveFailure = write();
}

} // namespace Quorvane
