// The window's format-engine files: adoption of a launch file, the setup that makes a tab one,
// and the background renders, each checked by the tab's generation when it comes back.
#include "Quorvane/Core/Window/DocumentWindowController.h"

#include "Quorvane/Core/Shell/BackgroundRunner.h"
#include "Quorvane/Core/Bytes/FormatEngine.h"
#include "Quorvane/Core/Inspectors/KorvidCompactTree.h"
#include "Quorvane/Core/Bytes/KorvidFileSupport.h"
#include "Quorvane/Core/Settings/WindowSettings.h"

#include "Platform/FileSystem.h"

#include <algorithm>
#include <memory>
#include <variant>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// What a background render hands back: the preview and its compact rows, or the failure's text.
struct RenderOutcome {
    // Preview and rows are used only when failure is empty. A throw while the rows are built can
    // leave a filled preview behind, which is then ignored.
    KorvidPreview preview;
    // Filled for JSON previews and null for other modes.
    std::shared_ptr<const std::vector<CompactDisplayNode>> compactNodes;
    std::optional<QString> failure;
};

} // namespace

// The pointer leads into the documents list and can go stale when a tab is added or removed.
// Background callbacks therefore keep the id and look the tab up again.
QuorvaneDocumentState* DocumentWindowController::documentWithID(const QUuid& id)
{
    auto& tabs = view_->documents;
    const auto found =
        std::find_if(tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) { return tab.id == id; });
    return found == tabs.end() ? nullptr : &*found;
}

void DocumentWindowController::clearKorvidState(QuorvaneDocumentState& tab)
{
    tab.isKorvidFile = false;
    tab.korvidRenderText.clear();
    tab.korvidCompactNodes.reset();
    tab.korvidDetectedFormat = std::nullopt;
    tab.korvidSpecOverride = std::nullopt;
    tab.korvidBusy = false;
    // Raising the generation makes a detection or render still under way drop its result when it
    // returns.
    ++tab.korvidWorkGeneration;
}

// Turns a tab into a format-engine tab: the bytes become its original, its raw bytes and its hex
// content, the editor is emptied and a render is started. The tab need not be the active one,
// since a detection can finish after the user has moved to another.
void DocumentWindowController::setUpKorvidFile(QuorvaneDocumentState& tab, const QUrl& url, SharedBytes bytes,
                                               const QString& detectedFormat, std::optional<QString> specOverride)
{
    tab.isKorvidFile = true;
    tab.korvidDetectedFormat = detectedFormat;
    tab.korvidSpecOverride = std::move(specOverride);
    // The buffer goes to two fields by copy first; the move into binary has to come last because
    // it leaves bytes without its content.
    tab.originalDocument = QuorvaneDocument::binary(bytes);
    tab.sourceTextRawBytes = bytes;
    tab.binary = std::move(bytes);
    tab.binarySelection = {};
    tab.editor.clear();
    tab.hexViewEnabled = true;
    tab.hexEntry = std::nullopt;
    tab.rawBytesAreContent = false;
    tab.currentFileURL = url;
    tab.sourceTextEncoding = DecodedTextEncoding::utf8;
    tab.isDirty = false;
    tab.lastError = std::nullopt;
    tab.largeBinaryAccepted = false;
    tab.selectedNodePath = std::nullopt;
    tab.hideRaw = false;
    RecentFiles(settings_).add(url);
    windowSettings_.setLastOpenedFilePath(url.toLocalFile());
    // The render returns at once unless the Korvid flag, the URL and the format are set, so it
    // comes after those assignments.
    refreshKorvidRender(tab);
    // The change cycle and the text signal concern the active tab, so a tab in the background
    // skips them.
    if (tab.id == view_->activeDocument().id) {
        // Emptying the text is the setup, not an edit: the bytes as read stay with the tab.
        seen_.editor = tab.editor;
        emit editorTextReplaced();
        runChangeCycle();
    }
    postFileStateChanged();
    postExportMenuStateChanged();
    emit stateChanged();
}

// The conditions also prevent repeats: a render under way is left alone, and a failed one is not
// started again while its error stands.
void DocumentWindowController::renderKorvidIfMissing(QuorvaneDocumentState& tab)
{
    // A format-engine tab restored from the session keeps its bytes but not its rendering.
    if (tab.isKorvidFile && tab.korvidRenderText.isEmpty() && !tab.korvidBusy && !tab.lastError
        && !tab.sourceFileLoading)
        refreshKorvidRender(tab);
}

// Adopts the active tab's file in one of two ways. A file name with a known spec settles it at
// once; otherwise the bytes are examined in the background, with the tab marked busy until the
// answer comes.
void DocumentWindowController::adoptKorvidFileIfNeeded()
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    renderKorvidIfMissing(tab);
    if (tab.isKorvidFile || !tab.currentFileURL || tab.binary.empty())
        return;
    const QUrl url = *tab.currentFileURL;
    if (const std::optional<QString> name = KorvidFileSupport::specNameForFile(url)) {
        // The spec's name serves both as the detected format and as the override.
        setUpKorvidFile(tab, url, tab.binary, *name, *name);
        return;
    }
    tab.korvidBusy = true;
    // The callback acts only if the tab still has this generation. If detection starts at 4 and
    // clearKorvidState raises the tab to 5, the late answer is dropped.
    const int generation = ++tab.korvidWorkGeneration;
    const QUuid id = tab.id;
    // Shared between the work, which fills it in, and the callback, which reads it.
    auto found = std::make_shared<std::optional<QString>>();
    runner_->run(
        [found, engine = engine_, bytes = tab.binary] {
            try {
                *found = engine->detect(bytes);
            } catch (const std::exception&) {
                // A failed detection counts as no format found, so the tab keeps its present kind.
                found->reset();
            }
        },
        this,
        [this, found, id, generation, url] {
            QuorvaneDocumentState* started = documentWithID(id);
            // The busy flag is left alone here, because newer work on the same tab may be the one
            // that set it.
            if (!started || started->korvidWorkGeneration != generation)
                return;
            if (!*found) {
                started->korvidBusy = false;
                emit stateChanged();
                return;
            }
            // The bytes may have been edited meanwhile; the tab's own are the ones it shows.
            setUpKorvidFile(*started, url, started->binary, **found, std::nullopt);
        });
    emit stateChanged();
}

void DocumentWindowController::refreshKorvidRender()
{
    refreshKorvidRender(view_->activeDocument());
    emit stateChanged();
}

void DocumentWindowController::refreshKorvidRender(QuorvaneDocumentState& tab)
{
    if (!tab.isKorvidFile || !tab.currentFileURL || !tab.korvidDetectedFormat)
        return;
    tab.korvidBusy = true;
    const int generation = ++tab.korvidWorkGeneration;
    const QUuid id = tab.id;
    auto outcome = std::make_shared<RenderOutcome>();
    // Everything the work needs is copied into the closure, so it does not touch the tab, which
    // may change or close meanwhile.
    runner_->run(
        [outcome, engine = engine_, url = *tab.currentFileURL, detected = *tab.korvidDetectedFormat,
         specOverride = tab.korvidSpecOverride] {
            try {
                // The render is given the file's URL and not the tab's bytes, so edits reach it
                // through the saved file.
                outcome->preview = KorvidFileSupport::renderPreview(*engine, url, detected, specOverride);
                if (outcome->preview.mode == AppMode::json)
                    outcome->compactNodes = std::make_shared<const std::vector<CompactDisplayNode>>(
                        KorvidCompactTree::compact(outcome->preview.text.toStdString()));
            } catch (const std::exception& failure) {
                outcome->failure = QString::fromUtf8(failure.what());
            }
        },
        this,
        [this, outcome, id, generation] {
            QuorvaneDocumentState* started = documentWithID(id);
            if (!started || started->korvidWorkGeneration != generation)
                return;
            started->korvidBusy = false;
            if (outcome->failure) {
                // The text and rows of the last good render stay in place beside the error.
                started->lastError = u"Korvid: "_s + *outcome->failure;
            } else {
                started->korvidRenderText = std::move(outcome->preview.text);
                // A result whose compact form has no rows (a root with fields and no children)
                // opens on the full tree rather than on an empty pane.
                const bool hasCompactRows = outcome->compactNodes && !outcome->compactNodes->empty();
                // hasCompactRows has to be worked out before this move, which leaves the outcome's
                // pointer null.
                started->korvidCompactNodes = std::move(outcome->compactNodes);
                started->mode = outcome->preview.mode;
                started->previewTab = hasCompactRows ? PreviewTab::compact : PreviewTab::tree;
                started->lastError = std::nullopt;
            }
            if (started->id == view_->activeDocument().id)
                runChangeCycle();
            else
                emit stateChanged();
        });
}

// A given format becomes the override. Without one, the override is dropped and the file on disk
// is examined again.
void DocumentWindowController::reparseKorvid(std::optional<QString> format)
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    if (!tab.isKorvidFile)
        return;
    if (format) {
        tab.korvidSpecOverride = std::move(format);
        refreshKorvidRender();
        return;
    }
    tab.korvidSpecOverride = std::nullopt;
    if (tab.currentFileURL) {
        // A file that is gone or no longer recognised keeps the format found before.
        try {
            // This read and detection run directly in the call, unlike the first detection, which
            // goes through the runner.
            const SharedBytes bytes = Platform::readFileBytes(tab.currentFileURL->toLocalFile().toStdString());
            tab.korvidDetectedFormat = engine_->detect(bytes);
        } catch (const std::exception&) {
        }
    }
    refreshKorvidRender();
}

// Saving comes first because the render works from the file. In a tab that is not a format-engine
// file, the refresh starts no render and just emits stateChanged.
void DocumentWindowController::saveAndUpdate()
{
    if (view_->activeDocument().currentFileURL)
        save();
    else
        saveFileAs();
    refreshKorvidRender();
}

void DocumentWindowController::setAsciiOptions(ZephCore::AsciiExtractOptions options)
{
    view_->activeDocument().asciiOptions = std::move(options);
    emit stateChanged();
}

void DocumentWindowController::setSelectedNodePath(std::optional<QString> path)
{
    view_->activeDocument().selectedNodePath = std::move(path);
    emit stateChanged();
}

} // namespace Quorvane
