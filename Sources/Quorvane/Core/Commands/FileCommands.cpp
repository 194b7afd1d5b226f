#include "Quorvane/Core/Commands/FileCommands.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Commands/KorvidController.h"
#include "Quorvane/Core/Commands/TabCommands.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Document/FileWriting.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Document/TextDecoder.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Core/Shell/InvocationParser.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

#include "Platform/LargeBuffer.h"

#include <QDir>
#include <QFileInfo>
#include <QtMath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// The memory the editor takes the file's text into, faulted in while the file is read
// instead of page by page on the window's thread as the text is copied in.
void readyHeapForText(const QUrl& url)
{
    if (const std::optional<qint64> size = fileSize(url))
        Platform::readyHeapSoonFor(qNextPowerOfTwo(quint64(2 * (*size + 1))));
}

} // namespace

void FileCommands::handleOpenFileCommand(const QVariant& object, const QVariantMap& userInfo)
{
    std::optional<AppMode> modeOverride;
    bool forceHex = false;
    if (const QVariant mode = userInfo.value(u"mode"_s); mode.typeId() == QMetaType::QString) {
        const ModeRequest request = modeRequestFromName(mode.toString().toLower());
        modeOverride = request.mode;
        forceHex = request.hexView;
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

void FileCommands::openFileInDocument(const QUrl& url, std::optional<AppMode> modeOverride, bool forceHex,
    std::optional<QString> initialFragment)
{
    const QUrl wanted = standardizedFileURL(url);
    const auto& tabs = window_.view().documents();
    const auto shown = std::find_if(tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) {
        return tab.currentFileURL() && standardizedFileURL(*tab.currentFileURL()) == wanted;
    });
    if (shown != tabs.end()) {
        // The file is not read again; the mode and the hex wish give way to what the tab shows.
        WindowEdit edit = window_.beginEdit();
        window_.tabs().selectDocument(shown->id());
        if (initialFragment) {
            QuorvaneDocumentState& tab = window_.view().activeDocument();
            window_.reportTabChanges(tab, tab.setInitialFragment(std::move(initialFragment)));
        }
        return;
    }
    // The new tab and the file read into it are one change: the empty tab is never drawn.
    std::optional<WindowEdit> edit(std::in_place, window_);
    window_.tabs().selectDocument(window_.view().addDocument(QuorvaneDocumentState::blank()).id());
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.setInitialFragment(std::move(initialFragment)));

    const std::optional<AppMode> mode = modeOverride ? modeOverride : inferredAppModeFromURL(url);
    // Read once, sized first: a file above the hex limit is refused before any byte is read. Only
    // a file smaller than a launch reads before its window shows is read here: reading, decoding
    // and sizing up a larger one would leave the window's keys waiting.
    FileLoad::Wish wish;
    wish.forceHex = forceHex;
    wish.limit = InvocationParser::windowFirstSize - 1;
    wish.engine = window_.korvid().sharedFormatEngine();
    FileLoad load = FileLoad::read(url, wish);
    if (load.reading.status == FileReading::Status::refused && load.reading.size <= binaryRefusalSize) {
        // Named and loading, still within the new tab's edit.
        openInBackground(url, OpenWish { mode, forceHex });
        return;
    }
    const TabFilling::Placing placing { .mode = mode, .asBytes = opensAsBytes(url, forceHex) };
    // Text, or bytes that ask nothing, go in within the tab's own edit; a format's setup has its
    // own edits, and a question or a failure shows in the tab drawn first.
    if ((load.kind == FileLoad::Kind::text || load.kind == FileLoad::Kind::bytes)
        && TabFilling::goesInQuietly(tab, load)) {
        filling_.place(tab, url, std::move(load), placing, edit);
        return;
    }
    edit.reset();
    filling_.placeAsking(url, std::move(load), placing);
}

void FileCommands::openBinary(const QUrl& url, std::optional<AppMode> modeOverride)
{
    filling_.openBinary(url, modeOverride, std::nullopt);
}

void FileCommands::openText(const QUrl& url, std::optional<AppMode> modeOverride)
{
    filling_.openText(url, modeOverride, std::nullopt, std::nullopt);
}

void FileCommands::openInBackground(const QUrl& url, OpenWish wish)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    const QUuid id = tab.id();
    FileLoad::Wish loadWish;
    loadWish.forceHex = wish.forceHex;
    loadWish.prepare = true;
    loadWish.engine = window_.korvid().sharedFormatEngine();
    const bool asText = FileLoad::namedAsText(url, loadWish);
    {
        // Named while it loads, as a launch's tab is: the title says what comes, and a second
        // open of the file finds this tab instead of reading it again. Its mode comes first too,
        // as a launch's does: a mode that changed with the text would rank every transform
        // over the whole text on the window's thread.
        WindowEdit edit = window_.beginEdit();
        TabChanges changes = tab.startLoading(url);
        if (asText && wish.mode)
            changes |= tab.setMode(*wish.mode);
        window_.reportTabChanges(tab, changes);
    }
    const int generation = tab.sourceLoadGeneration();
    loadWish.detectMode = asText && wish.mode.value_or(tab.mode()) == AppMode::automatic;
    // As for the launch's file: the editor's buffer for the text is faulted in during the read.
    if (asText)
        readyHeapForText(url);
    filling_.readInBackground(url, loadWish, [this, id, generation, url, wish](FileLoad load) {
        finishBackgroundOpen(id, generation, url, wish, std::move(load));
    });
}

void FileCommands::finishBackgroundOpen(
    const QUuid& id, int generation, const QUrl& url, OpenWish wish, FileLoad load)
{
    QuorvaneDocumentState* tab = filling_.tabAwaitingRead(id, generation);
    if (!tab)
        return;
    const bool active = id == window_.view().activeDocument().id();
    // The memory readied for the editor goes to it only when it shows the text now.
    if (!active || load.kind != FileLoad::Kind::text)
        Platform::releaseReadiedHeap();
    const bool quiet = TabFilling::goesInQuietly(*tab, load);
    std::optional<WindowEdit> edit(std::in_place, window_);
    window_.reportTabChanges(*tab, tab->stopLoading());
    // A mode the user picked while the file loaded stays; the open's own gives way to it.
    if (tab->modeChosen())
        wish.mode = tab->mode();
    const TabFilling::Placing placing { .mode = wish.mode, .asBytes = opensAsBytes(url, wish.forceHex) };
    if (quiet) {
        filling_.place(*tab, url, std::move(load), placing, edit);
        return;
    }
    // Nothing of the file is in the tab yet: while it asks, and when it fails, a save cannot write
    // its empty text over the file. Showing the file names the tab again.
    window_.reportTabChanges(*tab, tab->dropFile());
    // A failure shows, and a question asks, in the tab that opened the file, shown for it again.
    edit.reset();
    window_.tabs().returnTo(id);
    filling_.placeAsking(url, std::move(load), placing);
}

std::optional<QUrl> FileCommands::fileToReload(const QString& reloading)
{
    // While the launch file is read the tab holds none of it yet.
    if (window_.refusesWriteWhileLoading())
        return std::nullopt;
    const std::optional<QUrl> file = window_.view().activeDocument().currentFileURL();
    if (!file)
        return std::nullopt;
    const QUuid id = window_.view().activeDocument().id();
    if (window_.view().activeDocument().differsFromOriginal()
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
    const QUuid id = window_.view().activeDocument().id();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    const ReloadWish wish { tab.mode(), tab.hideRaw(),
        tab.isKorvidFile()                            ? ReloadWish::Kind::format
            : opensAsBytes(url, tab.hexViewEnabled()) ? ReloadWish::Kind::bytes
                                                      : ReloadWish::Kind::text };
    // A file an open reads on a worker is read again on one: the window's keys would wait for it.
    if (const std::optional<qint64> size = fileSize(url);
        size && *size >= InvocationParser::windowFirstSize && *size <= binaryRefusalSize) {
        reloadInBackground(url, wish);
        return;
    }
    if (wish.kind == ReloadWish::Kind::format) {
        FileLoad::Wish loadWish;
        loadWish.as = FileLoad::Wish::As::bytes;
        FileLoad load = FileLoad::read(url, loadWish);
        if (!load.wasRead()) {
            // Silence here left the user believing the tab showed the file as it is now.
            window_.setLastError(load.failureMessage(url));
            return;
        }
        WindowEdit edit = window_.beginEdit();
        window_.reportTabChanges(tab, tab.reloadKorvidBytes(std::move(load.bytes), std::move(load.version)));
        // The rendering comes back later, as an edit of its own.
        window_.korvid().refreshKorvidRender(tab);
    } else {
        reloadAsking(id, url, wish, std::nullopt);
    }
}

void FileCommands::reloadCurrentFileAsBinary()
{
    if (const std::optional<QUrl> url = fileToReload(u"Reloading as binary"_s))
        filling_.openBinary(*url, inferredAppModeFromURL(*url).value_or(AppMode::plain), std::nullopt);
}

void FileCommands::reloadInBackground(const QUrl& url, const ReloadWish& wish)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    const QUuid id = tab.id();
    // The tab keeps what it shows until the read ends: a failure leaves it as it was.
    window_.reportTabChanges(tab, tab.startLoading());
    const int generation = tab.sourceLoadGeneration();
    const bool asText = wish.kind == ReloadWish::Kind::text;
    FileLoad::Wish loadWish;
    loadWish.as = asText ? FileLoad::Wish::As::text : FileLoad::Wish::As::bytes;
    loadWish.prepare = true;
    loadWish.detectMode = asText && wish.mode == AppMode::automatic;
    if (asText)
        readyHeapForText(url);
    filling_.readInBackground(
        url, loadWish,
        [this, id, generation, url, wish](
            FileLoad load) { finishBackgroundReload(id, generation, url, wish, std::move(load)); },
        [shown = asText ? tab.editor() : QString()](FileLoad& read) {
            // The text as it is shown already: the tab keeps its own, which the source view then
            // knows by its address instead of comparing the whole text at every redraw.
            if (read.decoded && read.decoded->text == shown) {
                read.decoded->text = shown;
                read.mirror.reset();
            }
        });
}

void FileCommands::finishBackgroundReload(
    const QUuid& id, int generation, const QUrl& url, ReloadWish wish, FileLoad load)
{
    QuorvaneDocumentState* tab = filling_.tabAwaitingRead(id, generation);
    if (!tab)
        return;
    const bool active = id == window_.view().activeDocument().id();
    // The reload keeps the tab's mode, one the user picked while it loaded included.
    wish.mode = tab->mode();
    if (!active || load.kind != FileLoad::Kind::text)
        Platform::releaseReadiedHeap();
    std::optional<WindowEdit> edit(std::in_place, window_);
    window_.reportTabChanges(*tab, tab->stopLoading());
    if (load.wasRead() && wish.kind == ReloadWish::Kind::format) {
        window_.reportTabChanges(
            *tab, tab->reloadKorvidBytes(std::move(load.bytes), std::move(load.version)));
        edit.reset();
        // The rendering comes back later, as an edit of its own.
        window_.korvid().refreshKorvidRender(*tab);
        return;
    }
    if (wish.kind != ReloadWish::Kind::format && TabFilling::goesInQuietly(*tab, load)) {
        filling_.place(*tab, url, std::move(load), { .mode = wish.mode, .keptHideRaw = wish.hideRaw }, edit);
        return;
    }
    // A failure shows, and a question asks, in the tab that reloads, shown for it again, as a
    // reload that read at once shows and asks them; the tab keeps what it showed.
    edit.reset();
    window_.tabs().returnTo(id);
    if (load.refusedUnread() || (!load.wasRead() && wish.kind == ReloadWish::Kind::format)) {
        window_.setLastError(load.failureMessage(url));
        return;
    }
    reloadAsking(id, url, wish, std::move(load));
}

void FileCommands::reloadAsking(
    const QUuid& id, const QUrl& url, const ReloadWish& wish, std::optional<FileLoad> load)
{
    if (wish.kind == ReloadWish::Kind::bytes) {
        filling_.openBinary(url, wish.mode, std::move(load));
    } else if (!filling_.openText(url, wish.mode, std::move(load), wish.hideRaw)) {
        // Not shown as text (refused, declined, or shown as bytes): the raw pane is put back all the same.
        WindowEdit restore = window_.beginEdit();
        if (QuorvaneDocumentState& tab = window_.view().activeDocument(); tab.id() == id)
            window_.reportTabChanges(tab, tab.setHideRaw(wish.hideRaw));
    }
}

void FileCommands::loadDeferredSourceFileIfNeeded()
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    // A restored tab of the same file with unsaved edits may stand in for the launch's tab.
    if (!window_.view().initialPayload.deferSourceFileLoad
        || tab.origin() != QuorvaneDocumentOrigin::invocation || !tab.currentFileURL()
        || !tab.binary().empty())
        return;
    const QUrl url = *tab.currentFileURL();
    const QFileInfo info(url.toLocalFile());
    if (info.exists() && info.size() > binaryRefusalSize) {
        WindowEdit edit = window_.beginEdit();
        window_.setLastError(tab, binaryRefusalMessage(url, info.size()));
        // Nothing of the file is in the tab: a save must not replace it with the empty text.
        window_.reportTabChanges(tab, tab.dropFile() | tab.stopLoading());
        return;
    }
    window_.reportTabChanges(tab, tab.startLoading());
    const int generation = tab.sourceLoadGeneration();
    const QUuid id = tab.id();
    // The worker decodes the text too, and detects its kind for an auto tab: both read the
    // whole text, and the window would wait for them with the text not yet shown.
    FileLoad::Wish wish;
    wish.prepare = true;
    wish.engine = window_.korvid().sharedFormatEngine();
    const bool asText = FileLoad::namedAsText(url, wish);
    wish.detectMode = asText && tab.mode() == AppMode::automatic;
    if (asText && info.exists())
        readyHeapForText(url);
    filling_.readInBackground(url, wish, [this, id, generation, url](FileLoad load) {
        filling_.finishDeferredLoad(id, generation, url, std::move(load));
    });
}

void FileCommands::readRestoredFilesInBackground()
{
    std::vector<QUuid> ids;
    for (const QuorvaneDocumentState& tab : window_.view().documents())
        ids.push_back(tab.id());
    for (const QUuid& each : ids) {
        QuorvaneDocumentState& tab = *window_.view().documentWithID(each);
        if (!tab.sourceFileLoading() || tab.origin() != QuorvaneDocumentOrigin::ui || !tab.currentFileURL())
            continue;
        tab.supersedeLoading();
        const int generation = tab.sourceLoadGeneration();
        auto read = std::make_shared<FileLoad>();
        const QUrl url = *tab.currentFileURL();
        filling_.runRead(
            url,
            [read, url, wish = ContentView::restoredFileWish(tab)] { *read = FileLoad::read(url, wish); },
            [this, read, id = tab.id(), generation](const std::optional<QString>& failure) {
                filling_.finishRestoredLoad(id, generation, std::move(*read), failure);
            });
    }
}

void FileCommands::save()
{
    if (window_.refusesWriteWhileLoading())
        return;
    if (const std::optional<QUrl> file = window_.view().activeDocument().currentFileURL())
        write(*file);
    else
        saveFileAs();
}

void FileCommands::saveFileAs()
{
    if (window_.refusesWriteWhileLoading())
        return;
    const std::optional<QUrl> file = window_.view().activeDocument().currentFileURL();
    // Without a file the panel starts in the working folder with a name fitting the content.
    const QUrl proposed = file ? *file
                               : QUrl::fromLocalFile(QDir::current().filePath(
                                   u"Untitled."_s + suggestedExtension(window_.view().effectiveMode())));
    const QUuid id = window_.view().activeDocument().id();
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
    window_.reportTabChanges(tab, tab.savedAs(*chosen, inferredAppModeFromURL(*chosen)));
    RecentFiles(window_.settings()).add(*chosen);
}

bool FileCommands::mayOverwrite(const QUrl& url)
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    // Only the tab's own file: Save As to another one has asked in its panel already.
    if (!tab.currentFileURL() || standardizedFileURL(*tab.currentFileURL()) != standardizedFileURL(url)
        || !tab.diskVersion() || !tab.diskVersion()->changedOnDisk(url))
        return true;
    const QUuid id = tab.id();
    return window_.prompter().confirm(lastPathComponent(url) + u" changed on disk since it was opened."_s,
               QString(), u"Overwrite"_s, u"Cancel"_s)
        && window_.tabs().returnTo(id);
}

bool FileCommands::mayReplaceUnreadableBytes()
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    const bool writesText = !tab.hexViewEnabled() && !(tab.rawBytesAreContent() && tab.sourceTextRawBytes());
    if (!writesText || tab.unreadableByteCount() == 0 || !tab.editor().contains(QChar::ReplacementCharacter))
        return true;
    const QUuid id = tab.id();
    return window_.prompter().confirm(
               u"Save replaces %1 unreadable bytes with U+FFFD."_s.arg(tab.unreadableByteCount()), QString(),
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
    const bool hex = tab.hexViewEnabled();
    const bool rawContent = !hex && tab.rawBytesAreContent() && tab.sourceTextRawBytes();
    const SharedBytes* shownBytes = hex ? &tab.binary() : rawContent ? &*tab.sourceTextRawBytes() : nullptr;
    // The tab's bytes are written in place, not copied.
    const QByteArray bytes = shownBytes
        ? QByteArray::fromRawData(
            reinterpret_cast<const char*>(shownBytes->data()), static_cast<qsizetype>(shownBytes->size()))
        : tab.editor().toUtf8();
    const FileWriting writing = writeLocalFile(url.toLocalFile(), bytes);
    if (writing.failure) {
        window_.reportTabChanges(tab, tab.followPutBack(writing));
        window_.setLastError(u"Could not save to "_s + url.fileName() + u": "_s + *writing.failure);
        return false;
    }
    WindowEdit edit = window_.beginEdit();
    const std::span writtenBytes(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    window_.reportTabChanges(tab,
        tab.saved(
            writing.written ? std::optional(DiskVersion::of(*writing.written, writtenBytes)) : std::nullopt,
            rawContent || hex
                ? std::nullopt
                : std::optional(SharedBytes(std::vector(writtenBytes.begin(), writtenBytes.end())))));
    window_.setLastError(std::nullopt);
    edit.finish();
    return true;
}

void FileCommands::revertAll()
{
    if (!window_.view().activeDocument().differsFromOriginal() || window_.refusesEditWhileLoading())
        return;
    const QUuid id = window_.view().activeDocument().id();
    if (!window_.prompter().confirm(u"Revert all changes?"_s,
            u"The editor will be restored to its last-opened or last-saved contents. This can't be undone."_s,
            u"Revert"_s, u"Cancel"_s)
        || !window_.tabs().returnTo(id))
        return;
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.revert());
    window_.setLastError(std::nullopt);
}

bool FileCommands::canConvertToUTF8() const
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    return !tab.hexViewEnabled() && !tab.sourceFileLoading()
        && tab.sourceTextEncoding() != DecodedTextEncoding::utf8;
}

void FileCommands::convertToUTF8()
{
    if (!canConvertToUTF8())
        return;
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.convertToUTF8());
}

} // namespace Quorvane
