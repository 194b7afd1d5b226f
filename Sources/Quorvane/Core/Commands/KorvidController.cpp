/*
 * Turns a tab into a format-engine file and renders its preview on the window's runner. Background
 * detection and rendering share one pattern: startKorvidWork marks the tab, its id and generation
 * are noted, the worker uses captured copies alone, and the completion finds the tab by id and
 * drops its result if the generation differs. Adoption leads through setUpKorvidFile into a
 * render, and a chosen format or a save ends in one too. What changes in a tab is gathered as
 * TabChanges and reported to the window.
 */
#include "Quorvane/Core/Commands/KorvidController.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Bytes/FormatEngine.h"
#include "Quorvane/Core/Bytes/KorvidFileSupport.h"
#include "Quorvane/Core/Bytes/KorvidFormatEngine.h"
#include "Quorvane/Core/Commands/FileCommands.h"
#include "Quorvane/Core/Commands/TabFilling.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Inspectors/KorvidCompactTree.h"
#include "Quorvane/Core/Loading/FileLoad.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"

#include <algorithm>
#include <memory>
#include <variant>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// What a background render hands back: the preview and its compact rows, or the failure's text.
struct RenderOutcome {
    KorvidPreview preview;
    // Stays null unless the preview's mode is json.
    std::shared_ptr<const std::vector<CompactDisplayNode>> compactNodes;
    // When set, it wins over a preview stored before the throw: the completion then shows none of
    // it.
    std::optional<QString> failure;
};

} // namespace

KorvidController::KorvidController(WindowCommandContext& window)
    : window_(window)
    , engine_(std::make_shared<KorvidFormatEngine>())
{
}

void KorvidController::setUpKorvidFile(QuorvaneDocumentState& tab, const QUrl& url, SharedBytes bytes,
    std::optional<DiskVersion> version, const QString& detectedFormat, std::optional<QString> specOverride)
{
    const bool active = tab.id() == window_.view().activeDocument().id();
    WindowEdit edit = window_.beginEdit();
    // The load has to come before refreshKorvidRender, which takes the URL, detected format and
    // override from the tab and returns early if either of the first two is missing.
    TabChanges changes = tab.loadKorvidFile(
        url, std::move(bytes), std::move(version), detectedFormat, std::move(specOverride));
    changes |= TabFilling::afterTaking(window_, tab, url, { .lastOpened = true });
    refreshKorvidRender(tab);
    if (active) {
        // Emptying the text is the setup, not an edit: the bytes as read stay with the tab.
        window_.reportTabChanges(tab, shownUnedited(changes));
    } else {
        window_.reportTabChanges(tab, changes);
    }
}

// The lastError test keeps a failed render from being started again on each call, and the busy
// test keeps running work from being replaced. No WindowEdit is opened here.
void KorvidController::renderKorvidIfMissing(QuorvaneDocumentState& tab)
{
    // A format-engine tab restored from the session keeps its bytes but not its rendering.
    if (tab.isKorvidFile() && tab.korvidRenderText().isEmpty() && !tab.korvidBusy() && !tab.lastError()
        && !tab.sourceFileLoading())
        refreshKorvidRender(tab);
}

void KorvidController::adoptKorvidFileIfNeeded()
{
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    renderKorvidIfMissing(tab);
    // The loader set up the files whose extension or signature names a format already; bytes
    // they did not claim get the engine's whole detection.
    if (tab.isKorvidFile() || !tab.currentFileURL() || tab.binary().empty())
        return;
    // Copied, because the completion passes it on after this call has returned.
    const QUrl url = *tab.currentFileURL();
    window_.reportTabChanges(tab, tab.startKorvidWork());
    // Read after startKorvidWork, so that it stands for this run and newer work on the tab makes
    // the completion give up.
    const int generation = tab.korvidWorkGeneration();
    const QUuid id = tab.id();
    auto found = std::make_shared<std::optional<QString>>();
    window_.runner().run(
        [found, engine = engine_, bytes = tab.binary()] {
            // A throw counts as nothing recognised: the tab stays as it was and no error is shown.
            try {
                *found = engine->detect(bytes);
            } catch (const std::exception&) {
                found->reset();
            }
        },
        &window_.lifetime(),
        [this, found, id, generation, url] {
            QuorvaneDocumentState* started = window_.documentWithID(id);
            if (!started || started->korvidWorkGeneration() != generation)
                return;
            // Only this branch ends the work here. After a find, setUpKorvidFile starts the
            // render, and that render's completion calls endKorvidWork.
            if (!*found) {
                WindowEdit nothingFound = window_.beginEdit();
                window_.reportTabChanges(*started, started->endKorvidWork());
                return;
            }
            // The bytes may have been edited meanwhile; the tab's own are the ones it shows.
            setUpKorvidFile(*started, url, started->binary(), started->diskVersion(), **found, std::nullopt);
        });
}

void KorvidController::refreshKorvidRender()
{
    WindowEdit edit = window_.beginEdit();
    refreshKorvidRender(window_.view().activeDocument());
}

// Opens no WindowEdit for the start, since setUpKorvidFile, adoptKorvidFileIfNeeded and the
// overload above already hold one. The completion opens its own.
void KorvidController::refreshKorvidRender(QuorvaneDocumentState& tab)
{
    // The worker's captures dereference both optionals, so a detected format is needed even when
    // an override is set.
    if (!tab.isKorvidFile() || !tab.currentFileURL() || !tab.korvidDetectedFormat())
        return;
    window_.reportTabChanges(tab, tab.startKorvidWork());
    const int generation = tab.korvidWorkGeneration();
    const QUuid id = tab.id();
    auto outcome = std::make_shared<RenderOutcome>();
    window_.runner().run(
        [outcome, engine = engine_, url = *tab.currentFileURL(), detected = *tab.korvidDetectedFormat(),
            specOverride = tab.korvidSpecOverride()] {
            try {
                outcome->preview = KorvidFileSupport::renderPreview(*engine, url, detected, specOverride);
                // The rows are built here to keep that work off the window's thread. If compact
                // throws, the whole render counts as failed, although the preview text was already
                // made.
                if (outcome->preview.mode == AppMode::json)
                    outcome->compactNodes = std::make_shared<const std::vector<CompactDisplayNode>>(
                        KorvidCompactTree::compact(outcome->preview.text.toStdString()));
            } catch (const std::exception& failure) {
                outcome->failure = QString::fromUtf8(failure.what());
            }
        },
        &window_.lifetime(),
        [this, outcome, id, generation] {
            QuorvaneDocumentState* started = window_.documentWithID(id);
            if (!started || started->korvidWorkGeneration() != generation)
                return;
            WindowEdit edit = window_.beginEdit();
            TabChanges changes = started->endKorvidWork();
            std::optional<QString> failure;
            // After a failure showKorvidRender is not called, so the tab's earlier rendering is
            // not replaced. A success passes an empty failure to setLastError below.
            if (outcome->failure)
                failure = u"Korvid: "_s + *outcome->failure;
            else
                changes |= started->showKorvidRender(std::move(outcome->preview.text),
                    std::move(outcome->compactNodes), outcome->preview.mode);
            window_.reportTabChanges(*started, changes);
            window_.setLastError(*started, std::move(failure));
        });
}

void KorvidController::reparseKorvid(std::optional<QString> format)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.isKorvidFile())
        return;
    // The format the tab keeps to is the session's too.
    WindowEdit edit = window_.beginEdit();
    // A chosen format needs no detection: it becomes the override, and the render gets it along
    // with the detected format.
    if (format) {
        window_.reportTabChanges(tab, tab.setKorvidSpecOverride(std::move(format)));
        refreshKorvidRender();
        return;
    }
    window_.reportTabChanges(tab, tab.setKorvidSpecOverride(std::nullopt));
    if (tab.currentFileURL()) {
        // A file that is gone or no longer recognised keeps the format found before.
        FileLoad::Wish wish;
        wish.as = FileLoad::Wish::As::bytes;
        // Unlike adoption, this reads and detects on the calling thread, so the new format is in
        // the tab before the render below captures it.
        if (const FileLoad load = FileLoad::read(*tab.currentFileURL(), wish); load.wasRead()) {
            try {
                window_.reportTabChanges(tab, tab.setKorvidDetectedFormat(engine_->detect(load.bytes)));
            } catch (const std::exception&) {
            }
        }
    }
    // Runs whether or not the detection worked, because dropping the override can change the
    // rendering by itself.
    refreshKorvidRender();
}

// The save comes first because the render is given the file's URL, not the tab's bytes. If the tab
// still has no URL after Save As, refreshKorvidRender returns without starting anything.
void KorvidController::saveAndUpdate()
{
    if (window_.view().activeDocument().currentFileURL())
        window_.files().save();
    else
        window_.files().saveFileAs();
    refreshKorvidRender();
}

} // namespace Quorvane
