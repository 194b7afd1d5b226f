/*
 * Decides which tabs a window starts with and how the active tab's content is to be shown. The
 * constructor merges the launch payload with the session's tabs and picks the selected one. From
 * then on the active tab is found by its id, not by its position. The effective mode is worked out
 * from the tab's fields and text at each call, with nothing cached. The tab list must stay
 * non-empty, since the active-tab accessors index it without a check.
 */
#include "Quorvane/Core/ContentView.h"

#include "Quorvane/Core/FileURL.h"
#include "Quorvane/Core/MermaidRenderer.h"
#include "Quorvane/Core/QuorvaneSessionStore.h"
#include "Quorvane/Core/SVGRenderer.h"
#include "Quorvane/Core/WindowSettings.h"
#include "ZephCore/TransformEngine/TextKindDetector.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// Redundant "." and ".." segments do not make another file; links are not followed.
bool sameFile(const QUrl& first, const QUrl& second)
{
    // Compares text alone: "/a/x/../b.md" and "/a/./b.md" both become "/a/b.md", while a
    // difference in letter case makes two files.
    return QDir::cleanPath(first.toLocalFile()) == QDir::cleanPath(second.toLocalFile());
}

} // namespace

void ContentView::SnippetsShortcutTarget::handleSnippetSelection(int tag) const
{
    // A registered but empty handler is skipped as well, since calling an empty std::function
    // throws.
    if (const auto handler = handlers.find(tag); handler != handlers.end() && handler->second)
        handler->second();
}

ContentView::ContentView(InvocationPayload payload, Finish finishCallback, const WindowSettings& settings,
                         SessionStore& sessionStore)
    : initialPayload(std::move(payload))
    , finish(std::move(finishCallback))
    , editorWordWrap(settings.editorWordWrap())
    , showLineNumbers(settings.showLineNumbers())
    , highlightCurrentLine(settings.highlightCurrentLine())
    , zoom(settings.editorZoom())
    , sessionStore_(sessionStore)
{
    // Reads the member, because `payload` has already been moved into it.
    InitialDocuments initial = initialDocuments(initialPayload, settings, sessionStore_);
    documents = std::move(initial.documents);
    selectedDocumentID = initial.selectedID;
}

ContentView::InitialDocuments ContentView::initialDocuments(const InvocationPayload& payload,
                                                            const WindowSettings& settings,
                                                            const SessionStore& sessionStore)
{
    std::vector<QuorvaneDocumentState> restored;
    std::optional<QUuid> savedSelection;
    if (Quorvane::takesPartInSession(payload)) {
        if (const SessionFileReading reading = sessionStore.load(); reading.file) {
            // Entries that give no tab are dropped, so `restored` can be shorter than the file's
            // list, or empty.
            for (const QuorvaneSessionDocument& entry : reading.file->documents) {
                if (std::optional<QuorvaneDocumentState> tab = document(entry))
                    restored.push_back(std::move(*tab));
            }
            savedSelection = reading.file->selectedDocumentID;
        }
    }

    if (payload.carriesInitialDocument()) {
        InitialDocuments initial{{QuorvaneDocumentState::from(payload, settings)}, {}};
        // The launch's tab is selected whatever the session had saved; `savedSelection` counts
        // only for a launch without a document.
        initial.selectedID = initial.documents.front().id;
        const std::optional<QUrl> launchFile = initial.documents.front().currentFileURL;
        for (QuorvaneDocumentState& tab : restored) {
            // Both tabs need a file to be compared, so restored tabs without one are kept.
            if (launchFile && tab.currentFileURL && sameFile(*launchFile, *tab.currentFileURL))
                continue;
            initial.documents.push_back(std::move(tab));
        }
        return initial;
    }
    if (restored.empty()) {
        QuorvaneDocumentState blank = QuorvaneDocumentState::blank();
        // Copied before the tab is moved into the list.
        const QUuid id = blank.id;
        return {{std::move(blank)}, id};
    }
    // The first tab stays selected when the saved id is missing or belongs to an entry that was
    // not restored.
    QUuid selected = restored.front().id;
    if (savedSelection) {
        for (const QuorvaneDocumentState& tab : restored) {
            if (tab.id == *savedSelection)
                selected = tab.id;
        }
    }
    return {std::move(restored), selected};
}

std::optional<bool> ContentView::defaultHideRawForOpenedFile(const QUrl& fileURL, const WindowSettings& settings)
{
    // Lowercased, so "NOTES.MD" follows the Markdown preference. None at the end means no
    // preference exists, which differs from a stored false.
    const QString extension = pathExtension(fileURL).toLower();
    if (extension == u"md" || extension == u"markdown")
        return settings.hideRawOnOpenMarkdown();
    if (extension == u"html" || extension == u"htm")
        return settings.hideRawOnOpenHTML();
    if (extension == u"svg")
        return settings.hideRawOnOpenSVG();
    if (extension == u"mmd" || extension == u"mermaid")
        return settings.hideRawOnOpenMermaid();
    return std::nullopt;
}

int ContentView::activeDocumentIndex() const
{
    for (std::size_t index = 0; index < documents.size(); ++index) {
        if (documents[index].id == selectedDocumentID)
            return static_cast<int>(index);
    }
    // Also reached when the selected id matches no tab; index 0 is valid only while there is at
    // least one.
    return 0;
}

AppMode ContentView::effectiveMode(const QuorvaneDocumentState& document)
{
    // Settled before the text is looked at. Any mode but JSON or HTML is overridden: a tab set to
    // mermaid shows as HTML when its format is "OneNote", in any letter case, and as JSON
    // otherwise.
    if (document.isKorvidFile) {
        if (document.mode == AppMode::json || document.mode == AppMode::html)
            return document.mode;
        if (document.korvidDetectedFormat && document.korvidDetectedFormat->toLower() == u"onenote")
            return AppMode::html;
        return AppMode::json;
    }
    if (document.mode != AppMode::automatic)
        return document.mode;
    if (MermaidRenderer::looksLikeMermaid(document.editor))
        return AppMode::mermaid;
    if (SVGRenderer::looksLikeSVG(document.editor))
        return AppMode::svg;
    // Converting the whole text for the detector is left until both checks above have failed.
    return appModeForKind(ZephCore::TextKindDetector::detect(document.editor.toStdString()));
}

} // namespace Quorvane
