#pragma once

#include "Quorvane/Core/Commands/EditorCommands.h"
#include "Quorvane/Core/Commands/ExportController.h"
#include "Quorvane/Core/Commands/FileCommands.h"
#include "Quorvane/Core/Commands/FindController.h"
#include "Quorvane/Core/Commands/HexCommands.h"
#include "Quorvane/Core/Commands/InspectorCommands.h"
#include "Quorvane/Core/Commands/KorvidController.h"
#include "Quorvane/Core/Commands/TabCommands.h"
#include "Quorvane/Core/Commands/TransformCommands.h"
#include "Quorvane/Core/Commands/ZephRunner.h"
#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/QuorvaneResult.h"
#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Inspectors/JSONTreeParseCache.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Core/WindowModel/ContentView.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace Quorvane {

class BackgroundRunner;
class CommandBus;
class ProcessLauncher;
class SessionStore;
class SessionWriter;
class SettingsStore;
class SourceTextMirror;
class WindowCommandContext;
class WindowPrompter;

// The document window's behaviour without its widgets: the tabs and the change cycle that follows
// every change of the active tab, the footer's results, and the command classes, one per family
// of commands over the one window model, wired here to the command bus. The command classes see
// the window only through WindowCommandContext, implemented by a private inner class. Panes render `view()`
// after stateChanged and call the handlers, most of them through a command class
// (`controller.find().findNextSourceMatch()`).
class DocumentWindowController final : public QObject {
    Q_OBJECT

public:
    enum class ReturnButton { cancel, copy, pasteBack };

    DocumentWindowController(InvocationPayload payload, CommandBus& bus, SettingsStore& settings,
        SessionStore& sessionStore, WindowPrompter& prompter, ProcessLauncher& launcher,
        QObject* parent = nullptr);
    ~DocumentWindowController() override;

    // What the panes draw and the services they share with the window.
    const ContentView& view() const { return *view_; }
    QString title() const;
    // Whether the shown tab's content differs from its original, as the Revert button shows it:
    // found once per change, not at every redraw.
    bool shownDiffersFromOriginal() const;
    EditorSelection& editorSelection() { return editorSelection_; }
    // The zephkeys scratch pane's bridge.
    EditorSelection& scratchSelection() { return scratchSelection_; }
    ContentView::SnippetsShortcutTarget& snippetsShortcutTarget() { return view_->snippetsShortcutTarget; }
    // The window's JSON parse, shared by the change cycle and the JSON preview.
    JSONTreeParseCache& jsonTreeCache() const { return *jsonTreeCache_; }
    CommandBus& bus() const { return bus_; }
    WindowPrompter& prompter() const { return prompter_; }

    // The command classes, each over this window's model.
    FileCommands& files() { return *files_; }
    TabCommands& tabs() { return *tabs_; }
    TransformCommands& transforms() { return *transforms_; }
    EditorCommands& editing() { return *editing_; }
    FindController& find() { return *find_; }
    HexCommands& hex() { return *hex_; }
    KorvidController& korvid() { return *korvid_; }
    InspectorCommands& inspectors() { return *inspectors_; }
    ExportController& exports() { return *exports_; }
    ZephRunner& zeph() { return *zeph_; }
    // The window as its command classes see it; the source commands a pane makes act through it too.
    WindowCommandContext& commandContext();

    // First half of the appearance sequence; the second half (finishAppearance) runs on a later
    // turn of the event loop.
    void appear();

    // The source view's text edits.
    void setEditorText(QString text);
    // The source view is about to edit, in place, the text it shares with the active tab: the tab
    // and the change cycle let go of their shares so that the edit copies nothing. The next
    // setEditorText() hands the edited text back and runs the change cycle.
    void releaseEditorText();
    // Hands back the released text, edited in place: `removed` at `start` gave way to `inserted`.
    void editorTextEdited(QString text, qsizetype start, const QString& removed, const QString& inserted);
    // A tab's text as the source view shows it, built off the window's thread when the text was
    // read (offered by the file commands); the source view takes it for exactly that text rather
    // than building its own. Held until the next take, whichever tab that is for.
    std::shared_ptr<SourceTextMirror> takePreparedMirror(const QUuid& tab, const QString& text);
    // Set by the source view while it fills its editor with a long text piece by piece.
    void setEditorFilling(bool filling);
    bool isEditorFilling() const { return editorFilling_; }
    // The header's mode picker.
    void setMode(AppMode mode);

    // The footer: which return buttons exist, and their actions.
    std::vector<ReturnButton> returnButtons() const;
    // Save, Save As, Copy and Paste Back wait while the active tab's launch file is being read:
    // they would write or hand back the empty tab. They wait too while the source view is still
    // putting a long text into its editor, as transforms do.
    bool canWriteOrHandBack() const;
    void cancel();
    void copy();
    void pasteBack();

    // The window's own shortcuts. Close and Escape dismiss the editor's find bar, then the find
    // panel; close then ends the window, or its active tab when it has several.
    void handleCloseShortcut();
    void handleEscapeShortcut();

    // The end-of-run save of the window's restorable tabs: written before this returns, after
    // any write still in progress; answers why it failed, if it did. Other saves (closing a tab,
    // the autosave) are written in the background.
    std::optional<QString> saveSessionState();
    // Asked before the window closes: true to close. When the session cannot be saved and a tab
    // holds unsaved content, asks whether to quit all the same (the user may copy the text out).
    bool confirmClose();
    // The autosave: the session is written in the background a short while after the last
    // change, and at most autosaveLatest after the first one that is still unsaved.
    static constexpr std::chrono::milliseconds autosaveDelay { 2000 };
    static constexpr std::chrono::milliseconds autosaveLatest { 10000 };

    // What the tests reach beside the panes: they drive the window without the event loop's turns
    // or the thread pool, and read what it handed over and how often its change cycle ran.
    class Probe;
    Probe probe();

signals:
    void stateChanged();
    // Around an edit of the active tab's text in place: who keeps a share of the text lets go of
    // it at the first, so that the edit copies nothing, and may follow the edit at the second.
    void editorTextReleased();
    void editorTextEditedInPlace(qsizetype start, const QString& removed, const QString& inserted);
    void finished(const Quorvane::QuorvaneResult& result);
    void closeWindowRequested();
    // A command that cannot apply now asks for the system beep.
    void beepRequested();
    // The Find field asks for the keyboard focus.
    void sourceFindFocusRequested();

private:
    // The window as its command classes see it (WindowCommandContext.h).
    class CommandContext;

    void offerPreparedMirror(const QUuid& tab, const QString& text, std::shared_ptr<SourceTextMirror> mirror);
    // Runs the handlers of every change reported since the last run, then redraws; only an edit's
    // end calls it.
    void runChangeCycle();
    // The cycle's handlers for the shown tab's changes, and for another tab's.
    void shownTabChanged(TabChanges changes);
    void unshownTabChanged(const QuorvaneDocumentState& tab, TabChanges changes);
    void setBackgroundRunner(BackgroundRunner& runner);
    void finishAppearance();
    void saveSessionInBackground();
    void postFileStateChanged();
    void postExportMenuStateChanged();
    void finishWith(QuorvaneResult result);
    void scheduleAutosave();
    // The outcome of a session write, said in the error line.
    void sessionSaveReported(const std::optional<QString>& failure);
    // Whether a restorable tab holds content that only the session keeps.
    bool hasUnsavedContent() const;
    // The active tab's text for Copy or Paste Back (`action`), once the user agreed to hand back
    // U+FFFD for bytes that did not decode; none when declined or the tab closed meanwhile.
    std::optional<QString> textToHandBack(const QString& action);
    // The tab with this id, or null when it was closed.
    QuorvaneDocumentState* documentWithID(const QUuid& id);
    // Steps 1 and 2 of close and Escape; true when one applied.
    bool dismissFindInterface();

    CommandBus& bus_;
    SettingsStore& settings_;
    WindowSettings windowSettings_;
    WindowPrompter& prompter_;
    ProcessLauncher& launcher_;
    // What became of saves a crash cut off, asked about before the window reads its files.
    std::optional<QString> interruptedSaves_;
    std::unique_ptr<ContentView> view_;
    JSONTreeParseCache* jsonTreeCache_ = nullptr;
    // Set while the controller itself drives the cache: its announcements then need no redraw of their own.
    bool drivingJSONTreeCache_ = false;
    // Calls the cache without announcing its changes; the caller redraws.
    template <typename Action> void withJSONTreeCache(Action&& action);
    EditorSelection editorSelection_;
    EditorSelection scratchSelection_;
    // What releaseEditorText() changed, told with the text handed back next.
    TabChanges releasedText_;
    // Set by editorTextEdited() for the change cycle it runs.
    bool editedInPlace_ = false;
    int changeCycles_ = 0;
    bool editorFilling_ = false;
    struct PreparedMirror {
        QUuid tab;
        QString text; // held, so that another text cannot take its place unnoticed
        std::shared_ptr<SourceTextMirror> mirror;
    };
    std::optional<PreparedMirror> preparedMirror_;
    // The launch's transform waits for the end of a fill that was under way when it was due.
    bool invocationTransformAfterFill_ = false;
    // How much of the active tab's text is known to match its original at either end.
    std::optional<MatchingEnds> matchingEnds_;
    const MatchingEnds* matchingEnds() const;
    struct ShownDiffers {
        QUuid tab;
        int changeCycle = 0;
        bool differs = false;
    };
    mutable std::optional<ShownDiffers> shownDiffers_;
    std::optional<QuorvaneResult> result_;
    std::unique_ptr<BackgroundRunner> threadPoolRunner_;
    BackgroundRunner* runner_;
    std::unique_ptr<SessionWriter> sessionWriter_;
    QTimer* autosaveTimer_ = nullptr;
    std::chrono::steady_clock::time_point autosaveDeadline_;
    std::unique_ptr<CommandContext> context_;
    std::unique_ptr<FileCommands> files_;
    std::unique_ptr<TabCommands> tabs_;
    std::unique_ptr<TransformCommands> transforms_;
    std::unique_ptr<EditorCommands> editing_;
    std::unique_ptr<FindController> find_;
    std::unique_ptr<HexCommands> hex_;
    std::unique_ptr<KorvidController> korvid_;
    std::unique_ptr<InspectorCommands> inspectors_;
    std::unique_ptr<ExportController> exports_;
    std::unique_ptr<ZephRunner> zeph_;
};

class DocumentWindowController::Probe {
public:
    explicit Probe(DocumentWindowController& window)
        : window_(window)
    {
    }

    // Replaces the thread pool that reads files, renders and parses; tests hand results over
    // themselves.
    void setBackgroundRunner(BackgroundRunner& runner) { window_.setBackgroundRunner(runner); }
    // The appearance's second half, which appear() leaves to the event loop.
    void finishAppearance() { window_.finishAppearance(); }
    // The first result the window handed over; none until then.
    const std::optional<QuorvaneResult>& result() const { return window_.result_; }
    bool autosavePending() const { return window_.autosaveTimer_->isActive(); }
    // What the autosave does when it is due.
    void saveSessionInBackground() { window_.saveSessionInBackground(); }
    // How many change cycles have run: one at the end of every edit, nested ones included in theirs.
    int changeCycleCount() const { return window_.changeCycles_; }

private:
    DocumentWindowController& window_;
};

inline DocumentWindowController::Probe DocumentWindowController::probe()
{
    return Probe(*this);
}

template <typename Action> void DocumentWindowController::withJSONTreeCache(Action&& action)
{
    const bool outer = drivingJSONTreeCache_;
    drivingJSONTreeCache_ = true;
    action();
    drivingJSONTreeCache_ = outer;
}

} // namespace Quorvane
