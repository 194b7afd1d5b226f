#include "Quorvane/Core/Window/DocumentWindowController.h"

#include "Quorvane/Core/Shell/BackgroundRunner.h"
#include "Quorvane/Core/Session/SessionWriter.h"
#include "Quorvane/Core/Window/CommandBus.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Document/FileWriting.h"
#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Bytes/KorvidFileSupport.h"
#include "Quorvane/Core/Bytes/KorvidFormatEngine.h"
#include "Quorvane/Core/Document/TextDecoder.h"
#include "Quorvane/Core/Shell/ProcessLauncher.h"
#include "Quorvane/Core/Window/QuorvaneMenuAction.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Window/WindowPrompter.h"
#include "Quorvane/Core/Settings/WindowSettings.h"

#include "ZephCore/TransformEngine/TextKindDetector.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include "Platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

std::vector<ZephCore::TransformPointer> candidates(const QuorvaneDocumentState& document)
{
    const std::string text = document.editor.toStdString();
    const std::optional<ZephCore::TextKind> matching = matchingKind(document.mode);
    const ZephCore::TextKind kind = matching ? *matching : ZephCore::TextKindDetector::detect(text);
    return ZephCore::TransformRegistry::shared().ranked(text, kind);
}

std::vector<std::uint8_t> utf8Bytes(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.begin(), bytes.end()};
}

} // namespace

DocumentWindowController::DocumentWindowController(InvocationPayload payload, CommandBus& bus, SettingsStore& settings,
                                                   SessionStore& sessionStore, WindowPrompter& prompter,
                                                   ProcessLauncher& launcher, QObject* parent)
    : QObject(parent)
    , bus_(bus)
    , settings_(settings)
    , windowSettings_(settings, bus)
    , prompter_(prompter)
    , launcher_(launcher)
    , view_(std::make_unique<ContentView>(
          std::move(payload), [this](const QuorvaneResult& result) { finishWith(result); }, windowSettings_,
          sessionStore))
    , seen_(watched())
    , threadPoolRunner_(std::make_unique<ThreadPoolRunner>())
    , runner_(threadPoolRunner_.get())
    , sessionWriter_(std::make_unique<SessionWriter>(*runner_))
    , engine_(std::make_shared<KorvidFormatEngine>())
{
    view_->setSessionWriter(sessionWriter_.get());
    jsonTreeCache_ = new JSONTreeParseCache(runner_, this);
    // A deferred parse publishes on its own time; the window redraws for it then.
    for (const auto signal : {&JSONTreeParseCache::resultChanged, &JSONTreeParseCache::isParsingChanged})
        connect(jsonTreeCache_, signal, this, [this] {
            if (!drivingJSONTreeCache_)
                emit stateChanged();
        });
    bus_.observe(QuorvaneMenuAction::applyTransform, this, [this](const CommandNotification&) { applyTransform(); });
    bus_.observe(QuorvaneMenuAction::shortcutTransform, this,
                 [this](const CommandNotification&) { cycleTransformShortcut(); });
    bus_.observe(QuorvaneMenuAction::newDocument, this, [this](const CommandNotification&) { newDocument(); });
    bus_.observe(QuorvaneMenuAction::saveFile, this, [this](const CommandNotification&) { save(); });
    bus_.observe(QuorvaneMenuAction::saveFileAs, this, [this](const CommandNotification&) { saveFileAs(); });
    bus_.observe(QuorvaneMenuAction::showRaw, this, [this](const CommandNotification&) { showRaw(); });
    for (const auto& [name, action] : {std::pair{QuorvaneMenuAction::zoomIn, &DocumentWindowController::zoomIn},
                                       std::pair{QuorvaneMenuAction::zoomOut, &DocumentWindowController::zoomOut},
                                       std::pair{QuorvaneMenuAction::zoomReset, &DocumentWindowController::zoomReset},
                                       std::pair{QuorvaneMenuAction::toggleWordWrap,
                                                 &DocumentWindowController::toggleWordWrap},
                                       std::pair{QuorvaneMenuAction::toggleLineNumbers,
                                                 &DocumentWindowController::toggleLineNumbers},
                                       std::pair{QuorvaneMenuAction::shortcutMode,
                                                 &DocumentWindowController::cycleModeShortcut},
                                       std::pair{QuorvaneMenuAction::toggleHideRaw,
                                                 &DocumentWindowController::toggleHideRaw},
                                       std::pair{QuorvaneMenuAction::toggleImmersivePreview,
                                                 &DocumentWindowController::toggleImmersivePreview}}) {
        bus_.observe(name, this, [this, method = action](const CommandNotification&) { (this->*method)(); });
    }
    // Any window's switch, this one's included, reaches every window; without a Bool the stored
    // preference decides.
    const auto adopt = [this](bool ContentView::*field, bool (WindowSettings::*stored)() const) {
        return [this, field, stored](const CommandNotification& notification) {
            (*view_).*field = notification.object.typeId() == QMetaType::Bool ? notification.object.toBool()
                                                                             : (windowSettings_.*stored)();
            emit stateChanged();
        };
    };
    bus_.observe(QuorvaneMenuAction::editorWordWrapChanged, this,
                 adopt(&ContentView::editorWordWrap, &WindowSettings::editorWordWrap));
    bus_.observe(QuorvaneMenuAction::lineNumbersChanged, this,
                 adopt(&ContentView::showLineNumbers, &WindowSettings::showLineNumbers));
    bus_.observe(QuorvaneMenuAction::currentLineHighlightChanged, this,
                 adopt(&ContentView::highlightCurrentLine, &WindowSettings::highlightCurrentLine));
    for (const auto& [name, action] :
         {std::pair{QuorvaneMenuAction::enterHex, &DocumentWindowController::enterHexView},
          std::pair{QuorvaneMenuAction::exitHex, &DocumentWindowController::exitHexView},
          std::pair{QuorvaneMenuAction::editByte, &DocumentWindowController::promptEditByte},
          std::pair{QuorvaneMenuAction::insertByte, &DocumentWindowController::insertByteAtSelection},
          std::pair{QuorvaneMenuAction::deleteByte, &DocumentWindowController::deleteByteAtSelection}}) {
        bus_.observe(name, this, [this, method = action](const CommandNotification&) { (this->*method)(); });
    }
    bus_.observe(QuorvaneMenuAction::findShortcut, this, [this](const CommandNotification&) { handleFindShortcut(); });
    bus_.observe(QuorvaneMenuAction::findNextShortcut, this,
                 [this](const CommandNotification&) { handleFindNextShortcut(); });
    bus_.observe(QuorvaneMenuAction::goToLine, this, [this](const CommandNotification&) { promptGoToLine(); });
    bus_.observe(QuorvaneMenuAction::pasteFromClipboard, this,
                 [this](const CommandNotification&) { pasteFromClipboardShortcut(); });
    for (const auto& [name, operation] :
         {std::pair{QuorvaneMenuAction::showUndoHistory, &SourceEditorPort::showUndoHistory},
          std::pair{QuorvaneMenuAction::indentSelection, &SourceEditorPort::indentSelection},
          std::pair{QuorvaneMenuAction::outdentSelection, &SourceEditorPort::outdentSelection}}) {
        // An init-capture: clang before 16 cannot capture a structured binding by name.
        bus_.observe(name, this,
                     [this, editorOperation = operation](const CommandNotification&) { callEditor(editorOperation); });
    }
    subscribeFileCommands();
    subscribeExportCommands();
}

DocumentWindowController::~DocumentWindowController() = default;

DocumentWindowController::Watched DocumentWindowController::watched() const
{
    const QuorvaneDocumentState& tab = view_->activeDocument();
    return {tab.mode, tab.editor, tab.currentFileURL, tab.isDirty, view_->selectedDocumentID, tab.hideRaw,
            tab.korvidRenderText, tab.isKorvidFile};
}

void DocumentWindowController::appear()
{
    if (!view_->activeDocument().selectedTransformId)
        preselectTransform();
    postFileStateChanged();
    postExportMenuStateChanged();
    emit stateChanged();
    // The rest waits for the window's first update to finish.
    QTimer::singleShot(0, this, &DocumentWindowController::finishAppearance);
}

void DocumentWindowController::finishAppearance()
{
    // A deferred launch file has no text yet: its transform runs once the text has arrived.
    const bool deferred = view_->initialPayload.deferSourceFileLoad;
    if (!deferred)
        applyInvocationTransformIfNeeded();
    bus_.post(QuorvaneMenuAction::contentReady);
    readRestoredFilesInBackground();
    if (deferred)
        loadDeferredSourceFileIfNeeded();
    else
        adoptKorvidFileIfNeeded();
    postExportMenuStateChanged();
}

void DocumentWindowController::loadDeferredSourceFileIfNeeded()
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    if (!view_->initialPayload.deferSourceFileLoad || !tab.currentFileURL || !tab.binary.empty())
        return;
    const QUrl url = *tab.currentFileURL;
    const QString path = url.toLocalFile();
    if (const QFileInfo info(path); info.exists() && info.size() > binaryRefusalSize) {
        tab.lastError = binaryRefusalMessage(url, info.size());
        // Nothing of the file is in the tab: a save must not replace it with the empty text.
        tab.currentFileURL = std::nullopt;
        runChangeCycle();
        return;
    }
    tab.sourceFileLoading = true;
    const int generation = ++tab.sourceLoadGeneration;
    const QUuid id = tab.id;
    auto bytes = std::make_shared<std::optional<std::vector<std::uint8_t>>>();
    runner_->run(
        [bytes, file = path.toStdString()] {
            try {
                *bytes = Platform::readFileBytes(file);
            } catch (const std::exception&) {
                bytes->reset();
            }
        },
        this, [this, bytes, id, generation, url] { finishDeferredLoad(id, generation, url, std::move(*bytes)); });
    emit stateChanged();
}

void DocumentWindowController::finishDeferredLoad(const QUuid& id, int generation, const QUrl& url,
                                                  std::optional<std::vector<std::uint8_t>> bytes)
{
    auto& tabs = view_->documents;
    const auto found =
        std::find_if(tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) { return tab.id == id; });
    if (found == tabs.end() || found->sourceLoadGeneration != generation)
        return;
    QuorvaneDocumentState& tab = *found;
    const bool active = tab.id == view_->activeDocument().id;
    if (!bytes) {
        tab.sourceFileLoading = false;
        tab.lastError = u"Could not read "_s + url.fileName() + u"."_s;
        // As with a refused file, the tab holds none of it, and a save must not write it empty.
        tab.currentFileURL = std::nullopt;
        if (active)
            runChangeCycle();
        return;
    }
    applyLoadedCLIFile(tab, url, SharedBytes(std::move(*bytes)));
    tab.sourceFileLoading = false;
    if (active) {
        showLoadedActiveText();
        applyInvocationTransformIfNeeded();
    }
    adoptKorvidFileIfNeeded();
    emit stateChanged();
}

void DocumentWindowController::showLoadedActiveText()
{
    withJSONTreeCache([this] { jsonTreeCache_->invalidate(); });
    // The bytes as read stay with the tab; the text change below is the load, not an edit.
    std::optional<SharedBytes> raw = view_->activeDocument().sourceTextRawBytes;
    runChangeCycle();
    view_->activeDocument().sourceTextRawBytes = std::move(raw);
    postFileStateChanged();
    emit editorTextReplaced();
}

void DocumentWindowController::readRestoredFilesInBackground()
{
    for (QuorvaneDocumentState& tab : view_->documents) {
        if (!tab.sourceFileLoading || tab.origin != QuorvaneDocumentOrigin::ui || !tab.currentFileURL)
            continue;
        const int generation = ++tab.sourceLoadGeneration;
        // The work fills its own copy; its buffers pass to the tab when it ends.
        auto loaded = std::make_shared<QuorvaneDocumentState>(tab);
        runner_->run(
            [loaded] {
                ContentView::finishRestoringFromFile(*loaded, ContentView::readRestoredFile(*loaded->currentFileURL));
            },
            this, [this, loaded, id = tab.id, generation] { finishRestoredLoad(id, generation, *loaded); });
    }
    emit stateChanged();
}

void DocumentWindowController::finishRestoredLoad(const QUuid& id, int generation, const QuorvaneDocumentState& loaded)
{
    QuorvaneDocumentState* found = documentWithID(id);
    if (!found || found->sourceLoadGeneration != generation || !found->sourceFileLoading)
        return;
    QuorvaneDocumentState& tab = *found;
    tab.editor = loaded.editor;
    tab.originalDocument = loaded.originalDocument;
    tab.binary = loaded.binary;
    tab.sourceTextRawBytes = loaded.sourceTextRawBytes;
    tab.sourceTextEncoding = loaded.sourceTextEncoding;
    tab.hexViewEnabled = loaded.hexViewEnabled;
    tab.lastError = loaded.lastError;
    tab.sourceFileLoading = false;
    if (tab.id == view_->activeDocument().id) {
        showLoadedActiveText();
        renderKorvidIfMissing(view_->activeDocument());
    }
    emit stateChanged();
}

void DocumentWindowController::applyLoadedCLIFile(QuorvaneDocumentState& tab, const QUrl& url, SharedBytes data)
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
    } else if (std::optional<DecodedText> decoded = TextDecoder::decode(data)) {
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
    if (const std::optional<bool> hideRaw = ContentView::defaultHideRawForOpenedFile(url, windowSettings_))
        tab.hideRaw = *hideRaw;
    tab.isDirty = false;
    tab.lastError = std::nullopt;
    RecentFiles(settings_).add(url);
    windowSettings_.setLastOpenedFilePath(url.toLocalFile());
}

bool DocumentWindowController::canWriteOrHandBack() const
{
    return !view_->activeDocument().sourceFileLoading;
}

void DocumentWindowController::preselectTransform()
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    const auto list = candidates(tab);
    tab.selectedTransformId =
        list.empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(list.front()->id()));
}

void DocumentWindowController::runChangeCycle()
{
    const Watched before = seen_;
    const bool tabChanged = watched().selectedDocumentID != before.selectedDocumentID;
    const auto showsJSON = [this] { return view_->effectiveMode() == AppMode::json; };
    if (tabChanged)
        // The new tab's parse replaces the old one's; the text handler below then schedules nothing more.
        withJSONTreeCache([&] {
            jsonTreeCache_->invalidate();
            if (showsJSON())
                jsonTreeCache_->scheduleParse(ContentView::previewText(view_->activeDocument()));
        });
    if (const Watched now = watched(); !tabChanged && now.korvidRenderText != before.korvidRenderText
                                       && view_->activeDocument().isKorvidFile && showsJSON())
        withJSONTreeCache([&] { jsonTreeCache_->scheduleParse(now.korvidRenderText); });
    if (const Watched now = watched(); now.mode != before.mode) {
        preselectTransform();
        view_->activeDocument().selectedNodePath = std::nullopt;
        postExportMenuStateChanged();
    }
    if (watched().editor != before.editor) {
        QuorvaneDocumentState& tab = view_->activeDocument();
        if (!tabChanged && !tab.isKorvidFile && showsJSON())
            withJSONTreeCache([&] { jsonTreeCache_->scheduleParse(tab.editor); });
        tab.rawBytesAreContent = false;
        tab.isDirty = documentContentsDifferFromOriginal();
        tab.sourceTextRawBytes = std::nullopt;
        // A long text's selected transform is checked when it is applied or the picker opens,
        // as its ranking is: checking it reads the whole text at every keystroke.
        const bool longText = tab.editor.size() > rankedAtEveryChangeLength;
        if (const std::optional<QString> id = tab.selectedTransformId; id && !longText) {
            const auto transform = ZephCore::TransformRegistry::shared().byId(id->toStdString());
            if (transform && transform->canApply(tab.editor.toStdString()).verdict()
                                 == ZephCore::TransformApplicability::Case::unavailable)
                preselectTransform();
        }
        tab.lastError = std::nullopt;
        tab.selectedNodePath = std::nullopt;
        postExportMenuStateChanged();
        refreshSourceFindAfterEdit();
    }
    if (const Watched now = watched(); now.isKorvidFile != before.isKorvidFile && !now.isKorvidFile) {
        if (QuorvaneDocumentState& tab = view_->activeDocument(); tab.previewTab == PreviewTab::compact)
            tab.previewTab = PreviewTab::tree;
    }
    if (const Watched now = watched(); now.hideRaw != before.hideRaw && !now.hideRaw)
        view_->activeDocument().hidePreviewChrome = false;
    if (const Watched now = watched(); now.currentFileURL != before.currentFileURL) {
        if (now.currentFileURL)
            windowSettings_.setLastOpenedFilePath(now.currentFileURL->toLocalFile());
        postFileStateChanged();
        postExportMenuStateChanged();
    }
    if (watched().isDirty != before.isDirty)
        postFileStateChanged();
    if (watched().selectedDocumentID != before.selectedDocumentID) {
        postFileStateChanged();
        postExportMenuStateChanged();
    }
    seen_ = watched();
    emit stateChanged();
}

void DocumentWindowController::setEditorText(QString text)
{
    if (text == view_->activeDocument().editor)
        return;
    view_->activeDocument().editor = std::move(text);
    runChangeCycle();
}

void DocumentWindowController::setLastError(std::optional<QString> message)
{
    view_->activeDocument().lastError = std::move(message);
    emit stateChanged();
}

void DocumentWindowController::pasteFromClipboardShortcut()
{
    if (view_->activeDocument().hexViewEnabled)
        return;
    const bool rectangular = editorSelection_.editor().pasteFromClipboard();
    if (!rectangular) {
        const std::optional<QString> text = clipboardText_();
        if (!text)
            return;
        if (editorSelection_.hasEditor()) {
            editorSelection_.editor().insertAtSelection(*text, std::nullopt);
        } else {
            QuorvaneDocumentState& tab = view_->activeDocument();
            tab.editor += *text;
            tab.isDirty = true;
        }
    }
    QuorvaneDocumentState& tab = view_->activeDocument();
    tab.sourceTextEncoding = DecodedTextEncoding::utf8;
    tab.sourceTextRawBytes = std::nullopt;
    tab.lastError = std::nullopt;
    runChangeCycle();
}

void DocumentWindowController::setMode(AppMode mode)
{
    view_->activeDocument().mode = mode;
    runChangeCycle();
}

void DocumentWindowController::setSelectedTransformId(std::optional<QString> id)
{
    view_->activeDocument().selectedTransformId = std::move(id);
    runChangeCycle();
}

std::vector<TransformChoice> DocumentWindowController::transformChoices() const
{
    const QuorvaneDocumentState& tab = view_->activeDocument();
    if (rankingCache_ && rankingCache_->mode == tab.mode && rankingCache_->text == tab.editor)
        return rankingCache_->choices;
    std::vector<TransformChoice> choices;
    for (const auto& transform : candidates(tab))
        choices.push_back({QString::fromStdString(transform->id()), QString::fromStdString(transform->displayName())});
    rankingCache_ = RankingCache{tab.mode, tab.editor, choices};
    return choices;
}

std::optional<TransformChoice> DocumentWindowController::transformChoice(const QString& id)
{
    const auto transform = ZephCore::TransformRegistry::shared().byId(id.toStdString());
    if (!transform)
        return std::nullopt;
    return TransformChoice{id, QString::fromStdString(transform->displayName())};
}

void DocumentWindowController::applyTransform()
{
    // A key string is run through zeph, not transformed; the whole text, whatever is selected.
    if (view_->effectiveMode() == AppMode::zephkeys) {
        runZephKeys(view_->activeDocument().editor);
        return;
    }
    if (!canApplyTransform())
        return;
    QuorvaneDocumentState& tab = view_->activeDocument();
    if (!tab.selectedTransformId)
        return;
    const auto transform = ZephCore::TransformRegistry::shared().byId(tab.selectedTransformId->toStdString());
    if (!transform)
        return;
    const QString text = tab.editor;
    const IndexRange selection = EditorSelection::clamped(editorSelection_.range(), text.size());
    const IndexRange target = selection.length >= 1 ? selection : IndexRange{0, text.size()};
    QString result;
    try {
        result = QString::fromStdString(
            transform->transform(text.mid(target.location, target.length).toStdString(), ZephCore::TransformOptions{}));
    } catch (const std::exception& failure) {
        tab.lastError = u"Transform failed: "_s + QString::fromUtf8(failure.what());
        emit stateChanged();
        return;
    }
    QString changed = text;
    changed.replace(target.location, target.length, result);
    // The source view makes the change an ordinary edit, so its undo takes it back; the tab keeps
    // the exact text either way.
    editorSelection_.editor().replaceCharacters(target, result, IndexRange{target.location, result.size()});
    tab.editor = changed;
    tab.lastError = std::nullopt;
    runChangeCycle();
}

void DocumentWindowController::cycleTransformShortcut()
{
    if (view_->effectiveMode() == AppMode::zephkeys)
        return;
    const auto list = candidates(view_->activeDocument());
    if (list.empty()) {
        setSelectedTransformId(std::nullopt);
        return;
    }
    std::size_t next = 0;
    if (const std::optional<QString> selected = view_->activeDocument().selectedTransformId) {
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const auto& t) { return QString::fromStdString(t->id()) == *selected; });
        if (found != list.end())
            next = (static_cast<std::size_t>(found - list.begin()) + 1) % list.size();
    }
    setSelectedTransformId(QString::fromStdString(list[next]->id()));
}

void DocumentWindowController::applyInvocationTransformIfNeeded()
{
    if (view_->hasAppliedInvocationTransform || !view_->initialPayload.launchedViaCLI)
        return;
    const std::optional<QString>& preferred = view_->initialPayload.preferredTransform;
    if (!preferred || preferred->isEmpty())
        return;
    view_->hasAppliedInvocationTransform = true;
    view_->activeDocument().selectedTransformId = *preferred;
    // A key string typed at launch would land in whichever application has the focus when the
    // window did not get it: zephkeys runs only start from the user's own Run Keys.
    if (view_->effectiveMode() != AppMode::zephkeys)
        applyTransform();
    emit stateChanged();
}

std::vector<DocumentWindowController::ReturnButton> DocumentWindowController::returnButtons() const
{
    switch (view_->initialPayload.outputBehavior) {
    case OutputBehavior::viewOnly: return {ReturnButton::cancel};
    case OutputBehavior::copyOnly: return {ReturnButton::cancel, ReturnButton::copy};
    case OutputBehavior::pasteBack: return {ReturnButton::cancel, ReturnButton::copy, ReturnButton::pasteBack};
    }
    return {ReturnButton::cancel};
}

void DocumentWindowController::cancel()
{
    view_->finish(QuorvaneResult{QuorvaneResult::Cancelled{}});
}

void DocumentWindowController::copy()
{
    if (!canWriteOrHandBack())
        return;
    view_->finish(QuorvaneResult{QuorvaneResult::Copy{view_->activeDocument().editor}});
}

void DocumentWindowController::pasteBack()
{
    if (!canWriteOrHandBack())
        return;
    view_->finish(QuorvaneResult{QuorvaneResult::PasteBack{view_->activeDocument().editor}});
}

void DocumentWindowController::save()
{
    if (!canWriteOrHandBack())
        return;
    if (const std::optional<QUrl> file = view_->activeDocument().currentFileURL)
        write(*file);
    else
        saveFileAs();
}

void DocumentWindowController::saveFileAs()
{
    if (!canWriteOrHandBack())
        return;
    const std::optional<QUrl> file = view_->activeDocument().currentFileURL;
    // Without a file the panel starts in the working folder with a name fitting the content.
    const QUrl proposed = file ? *file
                               : QUrl::fromLocalFile(QDir::current().filePath(
                                   u"Untitled."_s + suggestedExtension(view_->effectiveMode())));
    const std::optional<QUrl> chosen = prompter_.chooseSaveLocation(u"Save As"_s, proposed);
    if (!chosen || chosen->isEmpty())
        return;
    // A failed write leaves the tab on the file its text came from: taking the new name would
    // point the next save, the title and the recent files at a file that does not hold the text.
    if (!write(*chosen))
        return;
    QuorvaneDocumentState& tab = view_->activeDocument();
    tab.currentFileURL = *chosen;
    if (const std::optional<AppMode> mode = inferredAppModeFromURL(*chosen))
        tab.mode = *mode;
    RecentFiles(settings_).add(*chosen);
    runChangeCycle();
}

bool DocumentWindowController::write(const QUrl& url)
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    const bool hex = tab.hexViewEnabled;
    const bool rawContent = !hex && tab.rawBytesAreContent && tab.sourceTextRawBytes;
    const SharedBytes* shownBytes = hex ? &tab.binary : rawContent ? &*tab.sourceTextRawBytes : nullptr;
    // The tab's bytes are written in place, not copied.
    const QByteArray bytes =
        shownBytes ? QByteArray::fromRawData(reinterpret_cast<const char*>(shownBytes->data()),
                                             static_cast<qsizetype>(shownBytes->size()))
                   : tab.editor.toUtf8();
    if (const std::optional<QString> failure = writeLocalFile(url.toLocalFile(), bytes)) {
        tab.lastError = u"Could not save to "_s + url.fileName() + u": "_s + *failure;
        emit stateChanged();
        return false;
    }
    if (hex) {
        tab.originalDocument = QuorvaneDocument::binary(tab.binary);
        tab.sourceTextRawBytes = std::nullopt;
    } else if (rawContent) {
        tab.originalDocument = QuorvaneDocument::binary(*tab.sourceTextRawBytes);
    } else {
        tab.originalDocument = QuorvaneDocument::text(tab.editor);
        tab.sourceTextEncoding = DecodedTextEncoding::utf8;
        tab.sourceTextRawBytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    tab.isDirty = false;
    tab.lastError = std::nullopt;
    runChangeCycle();
    return true;
}

void DocumentWindowController::revertAll()
{
    if (!documentContentsDifferFromOriginal())
        return;
    if (!prompter_.confirm(u"Revert all changes?"_s,
                           u"The editor will be restored to its last-opened or last-saved contents. This can't be undone."_s,
                           u"Revert"_s, u"Cancel"_s))
        return;
    QuorvaneDocumentState& tab = view_->activeDocument();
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
    tab.isDirty = false;
    tab.lastError = std::nullopt;
    emit editorTextReplaced();
    runChangeCycle();
}

bool DocumentWindowController::canConvertToUTF8() const
{
    const QuorvaneDocumentState& tab = view_->activeDocument();
    return !tab.hexViewEnabled && tab.sourceTextEncoding != DecodedTextEncoding::utf8;
}

void DocumentWindowController::convertToUTF8()
{
    if (!canConvertToUTF8())
        return;
    QuorvaneDocumentState& tab = view_->activeDocument();
    const bool wasDirty = tab.isDirty;
    tab.sourceTextEncoding = DecodedTextEncoding::utf8;
    tab.sourceTextRawBytes = utf8Bytes(tab.editor);
    tab.isDirty = true;
    // The cycle posts the title only when the flag changed; the header asks for it either way.
    if (wasDirty)
        postFileStateChanged();
    runChangeCycle();
}

void DocumentWindowController::finishWith(QuorvaneResult result)
{
    // The shell ends the application on the first result; later presses change nothing.
    if (result_)
        return;
    result_ = std::move(result);
    emit finished(*result_);
}

void DocumentWindowController::setBackgroundRunner(BackgroundRunner& runner)
{
    runner_ = &runner;
    jsonTreeCache_->setRunner(runner);
    sessionWriter_->setRunner(runner);
}

void DocumentWindowController::saveSessionState()
{
    view_->saveSessionState(false);
    sessionWriter_->finish();
}

void DocumentWindowController::newDocument()
{
    view_->documents.push_back(QuorvaneDocumentState::blank());
    selectDocument(view_->documents.back().id);
}

void DocumentWindowController::selectDocument(const QUuid& id)
{
    if (id == view_->selectedDocumentID)
        return;
    const auto& tabs = view_->documents;
    if (std::none_of(tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) { return tab.id == id; }))
        return;
    view_->selectedDocumentID = id;
    renderKorvidIfMissing(view_->activeDocument());
    editorSelection_.publish({}, {IndexRange{}}, 0);
    scratchSelection_.publish({}, {IndexRange{}}, 0);
    view_->activeDocument().selectedNodePath = std::nullopt;
    // A tree command still waiting was meant for the tab left behind.
    view_->jsonTreeExpansionCommand = std::nullopt;
    view_->jsonTreeFocusCommand = std::nullopt;
    emit editorTextReplaced();
    runChangeCycle();
}

bool DocumentWindowController::mayCloseUnsaved(const QuorvaneDocumentState& tab)
{
    return !(tab.isDirty || documentContentsDifferFromOriginal(tab))
           || prompter_.confirm(u"Close unsaved document?"_s, displayName(tab) + u" has unsaved changes."_s,
                                u"Close Without Saving"_s, u"Cancel"_s);
}

void DocumentWindowController::closeDocument(std::optional<QUuid> id)
{
    const QUuid target = id.value_or(view_->selectedDocumentID);
    auto& tabs = view_->documents;
    const auto found =
        std::find_if(tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) { return tab.id == target; });
    if (found == tabs.end())
        return;
    if (!mayCloseUnsaved(*found))
        return;
    if (tabs.size() == 1) {
        view_->clearSessionAfterClosingLastTab(*found);
        emit closeWindowRequested();
        return;
    }
    const auto index = found - tabs.begin();
    const bool wasActive = found->id == view_->selectedDocumentID;
    tabs.erase(found);
    if (wasActive) {
        // Leave selectedDocumentID on the removed tab so selectDocument sees a change.
        const auto next = std::min<std::ptrdiff_t>(std::ssize(tabs) - 1, index);
        selectDocument(tabs[static_cast<std::size_t>(next)].id);
    } else {
        runChangeCycle();
    }
    view_->saveSessionState(false);
}

void DocumentWindowController::openDocumentInEphemeralSession(const QUuid& id)
{
    const auto& tabs = view_->documents;
    const auto found =
        std::find_if(tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) { return tab.id == id; });
    if (found == tabs.end() || !found->currentFileURL)
        return;
    const QuorvaneDocumentState tab = *found;
    if ((tab.isDirty || documentContentsDifferFromOriginal(tab))
        && !prompter_.confirm(u"Open saved file in an ephemeral session?"_s,
                              displayName(tab)
                                  + u" has unsaved changes. The ephemeral session will open the saved file on disk, "
                                    u"not the unsaved tab contents."_s,
                              u"Open Saved File"_s, u"Cancel"_s))
        return;
    const std::optional<QString> program = launcher_.ownExecutable();
    if (!program) {
        view_->activeDocument().lastError = u"Could not locate Quorvane's executable for ephemeral launch."_s;
        emit stateChanged();
        return;
    }
    const QString mode = tab.hexViewEnabled ? u"hex"_s : rawValue(tab.mode);
    if (const std::optional<QString> failure = launcher_.startDetached(
            *program, {u"--ephemeral-session"_s, u"--file"_s, tab.currentFileURL->toLocalFile(), u"--mode"_s, mode})) {
        view_->activeDocument().lastError = u"Could not open ephemeral session: "_s + *failure;
        emit stateChanged();
    }
}

void DocumentWindowController::togglePersistence()
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    tab.persistence = tab.persistence == QuorvaneDocumentPersistence::restorable ? QuorvaneDocumentPersistence::ephemeral
                                                                                 : QuorvaneDocumentPersistence::restorable;
    emit stateChanged();
}

void DocumentWindowController::selectNextDocument()
{
    const auto& tabs = view_->documents;
    if (tabs.size() < 2)
        return;
    const auto next = static_cast<std::size_t>(view_->activeDocumentIndex()) + 1;
    selectDocument(tabs[next == tabs.size() ? 0 : next].id);
}

void DocumentWindowController::selectPreviousDocument()
{
    const auto& tabs = view_->documents;
    if (tabs.size() < 2)
        return;
    const auto current = static_cast<std::size_t>(view_->activeDocumentIndex());
    selectDocument(tabs[current == 0 ? tabs.size() - 1 : current - 1].id);
}

bool DocumentWindowController::dismissFindInterface()
{
    if (editorSelection_.editor().isFindBarVisible()) {
        editorSelection_.editor().dismissFindBar();
        return true;
    }
    if (view_->sourceFindPanelVisible) {
        closeSourceFindPanel();
        return true;
    }
    return false;
}

void DocumentWindowController::handleCloseShortcut()
{
    if (dismissFindInterface())
        return;
    // With one tab the window closes, as by its close button; the tab itself stays. Its unsaved
    // changes are asked about first, as for any other tab: closing would lose them.
    if (view_->documents.size() < 2) {
        if (mayCloseUnsaved(view_->activeDocument()))
            emit closeWindowRequested();
    }
    else
        closeDocument(view_->selectedDocumentID);
}

void DocumentWindowController::handleEscapeShortcut()
{
    dismissFindInterface();
}

void DocumentWindowController::showRaw()
{
    view_->activeDocument().hideRaw = false;
    runChangeCycle();
}

void DocumentWindowController::toggleHideRaw()
{
    if (!isPreviewCapable(view_->effectiveMode()))
        return;
    QuorvaneDocumentState& tab = view_->activeDocument();
    tab.hideRaw = !tab.hideRaw;
    runChangeCycle();
}

void DocumentWindowController::toggleImmersivePreview()
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    if (!tab.hideRaw || !isPreviewCapable(view_->effectiveMode())) {
        emit beepRequested();
        return;
    }
    tab.hidePreviewChrome = !tab.hidePreviewChrome;
    emit stateChanged();
}

void DocumentWindowController::promptGoToLine()
{
    const QuorvaneDocumentState& tab = view_->activeDocument();
    if (tab.hexViewEnabled)
        return;
    const QString& text = tab.editor;
    const qsizetype caret = std::clamp<qsizetype>(editorSelection_.range().location, 0, text.size());
    // Lines count line feeds only; a text ending in one has an empty last line.
    const qsizetype caretLine = QStringView(text).first(caret).count(u'\n') + 1;
    const qsizetype lineCount = text.count(u'\n') + 1;
    const std::optional<QString> answer =
        prompter_.requestText(u"Jump to Line"_s, u"Enter a line number from 1 to %1."_s.arg(lineCount),
                              u"Jump"_s, u"Cancel"_s, QString::number(caretLine), u"Line number"_s);
    if (!answer)
        return;
    bool isNumber = false;
    const qlonglong line = answer->trimmed().toLongLong(&isNumber, 10);
    if (isNumber)
        editorSelection_.editor().goToLine(static_cast<qsizetype>(line));
}

void DocumentWindowController::setZoom(double zoom)
{
    const double clamped = std::isnan(zoom) ? 3.0 : std::clamp(zoom, 0.5, 3.0);
    view_->zoom = clamped;
    windowSettings_.setEditorZoom(clamped);
}

double DocumentWindowController::storedEditorZoom() const
{
    return windowSettings_.editorZoom();
}

bool DocumentWindowController::storedSyntaxHighlighting() const
{
    return windowSettings_.syntaxHighlighting();
}

void DocumentWindowController::setSyntaxHighlighting(bool enabled)
{
    windowSettings_.setSyntaxHighlighting(enabled);
}

void DocumentWindowController::toggleWordWrap()
{
    const bool wrap = !view_->editorWordWrap;
    view_->editorWordWrap = wrap;
    windowSettings_.setEditorWordWrap(wrap);
}

void DocumentWindowController::toggleLineNumbers()
{
    const bool shown = !view_->showLineNumbers;
    view_->showLineNumbers = shown;
    windowSettings_.setShowLineNumbers(shown);
}

void DocumentWindowController::cycleModeShortcut()
{
    const auto found = std::find(allAppModes.begin(), allAppModes.end(), view_->activeDocument().mode);
    const auto next = found == allAppModes.end() || found + 1 == allAppModes.end() ? allAppModes.begin() : found + 1;
    setMode(*next);
}

void DocumentWindowController::callEditor(void (SourceEditorPort::*operation)())
{
    (editorSelection_.editor().*operation)();
}

QString DocumentWindowController::displayName(const QuorvaneDocumentState& document)
{
    return document.currentFileURL ? document.currentFileURL->fileName() : u"Untitled"_s;
}

QString DocumentWindowController::title() const
{
    const QuorvaneDocumentState& tab = view_->activeDocument();
    if (!tab.currentFileURL)
        return u"Quorvane"_s;
    return tab.currentFileURL->fileName() + (tab.isDirty ? u" \u2014 Edited"_s : QString());
}

bool DocumentWindowController::documentContentsDifferFromOriginal() const
{
    return documentContentsDifferFromOriginal(view_->activeDocument());
}

bool DocumentWindowController::documentContentsDifferFromOriginal(const QuorvaneDocumentState& document)
{
    if (!document.hexViewEnabled && document.rawBytesAreContent && document.sourceTextRawBytes) {
        if (const SharedBytes* original = document.originalDocument.binaryValue())
            return *document.sourceTextRawBytes != *original;
        return *document.sourceTextRawBytes != utf8Bytes(*document.originalDocument.textValue());
    }
    if (const QString* original = document.originalDocument.textValue()) {
        if (!document.hexViewEnabled)
            return document.editor != *original;
        return document.binary != document.sourceTextRawBytes.value_or(utf8Bytes(*original));
    }
    const SharedBytes& bytes = *document.originalDocument.binaryValue();
    return document.hexViewEnabled ? document.binary != bytes : utf8Bytes(document.editor) != bytes;
}

void DocumentWindowController::postFileStateChanged()
{
    bus_.post(QuorvaneMenuAction::fileStateChanged, {}, {{u"title"_s, title()}});
}

void DocumentWindowController::postExportMenuStateChanged()
{
    bus_.post(QuorvaneMenuAction::exportMenuStateChanged, {}, {{u"mode"_s, rawValue(view_->effectiveMode())}});
}

} // namespace Quorvane
