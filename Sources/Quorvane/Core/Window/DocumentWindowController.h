#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Window/ContentView.h"
#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Inspectors/JSONTreeParseCache.h"
#include "Quorvane/Core/Bytes/FormatEngine.h"
#include "Quorvane/Core/Export/ExportSupport.h"
#include "Quorvane/Core/Bytes/HexBytes.h"
#include "Quorvane/Core/Document/QuorvaneResult.h"
#include "Quorvane/Core/Settings/WindowSettings.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace Quorvane {

class CommandBus;
class DocumentExporter;
class ProcessLauncher;
class BackgroundRunner;
class SessionStore;
class SessionWriter;
class SettingsStore;
class WindowPrompter;

// One entry of the transform picker.
struct TransformChoice {
    QString id;
    QString displayName;

    bool operator==(const TransformChoice&) const = default;
};

// The document window's behaviour without its widgets: the tabs, the change cycle that follows
// every change of the active tab, transforms, the footer's results and the tab operations.
// Panes render `view()` after stateChanged and call the handlers.
class DocumentWindowController final : public QObject {
    Q_OBJECT

public:
    enum class ReturnButton { cancel, copy, pasteBack };

    DocumentWindowController(InvocationPayload payload, CommandBus& bus, SettingsStore& settings,
                             SessionStore& sessionStore, WindowPrompter& prompter, ProcessLauncher& launcher,
                             QObject* parent = nullptr);
    ~DocumentWindowController() override;

    const ContentView& view() const { return *view_; }
    EditorSelection& editorSelection() { return editorSelection_; }
    // The hex view of the active tab and its byte edits; the edits do nothing outside it.
    void setHexView(bool enabled);
    void enterHexView();
    // A format-engine tab stays in the hex view.
    void exitHexView();
    // The Edit Byte answer; a refusal goes to the error line.
    void editByte(QStringView offsetText, QStringView valueText);
    void insertByteAtSelection();
    void deleteByteAtSelection();
    // The Edit Byte alert, then editByte(); nothing outside the hex view or on Cancel.
    void promptEditByte();
    // The byte-find prompt; a confirmed query becomes the process's last one and runs.
    void promptHexFind();
    // Jumps to an address or selects the next occurrence, reporting in the error line.
    void runHexFind(const HexFindQuery& query);
    // Find Next in the hex view: the last query again, or the prompt when there is none.
    void findNextInHex();
    // The grid's writes: a clicked byte, the picker's width, and the first fit.
    void setBinarySelection(IndexRange selection);
    void setHexWidth(int width);
    void fitHexWidth(int width);
    // The zephkeys scratch pane's bridge.
    EditorSelection& scratchSelection() { return scratchSelection_; }
    // The first result the window handed over; none until then.
    const std::optional<QuorvaneResult>& result() const { return result_; }

    // Paste into the source editor: a column block from the clipboard first, else its plain
    // text at the selection. Nothing in the hex view.
    void pasteFromClipboardShortcut();
    // Reads the clipboard's plain text; the window installs the desktop's.
    void setClipboardTextReader(std::function<std::optional<QString>()> reader) { clipboardText_ = std::move(reader); }

    // First half of the appearance sequence; the second half runs on a later turn of the event loop.
    void appear();
    void finishAppearance();

    // Texts up to this many UTF-16 units have their selected transform checked at every change.
    static constexpr qsizetype rankedAtEveryChangeLength = 256'000;
    // A launch file above this many bytes is refused unread, like the hex view's largest file.
    static constexpr qint64 binaryRefusalSize = 268'435'456;
    // Replaces the thread pool that reads launch files; tests hand results over themselves.
    void setBackgroundRunner(BackgroundRunner& runner);
    // Reads the launch file the launch left unread, off the main thread, into the tab that
    // started the read. A file above binaryRefusalSize is refused before it is read.
    void loadDeferredSourceFileIfNeeded();
    // A launch file the format engine recognises becomes a format-engine tab: at once when its
    // extension names a format, else after a background detection.
    void adoptKorvidFileIfNeeded();

    // The binary format engine; tests hand in their own. Shared with the background work that
    // may outlive the window.
    void setFormatEngine(std::shared_ptr<const FormatEngine> engine) { engine_ = std::move(engine); }
    const FormatEngine& formatEngine() const { return *engine_; }
    // Makes the tab show a format-engine file: its bytes (one shared buffer) in the hex grid, the
    // engine's rendering in the preview, rendered in the background. `specOverride` is the format
    // the extension named or the user chose; none when it was detected. The tab's mode is left to
    // the render.
    void setUpKorvidFile(QuorvaneDocumentState& tab, const QUrl& url, SharedBytes bytes, const QString& detectedFormat,
                         std::optional<QString> specOverride);
    // An ordinary tab again; a render or detection still running for it is dropped.
    static void clearKorvidState(QuorvaneDocumentState& tab);
    // Renders the active format-engine tab's file again, off the main thread; a result that
    // arrives after newer work for the same tab started is dropped.
    void refreshKorvidRender();
    // The Re-parse menu: a format name, or none for Auto-detect (which reads and detects the
    // file again, keeping the old format when that fails).
    void reparseKorvid(std::optional<QString> format);
    std::vector<QString> availableKorvidFormats() const { return engine_->availableFormats(); }
    // The preview's "Save and Update": the bytes to the file (Save As without one), then a render.
    void saveAndUpdate();
    // The printable-strings view's options, and the row a tree view reported.
    void setAsciiOptions(ZephCore::AsciiExtractOptions options);
    void setSelectedNodePath(std::optional<QString> path);
    // Save, Save As, Copy and Paste Back wait while the active tab's launch file is being read:
    // they would write or hand back the empty tab.
    bool canWriteOrHandBack() const;

    // Opening and reloading files. Every whole-file read refuses a file above binaryRefusalSize
    // before reading it; the hex view asks before showing one above largeBinarySize.
    static constexpr qint64 largeBinarySize = 33'554'432;
    // The open command: the file URL in `object`, else the files chosen in the open panel; "mode"
    // ("hex" for the hex view) and "fragment" from the user info.
    void handleOpenFileCommand(const QVariant& object, const QVariantMap& userInfo);
    // The open panel of the header's button and Ctrl+O: each chosen file in the panel's order.
    void openFilesFromPanel();
    // Selects the tab that shows the file already, else opens it in a new tab as a format-engine
    // file, bytes or text.
    void openFileInDocument(const QUrl& url, std::optional<AppMode> modeOverride = std::nullopt, bool forceHex = false,
                            std::optional<QString> initialFragment = std::nullopt);
    // Makes the active tab a format-engine file when the engine recognises the bytes, or when
    // the file's extension names one of its formats.
    bool openAsKorvidIfRecognized(const QUrl& url, const SharedBytes& data);
    bool openAsKorvidByExtension(const QUrl& url, const SharedBytes& data);
    // The file into the active tab as bytes in the hex view, or as decoded text.
    void openBinary(const QUrl& url, std::optional<AppMode> modeOverride);
    void openText(const QUrl& url, std::optional<AppMode> modeOverride);
    // Reads the active tab's file again, after asking when the tab has unsaved changes. Both wait
    // while the launch file is being read.
    void reloadCurrentFileFromDisk();
    void reloadCurrentFileAsBinary();

    // The source view's text edits, and the header's pickers.
    void setEditorText(QString text);
    void setMode(AppMode mode);
    void setSelectedTransformId(std::optional<QString> id);

    void applyTransform();
    // Off in the hex view: a transform there would rewrite the hidden text.
    bool canApplyTransform() const;
    void cycleTransformShortcut();
    void applyInvocationTransformIfNeeded();
    // The candidates for the active tab, best first. Ranking runs every transform's check over the
    // text, so the last ranking is kept until the text or the mode changes.
    std::vector<TransformChoice> transformChoices() const;
    // The picker's entry for one transform; none for an id the registry does not know.
    static std::optional<TransformChoice> transformChoice(const QString& id);

    // The footer: which return buttons exist, and their actions.
    std::vector<ReturnButton> returnButtons() const;
    void cancel();
    void copy();
    void pasteBack();

    // Saving and reverting the active tab. Failures go to the tab's error line.
    // The save command: the tab's file, or a new one chosen in the save panel.
    void save();
    void saveFileAs();
    // The tab's bytes in the hex view, else its text as UTF-8 without a byte-order mark,
    // atomically. Leaves the tab's file as it is. False when the write failed (the error line
    // says why).
    bool write(const QUrl& url);
    // Back to the last opened or saved content, after the user confirms.
    void revertAll();
    // Keeps the text, makes UTF-8 the working encoding and marks the tab changed.
    void convertToUTF8();
    // The header's convert button shows only for a text tab not read as UTF-8.
    bool canConvertToUTF8() const;

    void newDocument();
    void selectDocument(const QUuid& id);
    // The active tab when none is given. Closing the last tab asks for the window to close.
    void closeDocument(std::optional<QUuid> id = std::nullopt);
    // Opens the tab's saved file in a second, ephemeral instance.
    void openDocumentInEphemeralSession(const QUuid& id);
    // Flips the active tab between restorable and ephemeral.
    void togglePersistence();
    // The next and previous tab, wrapping around; nothing with one tab.
    void selectNextDocument();
    void selectPreviousDocument();

    // The window's own shortcuts. Close and Escape dismiss the editor's find bar, then the find
    // panel; close then ends the window, or its active tab when it has several.
    void handleCloseShortcut();
    void handleEscapeShortcut();
    void showRaw();
    // Hides or shows the source in a mode with a rendered view; elsewhere nothing.
    void toggleHideRaw();
    // While the source is hidden in such a mode, hides or shows the chrome; otherwise beeps.
    void toggleImmersivePreview();
    // Asks for a line number and puts the editor's caret at its start.
    void promptGoToLine();
    // Calls one of the source editor's operations.
    void callEditor(void (SourceEditorPort::*operation)());

    // View commands. Zoom is kept within 0.5 to 3.0, stored and announced to every editor; the
    // wrap and line-number switches are stored and announced, and every window adopts them.
    void setZoom(double zoom);
    void zoomIn() { setZoom(view_->zoom * 1.1); }
    void zoomOut() { setZoom(view_->zoom * (1 / 1.1)); }
    void zoomReset() { setZoom(1.0); }
    void toggleWordWrap();
    void toggleLineNumbers();
    // The tab's own mode becomes the next one, after the last the first.
    void cycleModeShortcut();
    // The stored zoom, for an announcement that carries none.
    double storedEditorZoom() const;
    // The colouring switch as stored now; the editors read it at every pass.
    bool storedSyntaxHighlighting() const;
    // Stores the colouring switch and announces it to every window.
    void setSyntaxHighlighting(bool enabled);
    CommandBus& bus() const { return bus_; }
    WindowPrompter& prompter() const { return prompter_; }
    ContentView::SnippetsShortcutTarget& snippetsShortcutTarget() { return view_->snippetsShortcutTarget; }
    // Shows a message in the active tab's error line; call it after the change cycle of an edit,
    // which clears the line.
    void setLastError(std::optional<QString> message);

    // The preview pane's view settings of the active tab, and the zephkeys scratch text.
    void setPreviewBackground(PreviewBackground background);
    void setPreviewFrame(bool frame);
    void setScratchText(QString text);

    // The JSON and XML inspectors: the window's JSON parse, the tree selections, the path bar's
    // navigation and the pretty text.
    JSONTreeParseCache& jsonTreeCache() const { return *jsonTreeCache_; }
    // The JSON preview coming on screen: schedules the parse of the preview text.
    void scheduleJSONTreeParse();
    void setPreviewTab(PreviewTab tab);
    // A tree click: records the path, and selects the node's text unless the tab shows a
    // format-engine file, whose JSON is not the editor's text. The keys stay with the tree.
    void selectJSONTreeNode(const QString& path, IndexRange range);
    void selectXMLTreeNode(const QString& path, IndexRange range);
    // A compact-tree click: records the path and asks the tree views to reveal it.
    void selectCompactPath(const QString& path);
    void setJSONTreeExpansionCommand(JSONTreeExpansionCommand command);
    // The views clear the commands they performed; nothing is redrawn for that.
    void clearJSONTreeExpansionCommand() { view_->jsonTreeExpansionCommand = std::nullopt; }
    void clearJSONTreeFocusCommand() { view_->jsonTreeFocusCommand = std::nullopt; }
    // Evaluates a JSONPath or XPath and selects the first match; a miss goes to the error line.
    void navigateToPath(const QString& path);
    // The Pretty segment's text: a format-engine tab's rendering as it is, else the editor text
    // through the transform, "// " and the failure's description when it fails.
    static QString previewPrettyText(const QuorvaneDocumentState& document, const QString& transformId);
    // The editor text through the transform for printing; the failure's description alone when it fails.
    QString prettyPrintedText(const QString& transformId) const;
    // Find and replace in the source text (DocumentWindowControllerFind.cpp). The list and the
    // current match live in the view; the panel and the editor render them after stateChanged.
    void openSourceFindPanel();
    // The panel's close button: hides it, empties the list and clears the current match.
    void closeSourceFindPanel();
    // The panel's fields and switches; each change but the replacement searches again.
    void setSourceFindQuery(QString query);
    void setSourceFindReplacement(QString replacement);
    void setSourceFindRegex(bool regex);
    void setSourceFindCaseSensitive(bool caseSensitive);
    void setSourceFindWholeWord(bool wholeWord);
    void runSourceFind(bool selectFirst, std::optional<qsizetype> preserveLocation, bool jumpToMatch);
    void findNextSourceMatch();
    std::optional<IndexRange> currentSourceFindRange() const;
    void selectSourceFindMatch(int index);
    void replaceCurrentSourceMatch();
    void replaceAllSourceMatches();
    // After every change of the active tab's text: searches again, keeping the current match's place.
    void refreshSourceFindAfterEdit();
    // Find goes to the rendered page (markdown, html, mermaid, svg) rather than the panel.
    bool shouldSearchRenderedPreview() const;
    void openRenderedFindWhenReady();
    void findNextRenderedWhenReady();
    // The Find and Find Next commands.
    void handleFindShortcut();
    void handleFindNextShortcut();
    // Grows by one whenever the result list is rebuilt, so a list view resets only then.
    int sourceFindGeneration() const { return sourceFindGeneration_; }

    // Zephkeys runs (DocumentWindowControllerZeph.cpp). Reports land on the tab that started
    // the run, or nowhere when it is gone.
    static constexpr QStringView zephNotFound =
        u"zeph binary not found. Run the top-level build.sh, install Harrowfen's Stream Deck plugin, or place zeph at /usr/local/bin/zeph.";
    // Beside this program, /usr/local/bin/zeph, /usr/bin/zeph, ~/.local/bin/zeph.
    static std::vector<QString> defaultZephCandidates();
    // Replaces the places zeph is looked for (tests).
    void setZephCandidates(std::vector<QString> candidates) { zephCandidates_ = std::move(candidates); }
    std::optional<QString> findZephBinary() const;
    // Focuses the scratch pane and, 80 ms later, starts `zeph keys <keys>`; returns at once.
    void runZephKeys(const QString& keys);
    // Export and print of the active tab (DocumentWindowControllerExport.cpp). Failures go to the
    // error line of the tab that started the export; cancelled panels and prompts say nothing.
    void setExporter(DocumentExporter& exporter) { exporter_ = &exporter; }
    void exportRenderedHTML(QuorvaneExportSupport::RenderedHTMLImageMode imageMode);
    void exportPagelessPDF();
    // Print Rendered in modes with a rendered view but ascii, else Print Source.
    void printDefault();
    void printRender();
    // The text, or the hex dump in the hex view.
    void printSource();
    // The file name without its extension, or "Quorvane Export"; the title of exported pages.
    QString exportTitle() const;
    // The save panels' proposed name with ".`extension`".
    QString exportFileName(QStringView extension) const;
    // The file name without its extension, or "Quorvane".
    QString printTitle() const;
    // The page the pageless PDF shows for the active tab; none (with the tree's parse error in the
    // error line) when its mode has none.
    std::optional<QString> renderedExportHTML();
    // Asks for the PDF width; the answer clamped to 600 ... 4000 and stored, or none for Cancel.
    std::optional<double> promptPagelessPDFWidth();

    // The end-of-run save of the window's restorable tabs: written before this returns, after
    // any write still in progress. Other saves (closing a tab) are written in the background.
    void saveSessionState();

    QString title() const;
    bool documentContentsDifferFromOriginal() const;
    static bool documentContentsDifferFromOriginal(const QuorvaneDocumentState& document);
    // The tab's label: its file's name, or "Untitled".
    static QString displayName(const QuorvaneDocumentState& document);

signals:
    void stateChanged();
    // The editor text was replaced by the window, not typed: the source view reloads it.
    void editorTextReplaced();
    void finished(const Quorvane::QuorvaneResult& result);
    void closeWindowRequested();
    // A command that cannot apply now asks for the system beep.
    void beepRequested();
    // The Find field asks for the keyboard focus.
    void sourceFindFocusRequested();

private:
    // Selects a tree node's text in the editor, leaving the keyboard focus in the tree.
    void showTreeNodeSource(IndexRange range);

    struct RankingCache {
        AppMode mode = AppMode::automatic;
        QString text;
        std::vector<TransformChoice> choices;
    };

    struct Watched {
        AppMode mode = AppMode::automatic;
        QString editor;
        std::optional<QUrl> currentFileURL;
        bool isDirty = false;
        QUuid selectedDocumentID;
        bool hideRaw = false;
        QString korvidRenderText;
        bool isKorvidFile = false;

        bool operator==(const Watched&) const = default;
    };

    Watched watched() const;
    // Runs the handlers of every watched value that changed since the last run, then reports.
    void runChangeCycle();
    void preselectTransform();
    void postFileStateChanged();
    void postExportMenuStateChanged();
    void subscribeExportCommands();
    void exportRenderedPreviewHTML(const QString& page, const QUrl& destination,
                                   QuorvaneExportSupport::RenderedHTMLImageMode imageMode);
    void writeExportHTML(const QString& page, const QUrl& destination);
    // The JSON or XML tree page of the tab's text; none with the parse error in the error line.
    std::optional<QString> treePage();
    // The tab's text or, for a format-engine file, what its preview shows.
    QString exportedText() const;
    // A finished export's outcome in the error line of the tab that started it, if it is still open.
    void reportExportOutcome(const QUuid& tabID, const QString& failurePrefix,
                             const std::optional<QuorvaneExportSupport::ExportError>& error);
    void finishWith(QuorvaneResult result);
    // The end of a deferred read, for the tab that started it; a superseded read is dropped.
    void finishDeferredLoad(const QUuid& id, int generation, const QUrl& url,
                            std::optional<std::vector<std::uint8_t>> bytes);
    // Reads the restored tabs' large files off the main thread (the session left them unread).
    void readRestoredFilesInBackground();
    // Shows the text just read into the active tab as a load, not an edit.
    void showLoadedActiveText();
    // The end of such a read, for the tab that started it; a superseded read is dropped.
    void finishRestoredLoad(const QUuid& id, int generation, const QuorvaneDocumentState& loaded);
    // The launch file's bytes as text, or as bytes for a binary extension or undecodable content.
    void applyLoadedCLIFile(QuorvaneDocumentState& tab, const QUrl& url, SharedBytes data);
    void refreshKorvidRender(QuorvaneDocumentState& tab);
    // Starts the render of a format-engine tab that has none yet.
    void renderKorvidIfMissing(QuorvaneDocumentState& tab);
    // The tab with this id, or null when it was closed.
    QuorvaneDocumentState* documentWithID(const QUuid& id);
    void subscribeFileCommands();
    // The active tab's file when a reload may go ahead: not while the launch file is read, and
    // with unsaved changes only after the user agreed to lose them.
    std::optional<QUrl> fileToReload(const QString& reloading);
    // openBinary and openText with the file's bytes when the caller read them already.
    void openBinary(const QUrl& url, std::optional<AppMode> modeOverride, std::optional<SharedBytes> alreadyRead);
    void openText(const QUrl& url, std::optional<AppMode> modeOverride, std::optional<SharedBytes> alreadyRead);
    // Runs the change cycle after a file was loaded into the active tab: the load is not an edit,
    // so the bytes as read stay, and the editor shows the new text.
    void finishLoadingActiveTab();
    // Asks before a tab with unsaved changes goes; true when it may.
    bool mayCloseUnsaved(const QuorvaneDocumentState& tab);
    // Steps 1 and 2 of close and Escape; true when one applied.
    bool dismissFindInterface();

    CommandBus& bus_;
    SettingsStore& settings_;
    WindowSettings windowSettings_;
    WindowPrompter& prompter_;
    ProcessLauncher& launcher_;
    std::unique_ptr<ContentView> view_;
    JSONTreeParseCache* jsonTreeCache_ = nullptr;
    // Set while the controller itself drives the cache: its announcements then need no redraw of their own.
    bool drivingJSONTreeCache_ = false;
    // Calls the cache without announcing its changes; the caller redraws.
    template <typename Action>
    void withJSONTreeCache(Action&& action);
    EditorSelection editorSelection_;
    std::function<std::optional<QString>()> clipboardText_ = [] { return std::optional<QString>(); };
    EditorSelection scratchSelection_;
    Watched seen_;
    std::optional<QuorvaneResult> result_;
    mutable std::optional<RankingCache> rankingCache_;
    std::unique_ptr<BackgroundRunner> threadPoolRunner_;
    BackgroundRunner* runner_;
    std::unique_ptr<SessionWriter> sessionWriter_;
    int sourceFindGeneration_ = 0;
    std::optional<std::vector<QString>> zephCandidates_;
    std::shared_ptr<const FormatEngine> engine_;
    DocumentExporter* exporter_ = nullptr;
};

template <typename Action>
void DocumentWindowController::withJSONTreeCache(Action&& action)
{
    const bool outer = drivingJSONTreeCache_;
    drivingJSONTreeCache_ = true;
    action();
    drivingJSONTreeCache_ = outer;
}

} // namespace Quorvane
