#pragma once

#include "Quorvane/Core/AppMode.h"
#include "Quorvane/Core/InvocationPayload.h"
#include "Quorvane/Core/QuorvaneDocumentState.h"
#include "Quorvane/Core/QuorvaneResult.h"
#include "Quorvane/Core/QuorvaneSessionFile.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace Quorvane {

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
// Plain values owned by the window; the controller and panes change them. Every per-tab
// accessor reaches the active tab afresh and touches only its one field: marking the tab dirty
// or bumping a counter is the caller's work.
class ContentView {
public:
    using PreviewTab = Quorvane::PreviewTab;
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
        QUuid selectedID;                             // one of those tabs
    };

    // Reads the stored preferences once, and the session file when the launch takes part in it.
    ContentView(InvocationPayload payload, Finish finish, const WindowSettings& settings);
    ContentView(const ContentView&) = delete;
    ContentView& operator=(const ContentView&) = delete;

    const InvocationPayload initialPayload;
    // Hands the window's result (copy, paste back, cancelled) to the window controller.
    const Finish finish;
    std::vector<QuorvaneDocumentState> documents;
    QUuid selectedDocumentID;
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
    std::optional<int> currentSourceFindIndex;
    bool sourceFindFieldFocused = false;
    SnippetsShortcutTarget snippetsShortcutTarget;

    // The tabs a new window starts with: the launch's tab first, then the restored ones that do
    // not show its file; or the restored tabs alone; or one blank tab.
    static InitialDocuments initialDocuments(const InvocationPayload& payload, const WindowSettings& settings);
    // The stored hide-source preference for a file's kind (md, html, svg, mmd and their kin); none for others.
    static std::optional<bool> defaultHideRawForOpenedFile(const QUrl& fileURL, const WindowSettings& settings);

    // The first tab whose id is selectedDocumentID, else 0.
    int activeDocumentIndex() const;
    QuorvaneDocumentState& activeDocument() { return documents[static_cast<std::size_t>(activeDocumentIndex())]; }
    const QuorvaneDocumentState& activeDocument() const
    {
        return documents[static_cast<std::size_t>(activeDocumentIndex())];
    }

    // A two-way binding to one field of whichever tab is active at each read and write.
    template <typename Field>
    class DocBinding {
    public:
        DocBinding(ContentView& view, Field QuorvaneDocumentState::*field) : view_(&view), field_(field) {}
        Field get() const { return view_->activeDocument().*field_; }
        void set(Field value) const { view_->activeDocument().*field_ = std::move(value); }

    private:
        ContentView* view_;
        Field QuorvaneDocumentState::*field_;
    };
    template <typename Field>
    DocBinding<Field> docBinding(Field QuorvaneDocumentState::*field)
    {
        return DocBinding<Field>(*this, field);
    }

    AppMode mode() const { return activeDocument().mode; }
    void setMode(AppMode value) { activeDocument().mode = value; }
    QString editor() const { return activeDocument().editor; }
    void setEditor(QString value) { activeDocument().editor = std::move(value); }
    std::optional<QString> selectedTransformId() const { return activeDocument().selectedTransformId; }
    void setSelectedTransformId(std::optional<QString> value) { activeDocument().selectedTransformId = std::move(value); }
    std::optional<QString> initialFragment() const { return activeDocument().initialFragment; }
    void setInitialFragment(std::optional<QString> value) { activeDocument().initialFragment = std::move(value); }
    std::optional<QString> lastError() const { return activeDocument().lastError; }
    void setLastError(std::optional<QString> value) { activeDocument().lastError = std::move(value); }
    std::optional<QUrl> currentFileURL() const { return activeDocument().currentFileURL; }
    void setCurrentFileURL(std::optional<QUrl> value) { activeDocument().currentFileURL = std::move(value); }
    DecodedTextEncoding sourceTextEncoding() const { return activeDocument().sourceTextEncoding; }
    void setSourceTextEncoding(DecodedTextEncoding value) { activeDocument().sourceTextEncoding = value; }
    std::optional<std::vector<std::uint8_t>> sourceTextRawBytes() const { return activeDocument().sourceTextRawBytes; }
    void setSourceTextRawBytes(std::optional<std::vector<std::uint8_t>> value)
    {
        activeDocument().sourceTextRawBytes = std::move(value);
    }
    bool isDirty() const { return activeDocument().isDirty; }
    void setIsDirty(bool value) { activeDocument().isDirty = value; }
    bool hideRaw() const { return activeDocument().hideRaw; }
    void setHideRaw(bool value) { activeDocument().hideRaw = value; }
    bool hidePreviewChrome() const { return activeDocument().hidePreviewChrome; }
    void setHidePreviewChrome(bool value) { activeDocument().hidePreviewChrome = value; }
    PreviewTab previewTab() const { return activeDocument().previewTab; }
    void setPreviewTab(PreviewTab value) { activeDocument().previewTab = value; }
    PreviewBackground svgPreviewBackground() const { return activeDocument().svgPreviewBackground; }
    bool svgPreviewFrame() const { return activeDocument().svgPreviewFrame; }
    std::optional<QString> selectedNodePath() const { return activeDocument().selectedNodePath; }
    void setSelectedNodePath(std::optional<QString> value) { activeDocument().selectedNodePath = std::move(value); }
    QString scratchText() const { return activeDocument().scratchText; }
    QuorvaneDocument originalDocument() const { return activeDocument().originalDocument; }
    void setOriginalDocument(QuorvaneDocument value) { activeDocument().originalDocument = std::move(value); }
    std::vector<std::uint8_t> binary() const { return activeDocument().binary; }
    void setBinary(std::vector<std::uint8_t> value) { activeDocument().binary = std::move(value); }
    IndexRange binarySelection() const { return activeDocument().binarySelection; }
    void setBinarySelection(IndexRange value) { activeDocument().binarySelection = value; }
    bool largeBinaryAccepted() const { return activeDocument().largeBinaryAccepted; }
    void setLargeBinaryAccepted(bool value) { activeDocument().largeBinaryAccepted = value; }
    bool hexViewEnabled() const { return activeDocument().hexViewEnabled; }
    void setHexViewEnabled(bool value) { activeDocument().hexViewEnabled = value; }
    bool isKorvidFile() const { return activeDocument().isKorvidFile; }
    void setIsKorvidFile(bool value) { activeDocument().isKorvidFile = value; }
    QString korvidRenderText() const { return activeDocument().korvidRenderText; }
    void setKorvidRenderText(QString value) { activeDocument().korvidRenderText = std::move(value); }
    std::optional<QString> korvidDetectedFormat() const { return activeDocument().korvidDetectedFormat; }
    void setKorvidDetectedFormat(std::optional<QString> value) { activeDocument().korvidDetectedFormat = std::move(value); }
    std::optional<QString> korvidSpecOverride() const { return activeDocument().korvidSpecOverride; }
    void setKorvidSpecOverride(std::optional<QString> value) { activeDocument().korvidSpecOverride = std::move(value); }
    bool korvidBusy() const { return activeDocument().korvidBusy; }
    void setKorvidBusy(bool value) { activeDocument().korvidBusy = value; }
    int korvidWorkGeneration() const { return activeDocument().korvidWorkGeneration; }
    void setKorvidWorkGeneration(int value) { activeDocument().korvidWorkGeneration = value; }
    bool sourceFileLoading() const { return activeDocument().sourceFileLoading; }
    void setSourceFileLoading(bool value) { activeDocument().sourceFileLoading = value; }
    int sourceLoadGeneration() const { return activeDocument().sourceLoadGeneration; }
    void setSourceLoadGeneration(int value) { activeDocument().sourceLoadGeneration = value; }

    // Source and chrome both hidden in a mode with a rendered view: the window shows the preview
    // and the error line alone.
    bool isImmersivePreview() const
    {
        return hideRaw() && hidePreviewChrome() && isPreviewCapable(effectiveMode());
    }
    // The mode the window acts on for the active tab; never `automatic`.
    AppMode effectiveMode() const { return effectiveMode(activeDocument()); }
    // Format-engine files show as JSON or HTML; an auto tab follows its text (Mermaid, then SVG,
    // then the detected content kind); any other tab keeps its mode.
    static AppMode effectiveMode(const QuorvaneDocumentState& document);

    // The file entry of a tab; none for an ephemeral tab.
    static std::optional<QuorvaneSessionDocument> sessionDocument(const QuorvaneDocumentState& document);
    // The tab of a file entry, its text read again from its file when the entry kept none; none
    // for an ephemeral entry.
    static std::optional<QuorvaneDocumentState> document(const QuorvaneSessionDocument& entry);

    // Whether this window's launch restores and saves the session.
    bool takesPartInSession() const;
    // Writes the restorable tabs, or removes the file when there are none. Does nothing in a
    // launch that does not take part, or after the last tab's close cleared the session;
    // `force` lifts neither.
    void saveSessionState(bool force);
    // After the window's last tab was closed: a restorable tab of a taking-part window removes
    // the file and keeps the save at termination from writing it again.
    void clearSessionAfterClosingLastTab(const QuorvaneDocumentState& closedTab);
};

} // namespace Quorvane
