#pragma once

#include "Quorvane/Core/AppMode.h"
#include "Quorvane/Core/ContentView.h"
#include "Quorvane/Core/EditorSelection.h"
#include "Quorvane/Core/ExportSupport.h"
#include "Quorvane/Core/QuorvaneResult.h"
#include "Quorvane/Core/WindowSettings.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace Quorvane {

class CommandBus;
class DocumentExporter;
class ProcessLauncher;
class BackgroundRunner;
class SessionStore;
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
    // The zephkeys scratch pane's bridge.
    EditorSelection& scratchSelection() { return scratchSelection_; }
    // The first result the window handed over; none until then.
    const std::optional<QuorvaneResult>& result() const { return result_; }

    // First half of the appearance sequence; the second half runs on a later turn of the event loop.
    void appear();
    void finishAppearance();

    // Texts up to this many UTF-16 units have their selected transform checked at every change.
    static constexpr qsizetype rankedAtEveryChangeLength = 256'000;
    // A launch file above this many bytes is refused unread, like the hex view's largest file.
    static constexpr qint64 binaryRefusalSize = 268'435'456;
    // Replaces the thread pool that reads launch files; tests hand results over themselves.
    void setBackgroundRunner(BackgroundRunner& runner) { runner_ = &runner; }
    // Reads the launch file the launch left unread, off the main thread, into the tab that
    // started the read. A file above binaryRefusalSize is refused before it is read.
    void loadDeferredSourceFileIfNeeded();
    // The format engine's adoption of a launch file; it comes with the hex grid, and until then a
    // launch file stays text or bytes.
    void adoptKorvidFileIfNeeded() {}
    // Save, Save As, Copy and Paste Back wait while the active tab's launch file is being read:
    // they would write or hand back the empty tab.
    bool canWriteOrHandBack() const;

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
    // atomically. Leaves the tab's file as it is.
    void write(const QUrl& url);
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
    // Calls one of the editor's operations when the editor has installed it.
    void callEditor(std::function<void()> EditorSelection::*operation);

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

    // The end-of-run save of the window's restorable tabs.
    void saveSessionState() { view_->saveSessionState(false); }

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

private:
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
    // The launch file's bytes as text, or as bytes for a binary extension or undecodable content.
    void applyLoadedCLIFile(QuorvaneDocumentState& tab, const QUrl& url, std::vector<std::uint8_t> data);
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
    EditorSelection editorSelection_;
    EditorSelection scratchSelection_;
    Watched seen_;
    std::optional<QuorvaneResult> result_;
    mutable std::optional<RankingCache> rankingCache_;
    std::unique_ptr<BackgroundRunner> threadPoolRunner_;
    BackgroundRunner* runner_;
    DocumentExporter* exporter_ = nullptr;
};

} // namespace Quorvane
