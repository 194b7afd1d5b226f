#include "Quorvane/Core/Commands/FileCommands.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Bytes/KorvidFileSupport.h"
#include "Quorvane/Core/Commands/KorvidController.h"
#include "Quorvane/Core/Commands/TabCommands.h"
#include "Quorvane/Core/Commands/TransformCommands.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Document/FileWriting.h"
#include "Quorvane/Core/Document/TextDecoder.h"
#include "Quorvane/Core/Editor/SourceTextMirror.h"
#include "Quorvane/Core/Inspectors/JSONTreeParseCache.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Core/Shell/InvocationParser.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

#include "Platform/BoundedRead.h"
#include "Platform/FileSystem.h"
#include "Platform/LargeBuffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtMath>

#include <algorithm>
#include <future>
#include <system_error>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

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

void FileCommands::handleOpenFileCommand(const QVariant& object, const QVariantMap& userInfo)
{
    std::optional<AppMode> modeOverride;
    bool forceHex = false;
    if (const QVariant mode = userInfo.value(u"mode"_s); mode.typeId() == QMetaType::QString) {
        const QString lowered = mode.toString().toLower();
        if (lowered == u"hex") {
            modeOverride = AppMode::plain;
            forceHex = true;
        } else {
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
        files = window_.prompter().chooseFilesToOpen(u"Open File"_s);
    for (const QUrl& file : files)
        openFileInDocument(file, modeOverride, forceHex, fragment);
}

void FileCommands::openFilesFromPanel()
{
    for (const QUrl& file : window_.prompter().chooseFilesToOpen(u"Open File"_s))
        openFileInDocument(file);
}

void FileCommands::openFileInDocument(const QUrl& url, std::optional<AppMode> modeOverride, bool forceHex,
    std::optional<QString> initialFragment)
{
    const QUrl wanted = standardizedFileURL(url);
    const auto& tabs = window_.view().documents;
    const auto shown = std::find_if(tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) {
        return tab.currentFileURL && standardizedFileURL(*tab.currentFileURL) == wanted;
    });
    if (shown != tabs.end()) {
        // The file is not read again; the mode and the hex wish give way to what the tab shows.
        window_.tabs().selectDocument(shown->id);
        if (initialFragment)
            window_.view().activeDocument().initialFragment = std::move(initialFragment);
        window_.reportStateChanged();
        return;
    }
    window_.view().documents.push_back(QuorvaneDocumentState::blank());
    window_.tabs().selectDocument(window_.view().documents.back().id);
    window_.view().activeDocument().initialFragment = std::move(initialFragment);

    const std::optional<AppMode> mode = modeOverride ? modeOverride : inferredAppModeFromURL(url);
    // Read once, sized first: a file above the hex limit is refused before any byte is read. Only
    // a file smaller than a launch reads before its window shows is read here: reading, decoding
    // and sizing up a larger one would leave the window's keys waiting.
    FileReading reading = readWholeFile(url, InvocationParser::windowFirstSize - 1);
    if (reading.status == FileReading::Status::refused && reading.size <= binaryRefusalSize) {
        openInBackground(url, OpenWish { mode, forceHex });
        return;
    }
    // Neither a text nor bytes to show: no question about reading it another way.
    if (reading.status == FileReading::Status::refused || reading.status == FileReading::Status::notRegular) {
        window_.setLastError(readFailureMessage(url, reading));
        return;
    }
    std::optional<ReadFile> data;
    if (reading.status == FileReading::Status::read) {
        // One buffer from here on: the tab's bytes, its original and its bytes as read share it.
        data = ReadFile { SharedBytes(std::move(reading.bytes)), reading.version };
        // The format-engine setup takes the bytes alone.
        window_.view().activeDocument().diskVersion = reading.version;
        if (openAsKorvidByExtension(url, data->bytes) || openAsKorvidIfRecognized(url, data->bytes))
            return;
    }
    if (forceHex || isBinaryExtension(pathExtension(url)))
        openBinary(url, mode, std::move(data));
    else
        openText(url, mode, std::move(data));
}

bool FileCommands::openAsKorvidIfRecognized(const QUrl& url, const SharedBytes& data)
{
    // The signature decides; the parse is left to the background render, whose failure shows in
    // the error line. Parsing here would hold the window for seconds on a large file.
    const std::optional<QString> format = window_.korvid().formatEngine().recognize(data);
    if (!format)
        return false;
    window_.korvid().setUpKorvidFile(window_.view().activeDocument(), url, data, *format, std::nullopt);
    return true;
}

bool FileCommands::openAsKorvidByExtension(const QUrl& url, const SharedBytes& data)
{
    const std::optional<QString> name = KorvidFileSupport::specNameForFile(url);
    if (!name)
        return false;
    window_.korvid().setUpKorvidFile(window_.view().activeDocument(), url, data, *name, name);
    return true;
}

void FileCommands::openBinary(const QUrl& url, std::optional<AppMode> modeOverride)
{
    openBinary(url, modeOverride, std::nullopt);
}

void FileCommands::openBinary(
    const QUrl& url, std::optional<AppMode> modeOverride, std::optional<ReadFile> alreadyRead)
{
    const QUuid id = window_.view().activeDocument().id;
    KorvidController::clearKorvidState(window_.view().activeDocument());
    if (alreadyRead && alreadyRead->failure) {
        window_.setLastError(couldNotRead(url, *alreadyRead->failure));
        return;
    }
    if (const std::optional<qint64> size = alreadyRead
            ? std::optional<qint64>(static_cast<qint64>(alreadyRead->bytes.size()))
            : fileSize(url)) {
        if (*size > binaryRefusalSize) {
            window_.setLastError(binaryRefusalMessage(url, *size));
            return;
        }
        if (*size > largeBinarySize && !window_.view().activeDocument().largeBinaryAccepted) {
            const bool open = window_.prompter().confirm(u"Large binary file"_s,
                u"%1 is %2 MiB. Editing may be slow. Open anyway?"_s.arg(
                    lastPathComponent(url), QString::number(*size / mebibyte)),
                u"Open"_s, u"Cancel"_s);
            // The alert runs the event loop: the tab may have gone or stopped being the active one.
            if (!open || !window_.tabs().returnTo(id)) {
                window_.reportStateChanged();
                return;
            }
            window_.view().activeDocument().largeBinaryAccepted = true;
        }
    }
    ReadFile file;
    if (alreadyRead) {
        file = std::move(*alreadyRead);
    } else {
        FileReading reading = readWholeFile(url, binaryRefusalSize);
        if (reading.status != FileReading::Status::read) {
            window_.setLastError(readFailureMessage(url, reading));
            return;
        }
        file = ReadFile { std::move(reading.bytes), reading.version };
    }
    WindowEdit edit = window_.beginEdit();
    showBytes(
        window_.view().activeDocument(), url, modeOverride, std::move(file.bytes), std::move(file.version));
    finishLoadingActiveTab(edit);
}

void FileCommands::showBytes(QuorvaneDocumentState& tab, const QUrl& url, std::optional<AppMode> modeOverride,
    SharedBytes bytes, std::optional<DiskVersion> version)
{
    tab.diskVersion = std::move(version);
    tab.originalDocument = QuorvaneDocument::binary(bytes);
    tab.binary = std::move(bytes);
    tab.editor.clear();
    tab.currentFileURL = url;
    tab.sourceTextEncoding = DecodedTextEncoding::utf8;
    tab.sourceTextRawBytes = std::nullopt;
    tab.hexEntry = std::nullopt;
    tab.rawBytesAreContent = false;
    tab.unreadableByteCount = 0;
    tab.isDirty = false;
    window_.setLastError(tab, std::nullopt);
    tab.binarySelection = {};
    tab.hexViewEnabled = true;
    tab.mode = modeOverride.value_or(AppMode::plain);
    RecentFiles(window_.settings()).add(url);
}

void FileCommands::openText(const QUrl& url, std::optional<AppMode> modeOverride)
{
    openText(url, modeOverride, std::nullopt);
}

bool FileCommands::openText(const QUrl& url, std::optional<AppMode> modeOverride,
    std::optional<ReadFile> alreadyRead, std::optional<bool> keptHideRaw)
{
    const QUuid id = window_.view().activeDocument().id;
    KorvidController::clearKorvidState(window_.view().activeDocument());
    SharedBytes bytes;
    std::optional<DiskVersion> version;
    bool read = true;
    QString failure;
    std::optional<DecodedText> decoded;
    bool decodedAlready = false;
    if (alreadyRead) {
        bytes = std::move(alreadyRead->bytes);
        version = std::move(alreadyRead->version);
        if (alreadyRead->failure) {
            read = false;
            failure = *alreadyRead->failure;
        }
        if (alreadyRead->prepared) {
            decodedAlready = true;
            decoded = std::move(alreadyRead->prepared->decoded);
        }
    } else {
        FileReading reading = readWholeFile(url, binaryRefusalSize);
        if (reading.status == FileReading::Status::refused
            || reading.status == FileReading::Status::notRegular) {
            window_.setLastError(readFailureMessage(url, reading));
            return false;
        }
        read = reading.status == FileReading::Status::read;
        failure = reading.errorDescription;
        bytes = std::move(reading.bytes);
        version = std::move(reading.version);
    }
    if (read) {
        if (!decodedAlready)
            decoded = TextDecoder::decode(bytes);
        if (!decoded)
            failure = u"Unsupported text encoding"_s;
    }
    if (decoded) {
        WindowEdit edit = window_.beginEdit();
        QuorvaneDocumentState& tab = window_.view().activeDocument();
        showText(tab, url, modeOverride, std::move(bytes), std::move(version), std::move(*decoded));
        if (keptHideRaw)
            keepHideRaw(tab, *keptHideRaw);
        finishLoadingActiveTab(edit);
        return true;
    }
    const bool inHex = window_.prompter().confirm(u"File isn't valid UTF-8/UTF-16 text."_s,
        u"Open "_s + lastPathComponent(url) + u" in Hex mode instead?"_s, u"Open in Hex"_s, u"Cancel"_s);
    // The alert runs the event loop: the tab may have gone or stopped being the active one.
    QuorvaneDocumentState* asking = window_.documentWithID(id);
    if (!asking)
        return false;
    if (!inHex) {
        window_.setLastError(*asking, couldNotRead(url, failure));
        return false;
    }
    window_.tabs().returnTo(id);
    FileReading again = readWholeFile(url, binaryRefusalSize);
    std::optional<ReadFile> reread;
    if (again.status == FileReading::Status::read) {
        reread = ReadFile { SharedBytes(std::move(again.bytes)), again.version };
        // The format-engine setup takes the bytes alone.
        window_.view().activeDocument().diskVersion = again.version;
        if (openAsKorvidIfRecognized(url, reread->bytes) || openAsKorvidByExtension(url, reread->bytes))
            return false;
    }
    openBinary(url, AppMode::plain, std::move(reread));
    return false;
}

void FileCommands::showText(QuorvaneDocumentState& tab, const QUrl& url, std::optional<AppMode> modeOverride,
    SharedBytes bytes, std::optional<DiskVersion> version, DecodedText decoded)
{
    tab.editor = decoded.text;
    tab.binary = {};
    tab.hexViewEnabled = false;
    tab.originalDocument = QuorvaneDocument::text(std::move(decoded.text));
    tab.currentFileURL = url;
    tab.diskVersion = std::move(version);
    tab.sourceTextEncoding = decoded.encoding;
    tab.sourceTextRawBytes = std::move(bytes);
    tab.hexEntry = std::nullopt;
    tab.rawBytesAreContent = false;
    tab.unreadableByteCount = 0;
    tab.isDirty = false;
    window_.setLastError(tab, std::nullopt);
    tab.largeBinaryAccepted = false;
    if (modeOverride)
        tab.mode = *modeOverride;
    if (const std::optional<bool> hideRaw
        = ContentView::defaultHideRawForOpenedFile(url, window_.windowSettings()))
        tab.hideRaw = *hideRaw;
    RecentFiles(window_.settings()).add(url);
}

void FileCommands::finishLoadingActiveTab(WindowEdit& edit)
{
    // The new text is the file, not an edit: the bytes as read stay with it.
    window_.showEditorTextAsRead();
    edit.finish();
    window_.reportEditorTextReplaced();
    window_.reportStateChanged();
}

std::optional<QUrl> FileCommands::fileToReload(const QString& reloading)
{
    // While the launch file is read the tab holds none of it yet.
    if (!window_.canWriteOrHandBack())
        return std::nullopt;
    const std::optional<QUrl> file = window_.view().activeDocument().currentFileURL;
    if (!file)
        return std::nullopt;
    const QUuid id = window_.view().activeDocument().id;
    if (window_.contentsDifferFromOriginal(window_.view().activeDocument())
        && (!window_.prompter().confirm(u"Discard unsaved changes?"_s,
                reloading + u" re-reads "_s + lastPathComponent(*file)
                    + u" from disk and replaces current unsaved edits."_s,
                u"Reload"_s, u"Cancel"_s)
            || !window_.tabs().returnTo(id)))
        return std::nullopt;
    return file;
}

void FileCommands::reloadCurrentFileFromDisk()
{
    const std::optional<QUrl> file = fileToReload(u"Reloading"_s);
    if (!file)
        return;
    const QUrl url = *file;
    const QUuid id = window_.view().activeDocument().id;
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    const AppMode mode = tab.mode;
    const bool hideRaw = tab.hideRaw;
    // A file an open reads on a worker is read again on one: the window's keys would wait for it.
    if (const std::optional<qint64> size = fileSize(url);
        size && *size >= InvocationParser::windowFirstSize && *size <= binaryRefusalSize) {
        reloadInBackground(url);
        return;
    }
    if (tab.isKorvidFile) {
        FileReading reading = readWholeFile(url, binaryRefusalSize);
        if (reading.status != FileReading::Status::read) {
            // Silence here left the user believing the tab showed the file as it is now.
            window_.setLastError(readFailureMessage(url, reading));
            return;
        }
        WindowEdit edit = window_.beginEdit();
        const SharedBytes bytes(std::move(reading.bytes));
        tab.originalDocument = QuorvaneDocument::binary(bytes);
        tab.sourceTextRawBytes = bytes;
        tab.binary = bytes;
        tab.diskVersion = std::move(reading.version);
        tab.isDirty = false;
        edit.finish();
        // The rendering comes back later, as an edit of its own.
        window_.korvid().refreshKorvidRender();
    } else if (tab.hexViewEnabled || isBinaryExtension(pathExtension(url))) {
        openBinary(url, mode);
    } else if (!openText(url, mode, std::nullopt, hideRaw)) {
        // Not shown as text (refused, declined, or shown as bytes): the raw pane is put back all the same.
        WindowEdit edit = window_.beginEdit();
        if (window_.view().activeDocument().id == id)
            window_.view().activeDocument().hideRaw = hideRaw;
    }
    window_.postFileStateChanged();
    window_.postExportMenuStateChanged();
    window_.reportStateChanged();
}

void FileCommands::reloadCurrentFileAsBinary()
{
    if (const std::optional<QUrl> url = fileToReload(u"Reloading as binary"_s))
        openBinary(*url, inferredAppModeFromURL(*url).value_or(AppMode::plain));
}

void FileCommands::openInBackground(const QUrl& url, OpenWish wish)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    const QUuid id = tab.id;
    const int generation = ++tab.sourceLoadGeneration;
    const std::optional<QString> formatByName = KorvidFileSupport::specNameForFile(url);
    const bool asText = !formatByName && !wish.forceHex && !isBinaryExtension(pathExtension(url));
    {
        // Named while it loads, as a launch's tab is: the title says what comes, and a second
        // open of the file finds this tab instead of reading it again. Its mode comes first too,
        // as a launch's does: a mode that changed with the text would rank every transform
        // over the whole text on the window's thread.
        WindowEdit edit = window_.beginEdit();
        tab.sourceFileLoading = true;
        tab.currentFileURL = url;
        if (asText && wish.mode)
            tab.mode = *wish.mode;
    }
    const bool detect = asText && wish.mode.value_or(tab.mode) == AppMode::automatic;
    // As for the launch's file: the editor's buffer for the text is faulted in during the read.
    if (const std::optional<qint64> size = fileSize(url); asText && size)
        Platform::readyHeapSoonFor(qNextPowerOfTwo(quint64(2 * (*size + 1))));
    auto read = std::make_shared<BackgroundOpen>();
    window_.runner().run(
        [read, url, asText, detect, byName = formatByName.has_value(),
            engine = window_.korvid().sharedFormatEngine()] {
            read->reading = readWholeFile(url, binaryRefusalSize);
            if (read->reading.status != FileReading::Status::read)
                return;
            read->file.bytes = SharedBytes(std::move(read->reading.bytes));
            read->file.version = read->reading.version;
            if (byName)
                return;
            try {
                read->format = engine->recognize(read->file.bytes);
            } catch (const std::exception&) {
                read->format.reset();
            }
            if (!read->format && asText)
                read->file.prepared = prepareText(read->file.bytes, detect);
        },
        &window_.lifetime(),
        [this, read, id, generation, url, wish] {
            finishBackgroundOpen(id, generation, url, wish, std::move(*read));
        });
    window_.reportStateChanged();
}

QuorvaneDocumentState* FileCommands::tabAwaitingRead(const QUuid& id, int generation)
{
    QuorvaneDocumentState* tab = window_.documentWithID(id);
    if (!tab) {
        Platform::releaseReadiedHeap();
        return nullptr;
    }
    if (tab->sourceLoadGeneration != generation || !tab->sourceFileLoading)
        return nullptr;
    return tab;
}

void FileCommands::finishBackgroundOpen(
    const QUuid& id, int generation, const QUrl& url, OpenWish wish, BackgroundOpen read)
{
    QuorvaneDocumentState* tab = tabAwaitingRead(id, generation);
    if (!tab)
        return;
    const bool active = id == window_.view().activeDocument().id;
    ReadFile& file = read.file;
    const std::optional<DecodedText>* decoded = file.prepared ? &file.prepared->decoded : nullptr;
    // The memory readied for the editor goes to it only when it shows the text now.
    if (!active || !decoded || !*decoded)
        Platform::releaseReadiedHeap();
    const std::optional<QString> byName = KorvidFileSupport::specNameForFile(url);
    const bool asFormat = read.reading.status == FileReading::Status::read && (byName || read.format);
    // Only the active tab's change is an edit: the change cycle watches no other. The format
    // engine's setup is an edit of its own, whose notices must follow its cycle.
    std::optional<WindowEdit> edit;
    if (active && !asFormat)
        edit.emplace(window_);
    tab->sourceFileLoading = false;
    // Named again by what shows the file: a tab that fails to show it is left without it, as an
    // open that read at once leaves it, and a save cannot write its empty text over the file.
    tab->currentFileURL = std::nullopt;
    const bool asBytes = wish.forceHex || isBinaryExtension(pathExtension(url));
    // A mode the user picked while the file loaded stays; the open's own gives way to it.
    if (tab->modeChosen)
        wish.mode = tab->mode;
    if (read.reading.status == FileReading::Status::read) {
        if (asFormat) {
            tab->diskVersion = file.version;
            window_.korvid().setUpKorvidFile(*tab, url, file.bytes, byName ? *byName : *read.format, byName);
            return;
        }
        if (asBytes && (std::ssize(file.bytes) <= largeBinarySize || tab->largeBinaryAccepted)) {
            KorvidController::clearKorvidState(*tab);
            showBytes(*tab, url, wish.mode, std::move(file.bytes), std::move(file.version));
            if (active)
                finishLoadingActiveTab(*edit);
            else
                window_.reportStateChanged();
            return;
        }
        if (!asBytes && decoded && *decoded) {
            KorvidController::clearKorvidState(*tab);
            PreparedText& prepared = *file.prepared;
            showText(*tab, url, wish.mode, std::move(file.bytes), std::move(file.version),
                std::move(*prepared.decoded));
            // The mode was detected in the text now in the tab.
            if (prepared.detectedMode && tab->mode == AppMode::automatic)
                ContentView::rememberDetectedMode(*tab, *prepared.detectedMode);
            if (!active) {
                rankUnseenText(*tab);
                window_.reportStateChanged();
                return;
            }
            // Only for the tab shown now, which takes it at once: held for a tab shown later, or
            // never, it would keep two more copies of a long text.
            if (prepared.mirror)
                window_.offerPreparedMirror(id, tab->editor, std::move(prepared.mirror));
            finishLoadingActiveTab(*edit);
            return;
        }
    }
    // A failure shows, and a question asks, in the tab that opened the file, shown for it again.
    edit.reset();
    window_.tabs().returnTo(id);
    if (read.reading.status == FileReading::Status::refused
        || read.reading.status == FileReading::Status::notRegular) {
        window_.setLastError(readFailureMessage(url, read.reading));
        return;
    }
    if (read.reading.status != FileReading::Status::read)
        file.failure = read.reading.errorDescription;
    if (asBytes)
        openBinary(url, wish.mode, std::move(file));
    else
        openText(url, wish.mode, std::move(file));
}

void FileCommands::reloadInBackground(const QUrl& url)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    const QUuid id = tab.id;
    const ReloadWish wish { tab.mode, tab.hideRaw,
        tab.isKorvidFile                                                  ? ReloadWish::Kind::format
            : tab.hexViewEnabled || isBinaryExtension(pathExtension(url)) ? ReloadWish::Kind::bytes
                                                                          : ReloadWish::Kind::text };
    const int generation = ++tab.sourceLoadGeneration;
    {
        // The tab keeps what it shows until the read ends: a failure leaves it as it was.
        WindowEdit edit = window_.beginEdit();
        tab.sourceFileLoading = true;
    }
    const bool asText = wish.kind == ReloadWish::Kind::text;
    const bool detect = asText && wish.mode == AppMode::automatic;
    if (const std::optional<qint64> size = fileSize(url); asText && size)
        Platform::readyHeapSoonFor(qNextPowerOfTwo(quint64(2 * (*size + 1))));
    auto read = std::make_shared<BackgroundOpen>();
    window_.runner().runReporting(
        [read, url, asText, detect, shown = asText ? tab.editor : QString()] {
            read->reading = readWholeFile(url, binaryRefusalSize);
            if (read->reading.status != FileReading::Status::read)
                return;
            read->file.bytes = SharedBytes(std::move(read->reading.bytes));
            read->file.version = read->reading.version;
            if (!asText)
                return;
            read->file.prepared = prepareText(read->file.bytes, detect);
            // The text as it is shown already: the tab keeps its own, which the source view then
            // knows by its address instead of comparing the whole text at every redraw.
            if (std::optional<DecodedText>& decoded = read->file.prepared->decoded;
                decoded && decoded->text == shown) {
                decoded->text = shown;
                read->file.prepared->mirror.reset();
            }
        },
        &window_.lifetime(),
        [this, read, id, generation, url, wish](const BackgroundRunner::Failure& failure) {
            // A read that stopped part way (out of memory) fails as a read that could not be made.
            if (failure)
                *read = BackgroundOpen { FileReading { FileReading::Status::failed, {}, *failure, 0, {} }, {},
                    {} };
            finishBackgroundReload(id, generation, url, wish, std::move(*read));
        });
    window_.reportStateChanged();
}

void FileCommands::finishBackgroundReload(
    const QUuid& id, int generation, const QUrl& url, ReloadWish wish, BackgroundOpen read)
{
    QuorvaneDocumentState* tab = tabAwaitingRead(id, generation);
    if (!tab)
        return;
    const bool active = id == window_.view().activeDocument().id;
    // The reload keeps the tab's mode, one the user picked while it loaded included.
    wish.mode = tab->mode;
    ReadFile& file = read.file;
    const bool wasRead = read.reading.status == FileReading::Status::read;
    const std::optional<DecodedText>* decoded = file.prepared ? &file.prepared->decoded : nullptr;
    if (!active || !decoded || !*decoded)
        Platform::releaseReadiedHeap();
    const auto done = [this] {
        window_.postFileStateChanged();
        window_.postExportMenuStateChanged();
        window_.reportStateChanged();
    };
    std::optional<WindowEdit> edit;
    if (active)
        edit.emplace(window_);
    tab->sourceFileLoading = false;
    if (wasRead && wish.kind == ReloadWish::Kind::format) {
        const SharedBytes bytes = std::move(file.bytes);
        tab->originalDocument = QuorvaneDocument::binary(bytes);
        tab->sourceTextRawBytes = bytes;
        tab->binary = bytes;
        tab->diskVersion = std::move(file.version);
        tab->isDirty = false;
        edit.reset();
        // The rendering comes back later, as an edit of its own.
        window_.korvid().refreshKorvidRender(*tab);
        return done();
    }
    if (wasRead && wish.kind == ReloadWish::Kind::bytes
        && (std::ssize(file.bytes) <= largeBinarySize || tab->largeBinaryAccepted)) {
        KorvidController::clearKorvidState(*tab);
        showBytes(*tab, url, wish.mode, std::move(file.bytes), std::move(file.version));
        if (active)
            finishLoadingActiveTab(*edit);
        return done();
    }
    if (wasRead && wish.kind == ReloadWish::Kind::text && decoded && *decoded) {
        KorvidController::clearKorvidState(*tab);
        PreparedText& prepared = *file.prepared;
        showText(*tab, url, wish.mode, std::move(file.bytes), std::move(file.version),
            std::move(*prepared.decoded));
        keepHideRaw(*tab, wish.hideRaw);
        if (prepared.detectedMode && tab->mode == AppMode::automatic)
            ContentView::rememberDetectedMode(*tab, *prepared.detectedMode);
        if (active) {
            if (prepared.mirror)
                window_.offerPreparedMirror(id, tab->editor, std::move(prepared.mirror));
            finishLoadingActiveTab(*edit);
        } else {
            rankUnseenText(*tab);
        }
        return done();
    }
    // A failure shows, and a question asks, in the tab that reloads, shown for it again, as a
    // reload that read at once shows and asks them; the tab keeps what it showed.
    edit.reset();
    window_.tabs().returnTo(id);
    if (read.reading.status == FileReading::Status::refused
        || read.reading.status == FileReading::Status::notRegular
        || (!wasRead && wish.kind == ReloadWish::Kind::format)) {
        window_.setLastError(readFailureMessage(url, read.reading));
        return done();
    }
    if (!wasRead)
        file.failure = read.reading.errorDescription;
    if (wish.kind == ReloadWish::Kind::bytes) {
        openBinary(url, wish.mode, std::move(file));
    } else if (!openText(url, wish.mode, std::move(file), wish.hideRaw)) {
        // Not shown as text (declined, or shown as bytes): the raw pane is put back all the same.
        WindowEdit restore = window_.beginEdit();
        if (window_.view().activeDocument().id == id)
            window_.view().activeDocument().hideRaw = wish.hideRaw;
    }
    done();
}

void FileCommands::rankUnseenText(const QuorvaneDocumentState& tab)
{
    // The shown tab's text is ranked by its change cycle; this one's would be ranked on the
    // window's thread when it is first shown.
    if (tab.editor.size() > TransformCommands::rankedAtEveryChangeLength)
        window_.transforms().rankAhead(tab);
}

void FileCommands::keepHideRaw(QuorvaneDocumentState& tab, bool hideRaw)
{
    // The reload keeps the raw pane as it was. It used to show the file's own default first, in a
    // change of its own, which left the immersive preview when they differed.
    if (tab.hideRaw != hideRaw)
        tab.hidePreviewChrome = false;
    tab.hideRaw = hideRaw;
}

FileCommands::PreparedText FileCommands::prepareText(const SharedBytes& bytes, bool detect)
{
    PreparedText prepared;
    prepared.decoded = TextDecoder::decode(bytes.span());
    if (!prepared.decoded)
        return prepared;
    // The kind and the source view's shown text each read the whole text: side by side, and
    // neither on the window's thread.
    std::future<AppMode> detection;
    if (detect) {
        try {
            detection = std::async(std::launch::async,
                [text = prepared.decoded->text] { return ContentView::detectMode(text); });
        } catch (const std::system_error&) {
            prepared.detectedMode = ContentView::detectMode(prepared.decoded->text);
        }
    }
    try {
        prepared.mirror = std::make_shared<SourceTextMirror>(prepared.decoded->text);
    } catch (const std::bad_alloc&) {
        // The source view builds its own then.
    }
    if (detection.valid())
        prepared.detectedMode = detection.get();
    return prepared;
}

void FileCommands::loadDeferredSourceFileIfNeeded()
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    // A restored tab of the same file with unsaved edits may stand in for the launch's tab.
    if (!window_.view().initialPayload.deferSourceFileLoad || tab.origin != QuorvaneDocumentOrigin::invocation
        || !tab.currentFileURL || !tab.binary.empty())
        return;
    const QUrl url = *tab.currentFileURL;
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (info.exists() && info.size() > binaryRefusalSize) {
        WindowEdit edit = window_.beginEdit();
        window_.setLastError(tab, binaryRefusalMessage(url, info.size()));
        // Nothing of the file is in the tab: a save must not replace it with the empty text.
        tab.currentFileURL = std::nullopt;
        tab.sourceFileLoading = false;
        return;
    }
    tab.sourceFileLoading = true;
    const int generation = ++tab.sourceLoadGeneration;
    const QUuid id = tab.id;
    // The worker decodes the text too, and detects its kind for an auto tab: both read the
    // whole text, and the window would wait for them with the text not yet shown.
    const bool asText = !isBinaryExtension(pathExtension(url)) && !KorvidFileSupport::specNameForFile(url);
    const bool detect = asText && tab.mode == AppMode::automatic;
    // The editor's document takes a text that goes in at once, a long line, into one buffer of the
    // next power of two of its size in UTF-16: its pages are faulted in while the file is read, not
    // one by one on the window's thread as the text is copied in.
    if (asText && info.exists())
        Platform::readyHeapSoonFor(qNextPowerOfTwo(quint64(2 * (info.size() + 1))));
    auto read = std::make_shared<DeferredRead>();
    window_.runner().run(
        [read, asText, detect, file = QFile::encodeName(path).toStdString()] {
            try {
                Platform::FileStamp stamp;
                read->bytes
                    = SharedBytes(Platform::readRegularFile(file, std::uint64_t(binaryRefusalSize), &stamp));
                read->version = DiskVersion::of(stamp, read->bytes->span());
            } catch (const std::exception&) {
                read->bytes.reset();
                return;
            }
            if (!asText)
                return;
            PreparedText prepared = prepareText(*read->bytes, detect);
            read->decoded = std::move(prepared.decoded);
            read->detectedMode = prepared.detectedMode;
            read->mirror = std::move(prepared.mirror);
        },
        &window_.lifetime(),
        [this, read, id, generation, url] { finishDeferredLoad(id, generation, url, std::move(*read)); });
    window_.reportStateChanged();
}

void FileCommands::finishDeferredLoad(const QUuid& id, int generation, const QUrl& url, DeferredRead read)
{
    auto& tabs = window_.view().documents;
    const auto found = std::find_if(
        tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) { return tab.id == id; });
    // The memory readied for the editor goes to it only when it shows the text now. (A load
    // started since has readied its own.)
    if (found == tabs.end()) {
        Platform::releaseReadiedHeap();
        return;
    }
    if (found->sourceLoadGeneration != generation)
        return;
    QuorvaneDocumentState& tab = *found;
    const bool active = tab.id == window_.view().activeDocument().id;
    if (!read.bytes || !active)
        Platform::releaseReadiedHeap();
    // Only the active tab's change is an edit: the change cycle watches no other.
    std::optional<WindowEdit> edit;
    if (active)
        edit.emplace(window_);
    if (!read.bytes) {
        tab.sourceFileLoading = false;
        // As with a refused file, the tab holds none of it, and a save must not write it empty.
        tab.currentFileURL = std::nullopt;
        const QString failure = u"Could not read "_s + url.fileName() + u"."_s;
        if (active)
            window_.setLastError(tab, failure);
        else
            // Another tab's failed read has never redrawn the window: it shows when the tab is selected.
            window_.setUnshownTabLastError(tab, failure);
        return;
    }
    const QString decodedText = read.decoded ? read.decoded->text : QString();
    applyLoadedCLIFile(tab, url, std::move(*read.bytes), std::move(read.version), std::move(read.decoded));
    // Only for the tab shown now, which takes it at once: held for a tab shown later, or never,
    // it would keep two more copies of a long text.
    if (read.mirror && active && !tab.hexViewEnabled)
        window_.offerPreparedMirror(tab.id, decodedText, std::move(read.mirror));
    // The mode was detected in the text now in the tab, unless the tab's mode changed meanwhile.
    if (read.detectedMode && tab.mode == AppMode::automatic && !tab.hexViewEnabled)
        ContentView::rememberDetectedMode(tab, *read.detectedMode);
    tab.sourceFileLoading = false;
    if (active) {
        showLoadedActiveText(*edit);
        window_.transforms().applyInvocationTransformIfNeeded();
    } else if (!tab.hexViewEnabled) {
        rankUnseenText(tab);
    }
    window_.korvid().adoptKorvidFileIfNeeded();
    window_.reportStateChanged();
}

void FileCommands::showLoadedActiveText(WindowEdit& edit)
{
    window_.withQuietJSONTreeCache([this] { window_.jsonTreeCache().invalidate(); });
    // The bytes as read stay with the tab; the new text is the load, not an edit of it.
    window_.showEditorTextAsRead();
    edit.finish();
    window_.postFileStateChanged();
    window_.reportEditorTextReplaced();
}

void FileCommands::readRestoredFilesInBackground()
{
    for (QuorvaneDocumentState& tab : window_.view().documents) {
        if (!tab.sourceFileLoading || tab.origin != QuorvaneDocumentOrigin::ui || !tab.currentFileURL)
            continue;
        const int generation = ++tab.sourceLoadGeneration;
        // The work fills its own copy; its buffers pass to the tab when it ends, and its error
        // line only what the read says.
        auto loaded = std::make_shared<QuorvaneDocumentState>(tab);
        loaded->lastError.reset();
        loaded->lastErrorIsAboutSession = false;
        window_.runner().runReporting(
            [loaded] {
                ContentView::finishRestoringFromFile(
                    *loaded, ContentView::readRestoredFile(*loaded->currentFileURL));
            },
            &window_.lifetime(),
            [this, loaded, id = tab.id, generation](const BackgroundRunner::Failure& failure) {
                if (failure)
                    loaded->lastError = *failure;
                finishRestoredLoad(id, generation, *loaded);
            });
    }
    window_.reportStateChanged();
}

void FileCommands::finishRestoredLoad(const QUuid& id, int generation, const QuorvaneDocumentState& loaded)
{
    QuorvaneDocumentState* found = window_.documentWithID(id);
    if (!found || found->sourceLoadGeneration != generation || !found->sourceFileLoading)
        return;
    QuorvaneDocumentState& tab = *found;
    const bool active = tab.id == window_.view().activeDocument().id;
    std::optional<WindowEdit> edit;
    if (active)
        edit.emplace(window_);
    tab.editor = loaded.editor;
    tab.originalDocument = loaded.originalDocument;
    tab.binary = loaded.binary;
    tab.sourceTextRawBytes = loaded.sourceTextRawBytes;
    tab.sourceTextEncoding = loaded.sourceTextEncoding;
    tab.hexViewEnabled = loaded.hexViewEnabled;
    tab.diskVersion = loaded.diskVersion;
    window_.setLastError(tab, loaded.lastError);
    tab.sourceFileLoading = false;
    if (active) {
        showLoadedActiveText(*edit);
        window_.korvid().renderKorvidIfMissing(window_.view().activeDocument());
    } else if (!tab.hexViewEnabled) {
        rankUnseenText(tab);
    }
    window_.reportStateChanged();
}

void FileCommands::applyLoadedCLIFile(QuorvaneDocumentState& tab, const QUrl& url, SharedBytes data,
    std::optional<DiskVersion> version, std::optional<DecodedText> decoded)
{
    // One buffer serves the grid, the bytes as read and the original.
    const auto showBytes = [&tab](SharedBytes bytes) {
        tab.originalDocument = QuorvaneDocument::binary(bytes);
        tab.sourceTextRawBytes = bytes;
        tab.binary = std::move(bytes);
        tab.editor.clear();
        tab.hexViewEnabled = true;
        tab.sourceTextEncoding = DecodedTextEncoding::utf8;
    };
    // A file whose extension names an engine format is never read as text: an even-length image
    // often passes the UTF-16 fallback, and the adoption below takes only bytes.
    if (isBinaryExtension(pathExtension(url)) || KorvidFileSupport::specNameForFile(url)) {
        showBytes(std::move(data));
        if (tab.mode == AppMode::automatic)
            tab.mode = AppMode::plain;
    } else if (decoded || (decoded = TextDecoder::decode(data))) {
        tab.editor = decoded->text;
        tab.binary.clear();
        tab.hexViewEnabled = false;
        tab.originalDocument = QuorvaneDocument::text(std::move(decoded->text));
        tab.sourceTextEncoding = decoded->encoding;
        tab.sourceTextRawBytes = std::move(data);
    } else {
        showBytes(std::move(data));
    }
    tab.currentFileURL = url;
    tab.diskVersion = std::move(version);
    if (const std::optional<bool> hideRaw
        = ContentView::defaultHideRawForOpenedFile(url, window_.windowSettings()))
        tab.hideRaw = *hideRaw;
    tab.isDirty = false;
    window_.setLastError(tab, std::nullopt);
    RecentFiles(window_.settings()).add(url);
    window_.windowSettings().setLastOpenedFilePath(url.toLocalFile());
}

void FileCommands::save()
{
    if (!window_.canWriteOrHandBack())
        return;
    if (const std::optional<QUrl> file = window_.view().activeDocument().currentFileURL)
        write(*file);
    else
        saveFileAs();
}

void FileCommands::saveFileAs()
{
    if (!window_.canWriteOrHandBack())
        return;
    const std::optional<QUrl> file = window_.view().activeDocument().currentFileURL;
    // Without a file the panel starts in the working folder with a name fitting the content.
    const QUrl proposed = file ? *file
                               : QUrl::fromLocalFile(QDir::current().filePath(
                                   u"Untitled."_s + suggestedExtension(window_.view().effectiveMode())));
    const QUuid id = window_.view().activeDocument().id;
    const std::optional<QUrl> chosen = window_.prompter().chooseSaveLocation(u"Save As"_s, proposed);
    // What was chosen is for the tab that asked, whichever is shown now.
    if (!chosen || chosen->isEmpty() || !window_.tabs().returnTo(id))
        return;
    if (!mayOverwrite(*chosen) || !mayReplaceUnreadableBytes())
        return;
    // One edit: the title is posted once, with the new name.
    WindowEdit edit = window_.beginEdit();
    // A failed write leaves the tab on the file its text came from: taking the new name would
    // point the next save, the title and the recent files at a file that does not hold the text.
    if (!writeAsked(*chosen))
        return;
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    tab.currentFileURL = *chosen;
    if (const std::optional<AppMode> mode = inferredAppModeFromURL(*chosen)) {
        tab.mode = *mode;
        tab.modeChosen = false;
    }
    RecentFiles(window_.settings()).add(*chosen);
}

bool FileCommands::mayOverwrite(const QUrl& url)
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    // Only the tab's own file: Save As to another one has asked in its panel already.
    if (!tab.currentFileURL || standardizedFileURL(*tab.currentFileURL) != standardizedFileURL(url)
        || !tab.diskVersion || !tab.diskVersion->changedOnDisk(url))
        return true;
    const QUuid id = tab.id;
    return window_.prompter().confirm(lastPathComponent(url) + u" changed on disk since it was opened."_s,
               QString(), u"Overwrite"_s, u"Cancel"_s)
        && window_.tabs().returnTo(id);
}

bool FileCommands::mayReplaceUnreadableBytes()
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    const bool writesText = !tab.hexViewEnabled && !(tab.rawBytesAreContent && tab.sourceTextRawBytes);
    if (!writesText || tab.unreadableByteCount == 0 || !tab.editor.contains(QChar::ReplacementCharacter))
        return true;
    const QUuid id = tab.id;
    return window_.prompter().confirm(
               u"Save replaces %1 unreadable bytes with U+FFFD."_s.arg(tab.unreadableByteCount), QString(),
               u"Save"_s, u"Cancel"_s)
        && window_.tabs().returnTo(id);
}

bool FileCommands::write(const QUrl& url)
{
    return mayOverwrite(url) && mayReplaceUnreadableBytes() && writeAsked(url);
}

bool FileCommands::writeAsked(const QUrl& url)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    const bool hex = tab.hexViewEnabled;
    const bool rawContent = !hex && tab.rawBytesAreContent && tab.sourceTextRawBytes;
    const SharedBytes* shownBytes = hex ? &tab.binary : rawContent ? &*tab.sourceTextRawBytes : nullptr;
    // The tab's bytes are written in place, not copied.
    const QByteArray bytes = shownBytes
        ? QByteArray::fromRawData(
            reinterpret_cast<const char*>(shownBytes->data()), static_cast<qsizetype>(shownBytes->size()))
        : tab.editor.toUtf8();
    const FileWriting writing = writeLocalFile(url.toLocalFile(), bytes);
    if (writing.failure) {
        followPutBack(tab.diskVersion, writing);
        window_.setLastError(u"Could not save to "_s + url.fileName() + u": "_s + *writing.failure);
        return false;
    }
    WindowEdit edit = window_.beginEdit();
    tab.diskVersion = writing.written ? std::optional(DiskVersion::of(*writing.written,
                          std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size()))))
                                      : std::nullopt;
    if (hex) {
        tab.originalDocument = QuorvaneDocument::binary(tab.binary);
        tab.sourceTextRawBytes = std::nullopt;
    } else if (rawContent) {
        tab.originalDocument = QuorvaneDocument::binary(*tab.sourceTextRawBytes);
    } else {
        tab.originalDocument = QuorvaneDocument::text(tab.editor);
        tab.sourceTextEncoding = DecodedTextEncoding::utf8;
        tab.sourceTextRawBytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        tab.unreadableByteCount = 0;
    }
    tab.isDirty = false;
    window_.setLastError(std::nullopt);
    edit.finish();
    return true;
}

void FileCommands::revertAll()
{
    if (!window_.contentsDifferFromOriginal(window_.view().activeDocument())
        || window_.refusesEditWhileLoading())
        return;
    const QUuid id = window_.view().activeDocument().id;
    if (!window_.prompter().confirm(u"Revert all changes?"_s,
            u"The editor will be restored to its last-opened or last-saved contents. This can't be undone."_s,
            u"Revert"_s, u"Cancel"_s)
        || !window_.tabs().returnTo(id))
        return;
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (const SharedBytes* bytes = tab.originalDocument.binaryValue()) {
        tab.binary = *bytes;
        tab.binarySelection = {};
        tab.editor.clear();
        tab.hexViewEnabled = true;
    } else {
        tab.editor = *tab.originalDocument.textValue();
        tab.binary = {};
        tab.hexViewEnabled = false;
    }
    tab.unreadableByteCount = 0;
    tab.isDirty = false;
    window_.setLastError(std::nullopt);
    window_.reportEditorTextReplaced();
}

bool FileCommands::canConvertToUTF8() const
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    return !tab.hexViewEnabled && !tab.sourceFileLoading
        && tab.sourceTextEncoding != DecodedTextEncoding::utf8;
}

void FileCommands::convertToUTF8()
{
    if (!canConvertToUTF8())
        return;
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    const bool wasDirty = tab.isDirty;
    tab.sourceTextEncoding = DecodedTextEncoding::utf8;
    const QByteArray bytes = tab.editor.toUtf8();
    tab.sourceTextRawBytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    tab.isDirty = true;
    // The cycle posts the title only when the flag changed; the header asks for it either way.
    if (wasDirty)
        window_.postFileStateChanged();
}

} // namespace Quorvane
