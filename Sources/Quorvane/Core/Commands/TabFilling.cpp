#include "Quorvane/Core/Commands/TabFilling.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Base/LongTextPreparation.h"
#include "Quorvane/Core/Commands/KorvidController.h"
#include "Quorvane/Core/Commands/TabCommands.h"
#include "Quorvane/Core/Commands/TransformCommands.h"
#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Editor/SourceTextMirror.h"
#include "Quorvane/Core/Inspectors/JSONTreeParseCache.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

#include "Platform/LargeBuffer.h"

#include <QFileInfo>

#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

constexpr qint64 mebibyte = 1'048'576;

} // namespace

bool TabFilling::goesInQuietly(const QuorvaneDocumentState& tab, const FileLoad& load)
{
    switch (load.kind) {
    case FileLoad::Kind::format:
    case FileLoad::Kind::text:
        return true;
    case FileLoad::Kind::bytes:
        return std::ssize(load.bytes) <= largeBinarySize || tab.largeBinaryAccepted();
    case FileLoad::Kind::undecodable:
    case FileLoad::Kind::unread:
        return false;
    }
    return false;
}

void TabFilling::place(QuorvaneDocumentState& tab, const QUrl& url, FileLoad load, const Placing& placing,
    std::optional<WindowEdit>& edit)
{
    if (load.kind == FileLoad::Kind::format) {
        const QString format = *load.format;
        window_.korvid().setUpKorvidFile(tab, url, std::move(load.bytes), std::move(load.version), format,
            load.formatNamedByFile ? std::optional(format) : std::nullopt);
        return;
    }
    // No longer a format's: told in the load's own edit.
    if (!edit)
        edit.emplace(window_);
    window_.reportTabChanges(tab, tab.leaveKorvidFile());
    if (load.kind == FileLoad::Kind::text)
        putText(tab, url, std::move(load), placing, edit);
    else
        putBytes(tab, url, std::move(load), placing, edit);
}

bool TabFilling::placeAsking(const QUrl& url, FileLoad load, const Placing& placing)
{
    // Neither a text nor bytes to show: no question about reading it another way.
    if (load.refusedUnread()) {
        window_.setLastError(load.failureMessage(url));
        return false;
    }
    if (load.kind == FileLoad::Kind::format) {
        std::optional<WindowEdit> ownEdit;
        place(window_.view().activeDocument(), url, std::move(load), placing, ownEdit);
        return false;
    }
    if (load.kind == FileLoad::Kind::bytes || (placing.asBytes && !load.wasRead())) {
        openBinary(url, placing.mode, std::move(load));
        return false;
    }
    return openText(url, placing.mode, std::move(load), placing.keptHideRaw);
}

void TabFilling::openBinary(const QUrl& url, std::optional<AppMode> mode, std::optional<FileLoad> load)
{
    QuorvaneDocumentState& shown = window_.view().activeDocument();
    const QUuid id = shown.id();
    window_.reportTabChanges(shown, shown.leaveKorvidFile());
    if (load && !load->wasRead()) {
        window_.setLastError(load->failureMessage(url));
        return;
    }
    // Sized before it is read: a file above the limit is refused, a large one asks first.
    if (const std::optional<qint64> size
        = load ? std::optional<qint64>(std::ssize(load->bytes)) : fileSize(url)) {
        if (*size > binaryRefusalSize) {
            window_.setLastError(binaryRefusalMessage(url, *size));
            return;
        }
        if (*size > largeBinarySize && !window_.view().activeDocument().largeBinaryAccepted()) {
            const bool open = window_.prompter().confirm(u"Large binary file"_s,
                u"%1 is %2 MiB. Editing may be slow. Open anyway?"_s.arg(
                    lastPathComponent(url), QString::number(*size / mebibyte)),
                u"Open"_s, u"Cancel"_s);
            // The alert runs the event loop: the tab may have gone or stopped being the active one.
            // (The question's answer is drawn when the window's state changed meanwhile.)
            if (!open || !window_.tabs().returnTo(id))
                return;
            QuorvaneDocumentState& asked = window_.view().activeDocument();
            window_.reportTabChanges(asked, asked.acceptLargeBinary());
        }
    }
    if (!load) {
        FileLoad::Wish wish;
        wish.as = FileLoad::Wish::As::bytes;
        load = FileLoad::read(url, wish);
        if (!load->wasRead()) {
            window_.setLastError(load->failureMessage(url));
            return;
        }
    }
    std::optional<WindowEdit> edit;
    putBytes(window_.view().activeDocument(), url, std::move(*load), Placing { .mode = mode }, edit);
}

bool TabFilling::openText(const QUrl& url, std::optional<AppMode> mode, std::optional<FileLoad> load,
    std::optional<bool> keptHideRaw)
{
    QuorvaneDocumentState& shown = window_.view().activeDocument();
    const QUuid id = shown.id();
    window_.reportTabChanges(shown, shown.leaveKorvidFile());
    if (!load) {
        FileLoad::Wish wish;
        wish.as = FileLoad::Wish::As::text;
        load = FileLoad::read(url, wish);
        if (load->refusedUnread()) {
            window_.setLastError(load->failureMessage(url));
            return false;
        }
    }
    if (load->kind == FileLoad::Kind::text) {
        std::optional<WindowEdit> edit;
        putText(window_.view().activeDocument(), url, std::move(*load),
            Placing { .mode = mode, .keptHideRaw = keptHideRaw }, edit);
        return true;
    }
    const bool inHex = window_.prompter().confirm(u"File isn't valid UTF-8/UTF-16 text."_s,
        u"Open "_s + lastPathComponent(url) + u" in Hex mode instead?"_s, u"Open in Hex"_s, u"Cancel"_s);
    // The alert runs the event loop: the tab may have gone or stopped being the active one.
    QuorvaneDocumentState* asking = window_.documentWithID(id);
    if (!asking)
        return false;
    if (!inHex) {
        window_.setLastError(*asking, load->failureMessage(url));
        return false;
    }
    window_.tabs().returnTo(id);
    if (!load->wasRead()) {
        openBinary(url, AppMode::plain, std::nullopt);
        return false;
    }
    // The bytes read already, as an open in hex takes them: a format's, else bytes.
    FileLoad::Wish wish;
    wish.forceHex = true;
    wish.engine = window_.korvid().sharedFormatEngine();
    FileLoad bytes = FileLoad::classify(url, std::move(*load), wish);
    if (bytes.kind == FileLoad::Kind::format) {
        std::optional<WindowEdit> ownEdit;
        place(window_.view().activeDocument(), url, std::move(bytes), {}, ownEdit);
        return false;
    }
    openBinary(url, AppMode::plain, std::move(bytes));
    return false;
}

void TabFilling::putText(QuorvaneDocumentState& tab, const QUrl& url, FileLoad load, const Placing& placing,
    std::optional<WindowEdit>& edit)
{
    if (!edit)
        edit.emplace(window_);
    TabChanges changes
        = tab.loadText(url, std::move(*load.decoded), std::move(load.bytes), std::move(load.version));
    changes |= afterTaking(window_, tab, url,
        { .mode = placing.mode,
            .defaultHideRaw = true,
            .keptHideRaw = placing.keptHideRaw,
            .detectedMode = load.detectedMode,
            .mirror = std::move(load.mirror) });
    tookContent(tab, changes, *edit, Tree::kept);
}

void TabFilling::putBytes(QuorvaneDocumentState& tab, const QUrl& url, FileLoad load, const Placing& placing,
    std::optional<WindowEdit>& edit)
{
    if (!edit)
        edit.emplace(window_);
    TabChanges changes = tab.loadBytes(
        url, std::move(load.bytes), std::move(load.version), QuorvaneDocumentState::BytesAsRead::dropped);
    changes |= afterTaking(window_, tab, url, { .mode = placing.mode.value_or(AppMode::plain) });
    tookContent(tab, changes, *edit, Tree::kept);
}

TabChanges TabFilling::afterTaking(
    WindowCommandContext& window, QuorvaneDocumentState& tab, const QUrl& url, Placing placing)
{
    window.setLastError(tab, std::nullopt);
    TabChanges changes;
    if (placing.mode)
        changes |= tab.setMode(*placing.mode);
    if (placing.defaultHideRaw) {
        if (const std::optional<bool> hideRaw
            = ContentView::defaultHideRawForOpenedFile(url, window.windowSettings()))
            changes |= tab.setHideRaw(*hideRaw);
    }
    if (placing.keptHideRaw) {
        // The reload keeps the raw pane as it was, in the same change: showing the file's own
        // default first would leave the immersive preview when they differ.
        if (tab.hideRaw() != *placing.keptHideRaw)
            changes |= tab.setPreviewChromeHidden(false);
        changes |= tab.setHideRaw(*placing.keptHideRaw);
    }
    RecentFiles(window.settings()).add(url);
    if (placing.lastOpened)
        window.windowSettings().setLastOpenedFilePath(url.toLocalFile());
    // The mode was detected in the text now in the tab, unless the tab's mode changed meanwhile.
    if (placing.detectedMode && tab.mode() == AppMode::automatic)
        ContentView::rememberDetectedMode(tab, *placing.detectedMode);
    // Only for the tab shown now, which takes it at once: held for a tab shown later, or never,
    // it would keep two more copies of a long text.
    if (placing.mirror && tab.id() == window.view().activeDocument().id())
        window.offerPreparedMirror(tab.id(), tab.editor(), std::move(placing.mirror));
    return changes;
}

void TabFilling::tookContent(QuorvaneDocumentState& tab, TabChanges changes, WindowEdit& edit, Tree tree)
{
    if (tab.id() != window_.view().activeDocument().id()) {
        window_.reportTabChanges(tab, changes);
        return;
    }
    // The shown tab's text is its file as just read, not an edit of it: the bytes as read stay
    // with it, and the source view takes it afresh.
    if (tree == Tree::dropped)
        window_.withQuietJSONTreeCache([this] { window_.jsonTreeCache().invalidate(); });
    window_.reportTabChanges(tab, changes | TabChange::read);
    edit.finish();
}

void TabFilling::readInBackground(const QUrl& url, FileLoad::Wish wish, std::function<void(FileLoad)> done,
    std::function<void(FileLoad&)> after)
{
    auto read = std::make_shared<FileLoad>();
    runRead(
        url,
        [read, url, wish = std::move(wish), after = std::move(after)] {
            *read = FileLoad::read(url, wish);
            if (after)
                after(*read);
        },
        [read, done = std::move(done)](const std::optional<QString>& failure) {
            if (failure)
                *read = FileLoad::failed(*failure);
            done(std::move(*read));
        });
}

void TabFilling::runRead(const QUrl& url, std::function<void()> read,
    std::function<void(const std::optional<QString>& failure)> landed)
{
    // Whichever of the read and the preparation ends last lands the text.
    struct Join {
        std::optional<std::optional<QString>> readEnded;
        bool prepared = true;
        std::function<void(const std::optional<QString>&)> landed;
        void landIfBoth()
        {
            if (readEnded && prepared && landed)
                std::exchange(landed, nullptr)(*readEnded);
        }
    };
    auto join = std::make_shared<Join>();
    join->landed = std::move(landed);
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).size() >= LongTextPreparation::fromBytes) {
        join->prepared = false;
        LongTextPreparation::prepare(&window_.lifetime(), [join] {
            join->prepared = true;
            join->landIfBoth();
        });
    }
    window_.runner().runReporting(
        std::move(read), &window_.lifetime(), [join](const BackgroundRunner::Failure& failure) {
            join->readEnded = failure;
            join->landIfBoth();
        });
}

QuorvaneDocumentState* TabFilling::tabAwaitingRead(const QUuid& id, int generation)
{
    QuorvaneDocumentState* tab = window_.documentWithID(id);
    if (!tab) {
        Platform::releaseReadiedHeap();
        return nullptr;
    }
    if (tab->sourceLoadGeneration() != generation || !tab->sourceFileLoading())
        return nullptr;
    return tab;
}

void TabFilling::finishDeferredLoad(const QUuid& id, int generation, const QUrl& url, FileLoad load)
{
    QuorvaneDocumentState* found = tabAwaitingRead(id, generation);
    if (!found)
        return;
    QuorvaneDocumentState& tab = *found;
    const bool active = tab.id() == window_.view().activeDocument().id();
    // The memory readied for the editor goes to it only when it shows the text now.
    if (!load.wasRead() || !active)
        Platform::releaseReadiedHeap();
    // A tab not shown ends in an edit too: the change cycle learns of its change from the report.
    WindowEdit edit = window_.beginEdit();
    if (!load.wasRead()) {
        // As with a refused file, the tab holds none of it, and a save must not write it empty.
        window_.reportTabChanges(tab, tab.stopLoading() | tab.dropFile());
        window_.setLastError(tab, u"Could not read "_s + url.fileName() + u"."_s);
        return;
    }
    const bool text = load.kind == FileLoad::Kind::text;
    const std::optional<QString> format = load.format;
    const bool formatNamedByFile = load.formatNamedByFile;
    std::optional<AppMode> mode;
    TabChanges changes;
    if (text) {
        changes = tab.loadText(url, std::move(*load.decoded), std::move(load.bytes), std::move(load.version));
    } else {
        // A launch keeps its bytes as read: leaving the hex view shows them as text.
        changes = tab.loadBytes(
            url, std::move(load.bytes), std::move(load.version), QuorvaneDocumentState::BytesAsRead::kept);
        if (opensAsBytes(url, formatNamedByFile) && tab.mode() == AppMode::automatic)
            mode = AppMode::plain;
    }
    changes |= afterTaking(window_, tab, url,
        { .mode = mode,
            .defaultHideRaw = true,
            .lastOpened = true,
            .detectedMode = text ? load.detectedMode : std::nullopt,
            .mirror = text ? std::move(load.mirror) : nullptr });
    changes |= tab.stopLoading();
    tookContent(tab, changes, edit, Tree::dropped);
    edit.finish();
    if (active)
        window_.transforms().applyInvocationTransformIfNeeded();
    if (format)
        window_.korvid().setUpKorvidFile(
            tab, url, tab.binary(), tab.diskVersion(), *format, formatNamedByFile ? format : std::nullopt);
    window_.korvid().adoptKorvidFileIfNeeded();
}

void TabFilling::finishRestoredLoad(
    const QUuid& id, int generation, FileLoad load, const std::optional<QString>& failure)
{
    QuorvaneDocumentState* found = tabAwaitingRead(id, generation);
    if (!found)
        return;
    QuorvaneDocumentState& tab = *found;
    const bool active = tab.id() == window_.view().activeDocument().id();
    // A tab not shown ends in an edit too: the change cycle learns of its change from the report.
    WindowEdit edit = window_.beginEdit();
    // The error line says only what the read says.
    std::optional<QString> error = failure;
    TabChanges changes;
    if (failure) {
        changes = tab.stopLoading();
    } else {
        if (!load.wasRead())
            error = load.failureMessage(*tab.currentFileURL());
        changes = ContentView::finishRestoringFromFile(tab, std::move(load));
    }
    window_.setLastError(tab, std::move(error));
    tookContent(tab, changes, edit, Tree::dropped);
    if (!active)
        return;
    // A format's rendering starts once its bytes show, and its start is drawn with them.
    WindowEdit render = window_.beginEdit();
    window_.korvid().renderKorvidIfMissing(window_.view().activeDocument());
}

} // namespace Quorvane
