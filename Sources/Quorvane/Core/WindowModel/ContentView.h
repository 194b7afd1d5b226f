#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Document/InvocationPayload.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Document/QuorvaneResult.h"
#include "Quorvane/Core/Editor/RenderedFindState.h"
#include "Quorvane/Core/Inspectors/JSONTreeCommands.h"
#include "Quorvane/Core/Inspectors/StructurePaths.h"
#include "Quorvane/Core/Loading/FileLoad.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Core/Session/QuorvaneSessionFile.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Quorvane {

class SessionStore;
class SessionWriter;
class WindowSettings;

// The find and replace panel's fields.
struct SourceFindOptions {
    QString query;
    QString replacement;
    bool regex = false;
    bool caseSensitive = false;
    bool wholeWord = false;

    bool operator==(const SourceFindOptions&) const = default;
};

// One row of the find panel's result list.
struct SourceFindMatch {
    QString id;
    IndexRange range; // in the editor text, UTF-16 units
    int line = 0;
    QString matchText;
    QString context;

    bool operator==(const SourceFindMatch&) const = default;
};

// The state of one document window: its tabs, the active one, and the per-window switches.
// Plain values owned by the window and changed by the controller's handlers only; the active
// tab is reached by reference through activeDocument(). The list of tabs changes only through
// addDocument, closeDocument and selectDocument.
class ContentView {
public:
    using PreviewTab = Quorvane::PreviewTab;
    using PathSegment = Quorvane::PathSegment;
    using Finish = std::function<void(const QuorvaneResult&)>;

    // The snippets pop-up's action target: menu item tags to handlers.
    class SnippetsShortcutTarget {
    public:
        std::map<int, std::function<void()>> handlers;

        // Runs the handler registered under the item's tag; nothing when there is none.
        void handleSnippetSelection(int tag) const;
    };

    struct InitialDocuments {
        std::vector<QuorvaneDocumentState> documents; // never empty
        QUuid selectedID; // one of those tabs
    };

    // Reads the stored preferences once, and the session when the launch takes part in it.
    ContentView(
        InvocationPayload payload, Finish finish, const WindowSettings& settings, SessionStore& sessionStore);
    ContentView(const ContentView&) = delete;
    ContentView& operator=(const ContentView&) = delete;

    const InvocationPayload initialPayload;
    // Hands the window's result (copy, paste back, cancelled) to the window controller.
    const Finish finish;
    bool hasAppliedInvocationTransform = false;
    // Closing the last tab removed the session file; no later save may write it again.
    bool sessionClearedByLastClose = false;
    bool editorWordWrap = true;
    bool showLineNumbers = false;
    bool highlightCurrentLine = true;
    double zoom = 1.0; // 1.0 is actual size
    bool lastFindWasRendered = false;
    bool sourceFindPanelVisible = false;
    SourceFindOptions sourceFindOptions;
    std::vector<SourceFindMatch> sourceFindMatches;
    // Every hit counted so far: the listed ones, then those past the list's cap.
    std::int64_t sourceFindCount = 0;
    // The search behind the list, or a Replace All, is still running in the background.
    bool sourceFindSearching = false;
    bool sourceFindReplacing = false;
    std::optional<int> currentSourceFindIndex;
    bool sourceFindFieldFocused = false;
    SnippetsShortcutTarget snippetsShortcutTarget;
    // One-shot requests to the JSON tree views; the view that performs one clears it.
    std::optional<JSONTreeExpansionCommand> jsonTreeExpansionCommand;
    std::optional<JSONTreeFocusCommand> jsonTreeFocusCommand;
    // Filled by the shown web view; shared so the view can hold it weakly.
    const std::shared_ptr<RenderedFindState> renderedFindState = std::make_shared<RenderedFindState>();

    // The preview pane's texts and rules.
    // The text every renderer reads: the format engine's output for a format-engine file, else the editor.
    static const QString& previewText(const QuorvaneDocumentState& document);
    // A tab's label: its file's name, or "Untitled".
    static QString displayName(const QuorvaneDocumentState& document);
    // The title row's label for the active tab.
    QString previewLabel() const;
    // "(format)" or "(format · override)" after the label of a format-engine file; empty otherwise.
    QString previewFormatNote() const;
    // The printable-strings view's input: the tab's bytes, else the raw bytes of its text, else nothing.
    SharedBytes asciiSourceBytes() const;
    // Whether an HTML page of the tab runs its own scripts: only the user's own HTML document, a
    // file named as one or a tab the user put in HTML mode. A page that is HTML by its content
    // alone, or a format engine's page, shows with them off.
    static bool runsOwnPageScripts(const QuorvaneDocumentState& document);
    // Whether the page that shows the tab runs the page's scripts, in the preview and on every
    // print and export: the app's Markdown and Mermaid pages (their diagrams; their policy lets no
    // other script run) and an HTML page that runs its own. Every other page is laid out with
    // them off, whatever markup it holds.
    static bool runsPageScripts(const QuorvaneDocumentState& document);
    // Whether the document top and end shortcuts scroll the rendered page instead of the editor.
    bool shouldUseRenderedDocumentScrolling() const;
    // The Markdown preview page: the text rendered, and the diagram library only when a fence needs it
    // (inlined, unless the page is for the preview's web engine, which serves it).
    static QString markdownPreviewHTML(QStringView text, PreviewBackground background,
        MermaidLibraryDelivery delivery = MermaidLibraryDelivery::inlined);

    // The tabs a new window starts with: the launch's tab first (or, when a restored tab of its
    // file holds unsaved edits, that tab in its place), then the restored ones that do not show
    // its file; or the restored tabs alone; or one blank tab. A session that could not be read
    // whole says so in the selected tab's error line.
    static InitialDocuments initialDocuments(
        const InvocationPayload& payload, const WindowSettings& settings, const SessionStore& sessionStore);
    // The launch's tab, with the stored hide-source preference for its file's kind.
    static QuorvaneDocumentState launchedDocument(
        const InvocationPayload& payload, const WindowSettings& settings);
    // The stored hide-source preference for a file's kind (md, html, svg, mmd and their kin); none for
    // others.
    static std::optional<bool> defaultHideRawForOpenedFile(
        const QUrl& fileURL, const WindowSettings& settings);

    // The tabs in the tab bar's order; never empty.
    const std::vector<QuorvaneDocumentState>& documents() const { return documents_; }
    // The tab with this id, or null when there is none (closed).
    QuorvaneDocumentState* documentWithID(const QUuid& id);
    const QuorvaneDocumentState* documentWithID(const QUuid& id) const;
    // Puts `tab` last in the list, not selected.
    QuorvaneDocumentState& addDocument(QuorvaneDocumentState tab);
    // Takes the tab with this id out of the list; the last tab stays. The selection is left as
    // it was, on the closed tab if it was selected.
    void closeDocument(const QUuid& id);
    // The id of the tab shown; a closed tab's until another is selected.
    const QUuid& selectedDocumentID() const { return selectedDocumentID_; }
    void selectDocument(const QUuid& id) { selectedDocumentID_ = id; }

    // The first tab whose id is selectedDocumentID, else 0.
    int activeDocumentIndex() const;
    // Whether a tab shows `file` (both standardized), read or still being read.
    bool showsFile(const QUrl& file) const;
    QuorvaneDocumentState& activeDocument()
    {
        return documents_[static_cast<std::size_t>(activeDocumentIndex())];
    }
    const QuorvaneDocumentState& activeDocument() const
    {
        return documents_[static_cast<std::size_t>(activeDocumentIndex())];
    }

    // Source and chrome both hidden in a mode with a rendered view: the window shows the preview
    // and the error line alone.
    bool isImmersivePreview() const
    {
        const QuorvaneDocumentState& tab = activeDocument();
        return tab.hideRaw() && tab.hidePreviewChrome() && isPreviewCapable(effectiveMode(tab));
    }
    // The mode the window acts on for the active tab; never `automatic`.
    AppMode effectiveMode() const { return effectiveMode(activeDocument()); }
    // Format-engine files show as JSON or HTML; an auto tab follows its text (Mermaid, then SVG,
    // then the detected content kind); any other tab keeps its mode.
    static AppMode effectiveMode(const QuorvaneDocumentState& document);
    // What an auto tab holding the text shows as: reads the whole text, touches no state, so a
    // worker may ask it for a text it has just read.
    static AppMode detectMode(const QString& text);
    // Takes a detection made elsewhere as the tab's, so that its text is not read again for it.
    static void rememberDetectedMode(const QuorvaneDocumentState& document, AppMode mode);

    // The file entry of a tab; none for an ephemeral tab. A launch file still being read is
    // written as the file tab the read makes of it, to be read again on restore.
    static std::optional<QuorvaneSessionDocument> sessionDocument(const QuorvaneDocumentState& tab);
    // The tab of a file entry, its text read again from its file when the entry kept none; none
    // for an ephemeral entry. A file above restoredInBackgroundSize with nothing unsaved is left
    // unread: the tab comes back with `sourceFileLoading` set, for its file to be loaded off the
    // main thread as restoredFileWish() says, and put in by finishRestoringFromFile().
    static std::optional<QuorvaneDocumentState> document(const QuorvaneSessionDocument& entry);
    static constexpr qint64 restoredInBackgroundSize = 8'388'608;
    static FileLoad::Wish restoredFileWish(const QuorvaneDocumentState& tab);
    // Gives a tab left loading by document() its file's content, as document() would have; for a
    // file not read, the caller says why in the tab's error line.
    [[nodiscard]] static TabChanges finishRestoringFromFile(QuorvaneDocumentState& tab, FileLoad load);

    // Whether this window's launch restores and saves the session.
    bool takesPartInSession() const;
    // Writes the restorable tabs, or removes the file when there are none. Does nothing in a
    // launch that does not take part, or after the last tab's close cleared the session;
    // `force` lifts neither. With a session writer the write is queued on it; without one it is
    // done before this returns.
    void saveSessionState(bool force);
    // A kept text this long is copied for the write off the window's thread.
    static constexpr qsizetype copiedApartUnits = qsizetype(1) << 20;
    // After the window's last tab was closed: a restorable tab of a taking-part window removes
    // the file and keeps the save at termination from writing it again.
    void clearSessionAfterClosingLastTab(const QuorvaneDocumentState& closedTab);
    // Sends the session's writes and removals to `writer` (null: write at once). The tabs are
    // handed over as copies that share their buffers, and converted where the writer writes.
    void setSessionWriter(SessionWriter* writer) { sessionWriter_ = writer; }
    // Why the newest session save failed; none while saves succeed.
    std::optional<QString> sessionSaveFailure;

private:
    static InitialDocuments initialDocumentsFrom(const InvocationPayload& payload,
        const WindowSettings& settings, std::vector<QuorvaneDocumentState> restored,
        std::optional<QUuid> savedSelection);
    // What the window says about a session it could not restore whole; none when nothing was lost.
    static std::optional<QString> sessionDamageMessage(
        const SessionFileReading& reading, const QStringList& lostFiles);
    static std::optional<QuorvaneSessionDocument> sessionDocument(const TabFields& tab);
    // Writes `tabs` as the session (none left: removes the file), here or on the writer. The
    // texts at `longTexts` are still shared with the tabs: they are copied apart first.
    void writeSession(std::vector<TabFields> tabs, std::vector<std::size_t> longTexts = {});

    std::vector<QuorvaneDocumentState> documents_;
    QUuid selectedDocumentID_;
    SessionStore& sessionStore_;
    SessionWriter* sessionWriter_ = nullptr;
};

} // namespace Quorvane
