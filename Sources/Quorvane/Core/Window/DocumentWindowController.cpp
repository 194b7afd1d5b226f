#include "Quorvane/Core/Window/DocumentWindowController.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Bytes/HexBytes.h"
#include "Quorvane/Core/Document/SaveJournal.h"
#include "Quorvane/Core/Document/TextDecoder.h"
#include "Quorvane/Core/Document/TextDifference.h"
#include "Quorvane/Core/Session/QuorvaneSessionStore.h"
#include "Quorvane/Core/Session/SessionWriter.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Core/Window/CommandTable.h"
#include "Quorvane/Core/Window/InterruptedSaves.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <QTimer>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

class DocumentWindowController::CommandContext final : public WindowCommandContext {
public:
    explicit CommandContext(DocumentWindowController& window)
        : window_(window)
    {
    }

    ContentView& view() override { return *window_.view_; }
    QuorvaneDocumentState* documentWithID(const QUuid& id) override { return window_.documentWithID(id); }
    EditorSelection& editorSelection() override { return window_.editorSelection_; }
    EditorSelection& scratchSelection() override { return window_.scratchSelection_; }

    SettingsStore& settings() override { return window_.settings_; }
    WindowSettings& windowSettings() override { return window_.windowSettings_; }
    WindowPrompter& prompter() override { return window_.prompter_; }
    ProcessLauncher& launcher() override { return window_.launcher_; }
    BackgroundRunner& runner() override { return *window_.runner_; }
    JSONTreeParseCache& jsonTreeCache() override { return *window_.jsonTreeCache_; }
    void withQuietJSONTreeCache(const std::function<void()>& action) override
    {
        window_.withJSONTreeCache(action);
    }
    QObject& lifetime() override { return window_; }

    FileCommands& files() override { return *window_.files_; }
    TabCommands& tabs() override { return *window_.tabs_; }
    TransformCommands& transforms() override { return *window_.transforms_; }
    EditorCommands& editing() override { return *window_.editing_; }
    FindController& find() override { return *window_.find_; }
    HexCommands& hex() override { return *window_.hex_; }
    KorvidController& korvid() override { return *window_.korvid_; }
    InspectorCommands& inspectors() override { return *window_.inspectors_; }
    ExportController& exports() override { return *window_.exports_; }
    ZephRunner& zeph() override { return *window_.zeph_; }

    bool canWriteOrHandBack() const override { return window_.canWriteOrHandBack(); }
    bool isEditorFilling() const override { return window_.editorFilling_; }
    void applyInvocationTransformAfterFill() override { window_.invocationTransformAfterFill_ = true; }
    void offerPreparedMirror(
        const QUuid& tab, const QString& text, std::shared_ptr<SourceTextMirror> mirror) override
    {
        window_.offerPreparedMirror(tab, text, std::move(mirror));
    }

    void setEditorText(QString text) override { window_.setEditorText(std::move(text)); }
    void setMode(AppMode mode) override { window_.setMode(mode); }

    void beep() override { emit window_.beepRequested(); }
    void requestWindowClose() override { emit window_.closeWindowRequested(); }
    void requestSourceFindFocus() override { emit window_.sourceFindFocusRequested(); }

    using WindowCommandContext::takeEdited;
    using WindowCommandContext::takeReportedTabChanges;

protected:
    void runChangeCycle() override { window_.runChangeCycle(); }

private:
    DocumentWindowController& window_;
};

DocumentWindowController::DocumentWindowController(InvocationPayload payload, CommandBus& bus,
    SettingsStore& settings, SessionStore& sessionStore, WindowPrompter& prompter, ProcessLauncher& launcher,
    QObject* parent)
    : QObject(parent)
    , bus_(bus)
    , settings_(settings)
    , windowSettings_(settings, bus)
    , prompter_(prompter)
    , launcher_(launcher)
    // Before the tabs are built: one of the files they read may be what a crash cut off while saving.
    , interruptedSaves_(
          takesPartInSession(payload) ? offerInterruptedSaves(SaveJournal(), prompter) : std::nullopt)
    , view_(std::make_unique<ContentView>(
          std::move(payload), [this](const QuorvaneResult& result) { finishWith(result); }, windowSettings_,
          sessionStore))
    , threadPoolRunner_(std::make_unique<ThreadPoolRunner>())
    , runner_(threadPoolRunner_.get())
    , sessionWriter_(std::make_unique<SessionWriter>(*runner_))
    , context_(std::make_unique<CommandContext>(*this))
    , files_(std::make_unique<FileCommands>(*context_))
    , tabs_(std::make_unique<TabCommands>(*context_))
    , transforms_(std::make_unique<TransformCommands>(*context_))
    , editing_(std::make_unique<EditorCommands>(*context_))
    , find_(std::make_unique<FindController>(*context_))
    , hex_(std::make_unique<HexCommands>(*context_))
    , korvid_(std::make_unique<KorvidController>(*context_))
    , inspectors_(std::make_unique<InspectorCommands>(*context_))
    , exports_(std::make_unique<ExportController>(*context_))
    , zeph_(std::make_unique<ZephRunner>(*context_))
{
    view_->setSessionWriter(sessionWriter_.get());
    sessionWriter_->setReport(
        [this](const std::optional<QString>& failure) { sessionSaveReported(failure); });
    autosaveTimer_ = new QTimer(this);
    autosaveTimer_->setSingleShot(true);
    connect(autosaveTimer_, &QTimer::timeout, this, &DocumentWindowController::saveSessionInBackground);
    jsonTreeCache_ = new JSONTreeParseCache(runner_, this);
    // A deferred parse publishes on its own time: an edit of the view, redrawn at its end.
    for (const auto signal : { &JSONTreeParseCache::resultChanged, &JSONTreeParseCache::isParsingChanged })
        connect(jsonTreeCache_, signal, this, [this] {
            if (!drivingJSONTreeCache_)
                WindowEdit published = context_->beginViewEdit();
        });
    CommandTable::observe(bus_, *this);
    // Any window's switch, this one's included, reaches every window; without a Bool the stored
    // preference decides.
    const auto adopt = [this](bool ContentView::*field, bool (WindowSettings::*stored)() const) {
        return [this, field, stored](const CommandNotification& notification) {
            WindowEdit adopted = context_->beginViewEdit();
            (*view_).*field = notification.object.typeId() == QMetaType::Bool ? notification.object.toBool()
                                                                              : (windowSettings_.*stored)();
        };
    };
    bus_.observe(QuorvaneMenuAction::editorWordWrapChanged, this,
        adopt(&ContentView::editorWordWrap, &WindowSettings::editorWordWrap));
    bus_.observe(QuorvaneMenuAction::lineNumbersChanged, this,
        adopt(&ContentView::showLineNumbers, &WindowSettings::showLineNumbers));
    bus_.observe(QuorvaneMenuAction::currentLineHighlightChanged, this,
        adopt(&ContentView::highlightCurrentLine, &WindowSettings::highlightCurrentLine));
}

DocumentWindowController::~DocumentWindowController() = default;

WindowCommandContext& DocumentWindowController::commandContext()
{
    return *context_;
}

QuorvaneDocumentState* DocumentWindowController::documentWithID(const QUuid& id)
{
    return view_->documentWithID(id);
}

void DocumentWindowController::appear()
{
    if (!view_->activeDocument().selectedTransformId())
        transforms_->preselectTransform();
    postFileStateChanged();
    postExportMenuStateChanged();
    emit stateChanged();
    // The rest waits for the window's first update to finish.
    QTimer::singleShot(0, this, &DocumentWindowController::finishAppearance);
}

void DocumentWindowController::finishAppearance()
{
    if (const std::optional<QString> message = std::exchange(interruptedSaves_, std::nullopt))
        context_->setLastError(message);
    // A deferred launch file has no text yet: its transform runs once the text has arrived.
    const bool deferred = view_->initialPayload.deferSourceFileLoad;
    if (!deferred)
        transforms_->applyInvocationTransformIfNeeded();
    bus_.post(QuorvaneMenuAction::contentReady);
    files_->readRestoredFilesInBackground();
    if (deferred)
        files_->loadDeferredSourceFileIfNeeded();
    else
        korvid_->adoptKorvidFileIfNeeded();
    postExportMenuStateChanged();
}

bool DocumentWindowController::canWriteOrHandBack() const
{
    return !view_->activeDocument().sourceFileLoading() && !editorFilling_;
}

void DocumentWindowController::offerPreparedMirror(
    const QUuid& tab, const QString& text, std::shared_ptr<SourceTextMirror> mirror)
{
    preparedMirror_ = PreparedMirror { tab, text, std::move(mirror) };
}

std::shared_ptr<SourceTextMirror> DocumentWindowController::takePreparedMirror(
    const QUuid& tab, const QString& text)
{
    if (!preparedMirror_)
        return nullptr;
    const bool same = preparedMirror_->tab == tab && preparedMirror_->text.constData() == text.constData()
        && preparedMirror_->text.size() == text.size();
    std::shared_ptr<SourceTextMirror> mirror = same ? std::move(preparedMirror_->mirror) : nullptr;
    // Taken, or the source view built another text first: either way it is let go of now, as it
    // may hold two copies of a long text (another tab's, maybe closed since).
    preparedMirror_.reset();
    return mirror;
}

void DocumentWindowController::setEditorFilling(bool filling)
{
    if (editorFilling_ == filling)
        return;
    editorFilling_ = filling;
    if (!filling && std::exchange(invocationTransformAfterFill_, false))
        transforms_->applyInvocationTransformIfNeeded();
    if (!filling)
        QMetaObject::invokeMethod(
            this, [this] { transforms_->placeResultThatWaited(); }, Qt::QueuedConnection);
    // The footer and the transform button follow on the next turn, as an edit of the view: the
    // editor calls this in the middle of loading.
    QMetaObject::invokeMethod(
        this, [this] { WindowEdit filled = context_->beginViewEdit(); }, Qt::QueuedConnection);
}

namespace {

using TabReports = std::vector<std::pair<QUuid, TabChanges>>;

// Each tab's reports as one, in the order the tabs were first reported.
TabReports byTab(const TabReports& reported)
{
    TabReports reports;
    for (const auto& [id, changes] : reported) {
        // Named apart: clang before 16 captures no structured binding.
        const QUuid& tabId = id;
        const auto known = std::find_if(
            reports.begin(), reports.end(), [&tabId](const auto& report) { return report.first == tabId; });
        if (known == reports.end())
            reports.emplace_back(id, changes);
        else
            known->second |= changes;
    }
    return reports;
}

// The handlers' own reports run the handlers again; they report less each time, and this many
// rounds are more than any change needs.
constexpr int handlerRounds = 4;

} // namespace

void DocumentWindowController::runChangeCycle()
{
    using Edited = WindowCommandContext::Edited;
    const Edited edited = context_->takeEdited();
    TabReports reports = byTab(context_->takeReportedTabChanges());
    // An error line set outside any edit is no edit: the panes redraw when it is the shown tab's.
    const bool shownReported = std::any_of(reports.begin(), reports.end(),
        [this](const auto& report) { return report.first == view_->activeDocument().id(); });
    const bool errorLineOnly = edited == Edited::reportsAlone
        && std::all_of(reports.begin(), reports.end(),
            [](const auto& report) { return !(report.second & ~TabChanges(TabChange::error)); });
    if (errorLineOnly) {
        if (shownReported)
            emit stateChanged();
        return;
    }
    ++changeCycles_;
    // A text replaced, or its tab closed, lets go of the share its kept hash holds.
    transforms_->dropTextHashes();
    // What the handlers change (a pre-selection, the dirty flag of an edited text, an error line
    // cleared) is part of this cycle: their reports run the handlers in a round of their own.
    for (int round = 0; round < handlerRounds && !reports.empty(); ++round) {
        for (const auto& [id, changes] : reports) {
            if (const QuorvaneDocumentState* tab = documentWithID(id); !tab)
                continue;
            else if (id == view_->activeDocument().id())
                shownTabChanged(changes);
            else
                unshownTabChanged(*tab, changes);
        }
        reports = byTab(context_->takeReportedTabChanges());
    }
    // What a command changed is the session's to keep; a report alone (an error line, a
    // pre-selection, a read's progress) the next command's save takes along.
    if (edited == Edited::model)
        scheduleAutosave();
    emit stateChanged();
}

void DocumentWindowController::shownTabChanged(TabChanges changes)
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    // Come to the front: the tab's own state is shown, nothing of it changed.
    const bool shown = changes.testFlag(TabChange::shown);
    const bool edited = changes.testFlag(TabChange::text);
    const bool asRead = changes.testFlag(TabChange::read);
    const auto showsJSON = [this] { return view_->effectiveMode() == AppMode::json; };
    // A transform's result that came while the tab was left goes in after this cycle, as an edit.
    if (shown)
        QMetaObject::invokeMethod(
            this, [this] { transforms_->placeResultThatWaited(); }, Qt::QueuedConnection);
    if (shown)
        // The new tab's parse replaces the old one's; the text handler below then schedules nothing more.
        withJSONTreeCache([&] {
            jsonTreeCache_->invalidate();
            if (showsJSON())
                jsonTreeCache_->scheduleParse(ContentView::previewText(tab));
        });
    if (!shown && changes.testFlag(TabChange::korvidRender) && tab.isKorvidFile() && showsJSON())
        withJSONTreeCache([&] { jsonTreeCache_->scheduleParse(tab.korvidRenderText()); });
    // A format-engine file shows as JSON or HTML: the menus follow what it is.
    if (changes.testFlag(TabChange::korvid))
        postExportMenuStateChanged();
    if (changes.testFlag(TabChange::mode)) {
        transforms_->preselectTransform();
        context_->reportTabChanges(tab, tab.setSelectedNodePath(std::nullopt));
        postExportMenuStateChanged();
    } else if (shown && !tab.selectedTransformId()) {
        transforms_->preselectTransform();
    }
    if (edited || shown) {
        if (edited && !shown && !tab.isKorvidFile() && showsJSON())
            withJSONTreeCache([&] { jsonTreeCache_->scheduleParse(tab.editor()); });
        if (!std::exchange(editedInPlace_, false)) {
            // A long text's tab may be left and come back to: its pre-selection is ranked now.
            if (edited && !shown && tab.editor().size() > TransformCommands::rankedAtEveryChangeLength)
                transforms_->rankAhead();
            // Changed as a whole, or shown anew: measure the ends once, so that the keystrokes after
            // need not.
            matchingEnds_.reset();
            if (const QString* original = tab.originalDocument().textValue();
                original && !tab.hexViewEnabled()) {
                const CommonEnds ends = CommonEnds::of(tab.editor(), *original);
                matchingEnds_ = MatchingEnds { tab.id(), *original, ends.prefix, ends.suffix };
            }
        }
        if (edited)
            context_->reportTabChanges(tab, tab.settleChangedText(matchingEnds(), asRead));
        transforms_->recheckSelectedTransform();
        // A message about the session waits for the user's own edit of the tab: a file read into
        // it does not mean the user has read the message. A tab come to the front keeps its line:
        // it is shown now.
        if (edited && (!tab.lastErrorIsAboutSession() || (!asRead && !shown)))
            context_->reportTabChanges(tab, tab.setError(std::nullopt));
        if (edited)
            context_->reportTabChanges(tab, tab.setSelectedNodePath(std::nullopt));
        postExportMenuStateChanged();
        find_->refreshSourceFindAfterEdit();
    }
    if (changes.testFlag(TabChange::file) || shown) {
        if (tab.currentFileURL())
            windowSettings_.setLastOpenedFilePath(tab.currentFileURL()->toLocalFile());
        postFileStateChanged();
        postExportMenuStateChanged();
    } else if (changes.testFlag(TabChange::dirty)) {
        postFileStateChanged();
    }
}

void DocumentWindowController::unshownTabChanged(const QuorvaneDocumentState& tab, TabChanges changes)
{
    // A long text's pre-selection would otherwise be ranked on the window's thread when the tab is
    // first shown.
    if (changes.testFlag(TabChange::text) && !tab.hexViewEnabled()
        && tab.editor().size() > TransformCommands::rankedAtEveryChangeLength)
        transforms_->rankAhead(tab);
}

void DocumentWindowController::releaseEditorText()
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    const QString* original = tab.originalDocument().textValue();
    if (!original
        || (matchingEnds_
            && (matchingEnds_->tab != tab.id() || matchingEnds_->original.constData() != original->constData()
                || matchingEnds_->original.size() != original->size())))
        matchingEnds_.reset();
    // The text is its original still: it matches it all through.
    if (original && !matchingEnds_ && tab.editor().constData() == original->constData()
        && tab.editor().size() == original->size())
        matchingEnds_ = MatchingEnds { tab.id(), *original, original->size(), original->size() };
    releasedText_ |= tab.releaseText();
    transforms_->dropTextHashes(true);
    emit editorTextReleased();
}

void DocumentWindowController::editorTextEdited(
    QString text, qsizetype start, const QString& removed, const QString& inserted)
{
    if (matchingEnds_) {
        const qsizetype sizeBefore = text.size() - inserted.size() + removed.size();
        matchingEnds_->head = std::min(matchingEnds_->head, start);
        matchingEnds_->tail = std::min(matchingEnds_->tail, sizeBefore - start - removed.size());
    }
    WindowEdit edit = context_->beginEdit();
    QuorvaneDocumentState& tab = view_->activeDocument();
    context_->reportTabChanges(tab, tab.setText(std::move(text)) | std::exchange(releasedText_, {}));
    emit editorTextEditedInPlace(start, removed, inserted);
    editedInPlace_ = true;
}

void DocumentWindowController::setEditorText(QString text)
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    if (!releasedText_ && text == tab.editor())
        return;
    // A tab whose file is still being read takes no text; the source view shows the tab's again
    // when the refusal's view edit ends.
    if (!releasedText_ && tab.sourceFileLoading()) {
        WindowEdit refused = context_->beginViewEdit();
        return;
    }
    WindowEdit edit = context_->beginEdit();
    context_->reportTabChanges(tab, tab.setText(std::move(text)) | std::exchange(releasedText_, {}));
}

void DocumentWindowController::setMode(AppMode mode)
{
    WindowEdit edit = context_->beginEdit();
    QuorvaneDocumentState& tab = view_->activeDocument();
    context_->reportTabChanges(tab, tab.setMode(mode, true));
}

std::vector<DocumentWindowController::ReturnButton> DocumentWindowController::returnButtons() const
{
    switch (view_->initialPayload.outputBehavior) {
    case OutputBehavior::viewOnly:
        return { ReturnButton::cancel };
    case OutputBehavior::copyOnly:
        return { ReturnButton::cancel, ReturnButton::copy };
    case OutputBehavior::pasteBack:
        return { ReturnButton::cancel, ReturnButton::copy, ReturnButton::pasteBack };
    }
    return { ReturnButton::cancel };
}

void DocumentWindowController::cancel()
{
    view_->finish(QuorvaneResult { QuorvaneResult::Cancelled {} });
}

void DocumentWindowController::copy()
{
    if (context_->refusesWriteWhileLoading())
        return;
    if (std::optional<QString> text = textToHandBack(u"Copy"_s))
        view_->finish(QuorvaneResult { QuorvaneResult::Copy { std::move(*text) } });
}

void DocumentWindowController::pasteBack()
{
    if (context_->refusesWriteWhileLoading())
        return;
    if (std::optional<QString> text = textToHandBack(u"Paste Back"_s))
        view_->finish(QuorvaneResult { QuorvaneResult::PasteBack { std::move(*text) } });
}

std::optional<QString> DocumentWindowController::textToHandBack(const QString& action)
{
    const QuorvaneDocumentState& tab = view_->activeDocument();
    if (!tab.editor().contains(QChar::ReplacementCharacter))
        return tab.editor();
    // The text the hex view shows beside undecodable bytes is their lossy reading.
    const qsizetype unreadable = tab.unreadableByteCount() > 0 ? tab.unreadableByteCount()
        : tab.hexViewEnabled()                                 ? unreadableUTF8ByteCount(tab.binary().span())
                                                               : 0;
    if (unreadable == 0)
        return tab.editor();
    const QUuid id = tab.id();
    if (!prompter_.confirm(u"%1 replaces %2 unreadable bytes with U+FFFD."_s.arg(action).arg(unreadable),
            QString(), action, u"Cancel"_s))
        return std::nullopt;
    // The question runs the event loop: the tab that asked hands back its text, whichever is active.
    const QuorvaneDocumentState* asked = documentWithID(id);
    return asked ? std::optional<QString>(asked->editor()) : std::nullopt;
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

std::optional<QString> DocumentWindowController::saveSessionState()
{
    autosaveTimer_->stop();
    view_->saveSessionState(false);
    view_->sessionSaveFailure = sessionWriter_->finish();
    return view_->sessionSaveFailure;
}

void DocumentWindowController::scheduleAutosave()
{
    if (!view_->takesPartInSession() || view_->sessionClearedByLastClose)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!autosaveTimer_->isActive())
        autosaveDeadline_ = now + autosaveLatest;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(autosaveDeadline_ - now);
    autosaveTimer_->start(std::clamp(left, std::chrono::milliseconds(0), autosaveDelay));
}

void DocumentWindowController::saveSessionInBackground()
{
    autosaveTimer_->stop();
    view_->saveSessionState(false);
}

namespace {

const QString sessionFailurePrefix = u"The session could not be saved: "_s;

QString sessionFailureMessage(const QString& failure)
{
    return sessionFailurePrefix + failure
        + u". Unsaved text will be lost if Quorvane ends: save it to a file or copy it out."_s;
}

} // namespace

void DocumentWindowController::sessionSaveReported(const std::optional<QString>& failure)
{
    const bool wasFailing = view_->sessionSaveFailure.has_value();
    view_->sessionSaveFailure = failure;
    QuorvaneDocumentState& tab = view_->activeDocument();
    if (failure)
        context_->setSessionMessage(tab, sessionFailureMessage(*failure));
    else if (wasFailing && tab.lastError() && tab.lastError()->startsWith(sessionFailurePrefix))
        context_->setSessionMessage(tab, std::nullopt);
}

bool DocumentWindowController::hasUnsavedContent() const
{
    return std::any_of(
        view_->documents().begin(), view_->documents().end(), [](const QuorvaneDocumentState& tab) {
            if (tab.persistence() != QuorvaneDocumentPersistence::restorable)
                return false;
            if (tab.currentFileURL())
                return tab.isDirty();
            return tab.hexViewEnabled() ? !tab.binary().empty() : !tab.editor().isEmpty();
        });
}

bool DocumentWindowController::confirmClose()
{
    if (!view_->takesPartInSession() || view_->sessionClearedByLastClose)
        return true;
    // Known good, with nothing asked since: the end-of-run save will not be the first to fail.
    if (!autosaveTimer_->isActive() && !sessionWriter_->pending() && !view_->sessionSaveFailure)
        return true;
    const std::optional<QString> failure = saveSessionState();
    if (!failure || !hasUnsavedContent())
        return true;
    const bool quit = prompter_.confirm(u"The session could not be saved."_s,
        *failure
            + u"\n\nThe unsaved text in this window will be lost when Quorvane quits. Save it to a file or copy it out first."_s,
        u"Quit Anyway"_s, u"Cancel"_s);
    if (!quit)
        context_->setSessionMessage(view_->activeDocument(), sessionFailureMessage(*failure));
    return quit;
}

bool DocumentWindowController::dismissFindInterface()
{
    if (editorSelection_.editor().isFindBarVisible()) {
        editorSelection_.editor().dismissFindBar();
        return true;
    }
    if (view_->sourceFindPanelVisible) {
        find_->closeSourceFindPanel();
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
    if (view_->documents().size() < 2) {
        // Not when the question let another tab open: the window holds more than was asked about.
        if (tabs_->mayCloseUnsaved(view_->activeDocument()) && view_->documents().size() < 2)
            emit closeWindowRequested();
    } else
        tabs_->closeDocument(view_->selectedDocumentID());
}

void DocumentWindowController::handleEscapeShortcut()
{
    dismissFindInterface();
}

QString DocumentWindowController::title() const
{
    const QuorvaneDocumentState& tab = view_->activeDocument();
    if (!tab.currentFileURL())
        return u"Quorvane"_s;
    return tab.currentFileURL()->fileName() + (tab.isDirty() ? u" \u2014 Edited"_s : QString());
}

const MatchingEnds* DocumentWindowController::matchingEnds() const
{
    return matchingEnds_ ? &*matchingEnds_ : nullptr;
}

bool DocumentWindowController::shownDiffersFromOriginal() const
{
    // Every change of a tab ends in a change cycle, which the count tells.
    const QuorvaneDocumentState& tab = view_->activeDocument();
    if (!shownDiffers_ || shownDiffers_->tab != tab.id() || shownDiffers_->changeCycle != changeCycles_)
        shownDiffers_ = ShownDiffers { tab.id(), changeCycles_, tab.differsFromOriginal(matchingEnds()) };
    return shownDiffers_->differs;
}

void DocumentWindowController::postFileStateChanged()
{
    bus_.post(QuorvaneMenuAction::fileStateChanged, {}, { { u"title"_s, title() } });
}

void DocumentWindowController::postExportMenuStateChanged()
{
    bus_.post(
        QuorvaneMenuAction::exportMenuStateChanged, {}, { { u"mode"_s, rawValue(view_->effectiveMode()) } });
}
} // namespace Quorvane
