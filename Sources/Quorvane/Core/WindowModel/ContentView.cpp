/*
 * Builds a window's tabs from the launch payload and the saved session, and afterwards answers
 * which tab is active and which mode each one shows. At construction the session is read if the
 * payload takes part in it, merged with the launched document, and any damage message is put on
 * the selected tab. The list starts with at least one tab and closeDocument refuses to remove the
 * last, so the active index has a tab to point at. Mode detection for automatic tabs goes through
 * a per-thread cache keyed by tab id, which avoids reading the whole text on each request.
 */
#include "Quorvane/Core/WindowModel/ContentView.h"

#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Document/TextDecoder.h"
#include "Quorvane/Core/Session/QuorvaneSessionStore.h"
#include "Quorvane/Core/Settings/WindowSettings.h"

#include <QDir>
#include <QHashFunctions>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// Redundant "." and ".." segments do not make another file; links are not followed.
bool sameFile(const QUrl& first, const QUrl& second)
{
    // Purely textual: "/a/./b/../c.md" and "/a/c.md" compare equal without looking at the disk.
    return QDir::cleanPath(first.toLocalFile()) == QDir::cleanPath(second.toLocalFile());
}

// The mode detected for an auto tab's text. Every change cycle and redraw asks for it, and
// detection reads the whole text: each tab's last answer is kept. Holding a short text keeps its
// buffer from being changed in place, so the same buffer and length mean the same text. A long
// text is not held (the editor changes it in place, and a share would make its next keystroke
// copy it whole); it keeps its kind while it is typed in, and is detected again once its length
// has moved by more than a typing's worth since the last detection (a paste, a transform, a
// revert, another file). That worth grows with the text, so typing never waits for a detection.
// A long text answered before, known by its length and its ends: an undo or redo across an edit
// of the whole text brings back a text that was detected already.
struct LongAnswer {
    qsizetype size = 0;
    std::size_t ends = 0;
    AppMode mode = AppMode::plain;
};
struct Detected {
    QString text; // none for a long text
    // Kept apart from the text because a long text is not stored, and its length is what the
    // typing allowance is measured from.
    qsizetype size = 0;
    AppMode mode = AppMode::plain;
    std::vector<LongAnswer> earlier; // newest last
};
constexpr qsizetype longDetectedText = 256'000;
constexpr std::size_t earlierLongAnswers = 4;

// Hashes at most the first and last 4096 characters, so the cost stays the same however long the
// text is.
std::size_t endsOf(const QString& text)
{
    constexpr qsizetype part = 4096;
    const QStringView view(text);
    return qHashMulti(0, view.first(std::min(part, view.size())), view.last(std::min(part, view.size())));
}

// Each thread has its own map, so no lock is needed; an answer remembered on one thread is unknown
// to the others.
std::map<QUuid, Detected>& lastDetections()
{
    thread_local std::map<QUuid, Detected> last;
    return last;
}

void remember(const QuorvaneDocumentState& document, AppMode mode)
{
    std::map<QUuid, Detected>& last = lastDetections();
    const QString& text = document.editor();
    // A closed tab's entry is never asked for again; keep the map from growing without end.
    if (last.size() > 64)
        last.clear();
    // Looked up only after the possible clear, which would otherwise leave this reference
    // dangling.
    Detected& detected = last[document.id()];
    // Taken out first, because the assignment at the end replaces the whole entry and would drop
    // the earlier answers.
    std::vector<LongAnswer> earlier = std::move(detected.earlier);
    if (text.size() > longDetectedText) {
        const std::size_t ends = endsOf(text);
        // An equal answer is removed before being added again, so it moves to the newest place
        // instead of filling two of the four.
        std::erase_if(earlier,
            [&](const LongAnswer& answer) { return answer.size == text.size() && answer.ends == ends; });
        earlier.push_back({ text.size(), ends, mode });
        // A fifth answer pushes out the oldest, at the front.
        if (earlier.size() > earlierLongAnswers)
            earlier.erase(earlier.begin());
    }
    detected = { text.size() > longDetectedText ? QString() : text, text.size(), mode, std::move(earlier) };
}

// Goes from cheap to costly: same buffer, small change in length, earlier long answers, and only
// then a full detection. The length rule returns without calling remember, so the recorded size
// stays put and slow growth adds up until it exceeds the allowance.
AppMode detectedMode(const QuorvaneDocumentState& document)
{
    std::map<QUuid, Detected>& last = lastDetections();
    const QString& text = document.editor();
    if (const auto known = last.find(document.id()); known != last.end()) {
        const Detected& seen = known->second;
        // The stored share keeps the buffer alive, so its address cannot be reused by another text
        // while the entry exists.
        if (seen.text.constData() == text.constData() && seen.size == text.size())
            return seen.mode;
        // One 64th of the shorter length, but at least 4096. From 1,000,000 characters the
        // allowance is 15,625: growth to 1,010,000 keeps the mode, while 1,020,000 goes on to the
        // earlier answers and perhaps a detection.
        const qsizetype typingWorth = std::max<qsizetype>(4096, std::min(seen.size, text.size()) / 64);
        // Both lengths must be over the limit, so a text that crosses it in either direction does
        // not keep its mode by this rule.
        if (seen.size > longDetectedText && text.size() > longDetectedText
            && std::abs(seen.size - text.size()) <= typingWorth)
            return seen.mode;
        if (text.size() > longDetectedText) {
            const std::size_t ends = endsOf(text);
            for (const LongAnswer& answer : seen.earlier) {
                if (answer.size == text.size() && answer.ends == ends) {
                    // Copied out first: remember moves the `earlier` list that `answer` refers
                    // into.
                    const AppMode mode = answer.mode;
                    remember(document, mode);
                    return mode;
                }
            }
        }
    }
    const AppMode mode = ContentView::detectMode(text);
    remember(document, mode);
    return mode;
}

// The tab with this id in `tabs`, const or not; null when none has it.
template <typename Tabs> auto* tabWithID(Tabs& tabs, const QUuid& id)
{
    // The return type follows the constness of `tabs`, so one body serves both documentWithID
    // overloads.
    const auto found
        = std::find_if(tabs.begin(), tabs.end(), [&](const auto& tab) { return tab.id() == id; });
    return found == tabs.end() ? nullptr : &*found;
}

} // namespace

// Unknown tags are ignored, and so are empty handlers, since calling an empty std::function
// throws.
void ContentView::SnippetsShortcutTarget::handleSnippetSelection(int tag) const
{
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
    // Reads the member, because `payload` has already been moved from.
    InitialDocuments initial = initialDocuments(initialPayload, settings, sessionStore_);
    documents_ = std::move(initial.documents);
    selectedDocumentID_ = initial.selectedID;
}

// Reads the session and leaves the merge to initialDocumentsFrom. A payload that takes no part in
// the session skips the reading, so nothing is restored and no damage is reported.
ContentView::InitialDocuments ContentView::initialDocuments(
    const InvocationPayload& payload, const WindowSettings& settings, const SessionStore& sessionStore)
{
    std::vector<QuorvaneDocumentState> restored;
    std::optional<QUuid> savedSelection;
    std::optional<QString> message;
    if (Quorvane::takesPartInSession(payload)) {
        const SessionFileReading reading = sessionStore.load();
        QStringList lostFiles;
        if (reading.file) {
            for (const QuorvaneSessionDocument& entry : reading.file->documents) {
                // An entry that yields no tab is skipped. Only tabs with a file are named as
                // having lost edits; untitled ones are counted in the reading itself.
                if (std::optional<QuorvaneDocumentState> tab = document(entry)) {
                    if (entry.unsavedContentLost && tab->currentFileURL())
                        lostFiles.push_back(lastPathComponent(*tab->currentFileURL()));
                    restored.push_back(std::move(*tab));
                }
            }
            savedSelection = reading.file->selectedDocumentID;
        }
        message = sessionDamageMessage(reading, lostFiles);
    }
    InitialDocuments initial = initialDocumentsFrom(payload, settings, std::move(restored), savedSelection);
    if (message) {
        // The message goes on the selected tab alone, which may be the launched document and not a
        // restored one.
        for (QuorvaneDocumentState& tab : initial.documents) {
            if (tab.id() != initial.selectedID)
                continue;
            // Built again with the message, before the window shows it.
            TabFields fields = tab.fields();
            fields.lastError = message;
            fields.lastErrorIsAboutSession = true;
            tab = QuorvaneDocumentState(std::move(fields));
        }
    }
    return initial;
}

// Returns the text to show, or none. A session recovered from its copy is reported first; then an
// undamaged one gives no message. Damage without lost tabs or edits is mentioned only if a backup
// was kept.
std::optional<QString> ContentView::sessionDamageMessage(
    const SessionFileReading& reading, const QStringList& lostFiles)
{
    if (reading.restoredFromCopy && !reading.damaged)
        return u"The saved session was damaged; it was restored from the complete copy written beside it."_s
            + (reading.keptAside ? u" The damaged file was kept as Session.json.bak."_s : QString());
    if (!reading.damaged)
        return std::nullopt;
    const QString kept = reading.keptAside ? u"The session was kept as Session.json.bak."_s
                                           : u"It could not be kept as Session.json.bak."_s;
    if (lostFiles.isEmpty() && reading.lostUntitledTabs == 0)
        return reading.keptAside
            ? std::optional(u"The saved session could not be read; it was kept as Session.json.bak."_s)
            : std::nullopt;
    // Builds up to three sentences. With a.md and b.md lost and three untitled tabs gone, the
    // first names both files and uses the plural ending, the second gives the number 3, and the
    // last says whether the session was kept.
    QStringList parts;
    if (!lostFiles.isEmpty())
        parts.push_back(u"The unsaved changes to "_s + lostFiles.join(u", "_s)
            + u" could not be read back from the saved session: "_s
            + (lostFiles.size() == 1 ? u"its tab shows the file as saved."_s
                                     : u"their tabs show the files as saved."_s));
    if (reading.lostUntitledTabs == 1)
        parts.push_back(u"An untitled tab could not be read back from the saved session and was left out."_s);
    else if (reading.lostUntitledTabs > 1)
        parts.push_back(QString::number(reading.lostUntitledTabs)
            + u" untitled tabs could not be read back from the saved session and were left out."_s);
    parts.push_back(kept);
    return parts.join(u' ');
}

QuorvaneDocumentState ContentView::launchedDocument(
    const InvocationPayload& payload, const WindowSettings& settings)
{
    TabFields state = TabFields::from(payload);
    if (state.currentFileURL) {
        // File types without a setting of their own keep the value that came from the payload.
        if (const std::optional<bool> hideRaw = defaultHideRawForOpenedFile(*state.currentFileURL, settings))
            state.hideRaw = *hideRaw;
    }
    return QuorvaneDocumentState(std::move(state));
}

// A launched document comes first and is selected, whatever the session had selected. Without one
// the restored tabs are used as they are, and without those a single blank tab.
ContentView::InitialDocuments ContentView::initialDocumentsFrom(const InvocationPayload& payload,
    const WindowSettings& settings, std::vector<QuorvaneDocumentState> restored,
    std::optional<QUuid> savedSelection)
{
    if (payload.carriesInitialDocument()) {
        QuorvaneDocumentState launched = launchedDocument(payload, settings);
        // Copied before `launched` may be moved into the list, since the lambda is still used
        // afterwards. A launch without a file matches no restored tab.
        const std::optional<QUrl> launchFile = launched.currentFileURL();
        const auto showsLaunchFile = [&](const QuorvaneDocumentState& tab) {
            return launchFile && tab.currentFileURL() && sameFile(*launchFile, *tab.currentFileURL());
        };
        // A restored tab of the launch's file that holds unsaved edits stands in for the launch's
        // tab: the file read again would throw the edits away.
        const auto edited = std::find_if(restored.begin(), restored.end(),
            [&](const QuorvaneDocumentState& tab) { return showsLaunchFile(tab) && tab.isDirty(); });
        InitialDocuments initial;
        if (edited != restored.end()) {
            // The fields are copied out before the erase destroys the tab. A fragment from the
            // launch replaces the restored one, so the launch still leads to the requested place.
            TabFields kept = edited->fields();
            restored.erase(edited);
            if (payload.initialFragment)
                kept.initialFragment = payload.initialFragment;
            initial.documents.emplace_back(std::move(kept));
        } else {
            initial.documents.push_back(std::move(launched));
        }
        initial.selectedID = initial.documents.front().id();
        // Untitled tabs and tabs of other files follow the launched one in their saved order.
        for (QuorvaneDocumentState& tab : restored) {
            if (!showsLaunchFile(tab))
                initial.documents.push_back(std::move(tab));
        }
        return initial;
    }
    if (restored.empty()) {
        QuorvaneDocumentState blank = QuorvaneDocumentState::blank();
        // Taken before the move, as the selection has to name the tab after `blank` has been given
        // away.
        const QUuid id = blank.id();
        return { { std::move(blank) }, id };
    }
    // The first tab is the default; the saved selection counts only if its tab was actually
    // restored.
    QUuid selected = restored.front().id();
    if (savedSelection) {
        for (const QuorvaneDocumentState& tab : restored) {
            if (tab.id() == *savedSelection)
                selected = tab.id();
        }
    }
    return { std::move(restored), selected };
}

// None means the extension has no setting, which differs from a setting of false. Lower-casing
// lets "SVG" match as well.
std::optional<bool> ContentView::defaultHideRawForOpenedFile(
    const QUrl& fileURL, const WindowSettings& settings)
{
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

bool ContentView::showsFile(const QUrl& file) const
{
    const QUrl wanted = standardizedFileURL(file);
    return std::any_of(documents_.begin(), documents_.end(), [&](const QuorvaneDocumentState& tab) {
        return tab.currentFileURL() && standardizedFileURL(*tab.currentFileURL()) == wanted;
    });
}

// Falls back to 0 when the selected id is not in the list, as happens after closeDocument removes
// the selected tab and before another is chosen.
int ContentView::activeDocumentIndex() const
{
    for (std::size_t index = 0; index < documents_.size(); ++index) {
        if (documents_[index].id() == selectedDocumentID_)
            return static_cast<int>(index);
    }
    return 0;
}

QuorvaneDocumentState* ContentView::documentWithID(const QUuid& id)
{
    return tabWithID(documents_, id);
}

const QuorvaneDocumentState* ContentView::documentWithID(const QUuid& id) const
{
    return tabWithID(documents_, id);
}

// The returned reference lasts until the list next grows or is rearranged.
QuorvaneDocumentState& ContentView::addDocument(QuorvaneDocumentState tab)
{
    return documents_.emplace_back(std::move(tab));
}

// A sole tab stays. The selection is not touched, so whoever closes the selected tab has to choose
// another.
void ContentView::closeDocument(const QUuid& id)
{
    if (documents_.size() < 2)
        return;
    std::erase_if(documents_, [&](const QuorvaneDocumentState& tab) { return tab.id() == id; });
}

AppMode ContentView::detectMode(const QString& text)
{
    return FileLoad::detectMode(text);
}

// Lets a caller that already knows the mode fill the cache, so the next effectiveMode on the same
// thread need not detect it.
void ContentView::rememberDetectedMode(const QuorvaneDocumentState& document, AppMode mode)
{
    remember(document, mode);
}

// Turns a tab's stored mode into the one to use. Korvid files end up as JSON or HTML only: an
// explicit choice of either wins, then a detected format of "onenote" in any letter case gives
// HTML, and everything else JSON.
AppMode ContentView::effectiveMode(const QuorvaneDocumentState& document)
{
    if (document.isKorvidFile()) {
        if (document.mode() == AppMode::json || document.mode() == AppMode::html)
            return document.mode();
        if (document.korvidDetectedFormat() && document.korvidDetectedFormat()->toLower() == u"onenote")
            return AppMode::html;
        return AppMode::json;
    }
    // An explicit mode is returned as it is, so only automatic tabs pay for detection.
    if (document.mode() != AppMode::automatic)
        return document.mode();
    return detectedMode(document);
}

QString ContentView::displayName(const QuorvaneDocumentState& document)
{
    return document.currentFileURL() ? document.currentFileURL()->fileName() : u"Untitled"_s;
}

} // namespace Quorvane
