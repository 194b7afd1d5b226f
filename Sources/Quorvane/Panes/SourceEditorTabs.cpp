// Which tab's text the source pane shows: each text tab keeps its editor while another is shown.
#include "Quorvane/Panes/SourceEditorPane.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Base/SharedText.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/LongLineLayout.h"
#include "Quorvane/Panes/SyntaxHighlightAdapter.h"

#include <QLineEdit>
#include <QPromise>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

bool SourceEditorPane::hasLineLongerThan(QStringView text, qsizetype limit)
{
    // The line at `start` is longer than `limit` when no break ends it within limit + 1 units;
    // the last break there ends every line before it too, so the search goes on from it: a look
    // back of a few units for every `limit` units, not a search for every line.
    qsizetype start = 0;
    while (text.size() - start > limit) {
        const qsizetype last = text.lastIndexOf(u'\n', start + limit);
        if (last < start)
            return true;
        start = last + 1;
    }
    return false;
}

void SourceEditorPane::render()
{
    const ContentView& view = controller_.view();
    const QuorvaneDocumentState& tab = view.activeDocument();
    const bool sameEditor = tab.id() == shownDocument_ && tab.hexViewEnabled() == shownHex_;
    // An edit being made on a worker is of the text shown: another one lets go of it.
    if (prepared_
        && !(sameEditor
            && (isSameBuffer(prepared_->before, tab.editor()) || tab.editor() == prepared_->before))) {
        dropPreparedEdit();
        emit controller_.beepRequested();
    }
    const bool wrapChanges = (editor_->lineWrapMode() != QPlainTextEdit::NoWrap) != view.editorWordWrap;
    if (sameEditor && wrapChanges && view.editorWordWrap && refillsToWrap())
        refillToWrap();
    else if (sameEditor && (wrapChanges || editor_->lineNumbersShown() != view.showLineNumbers))
        keepPlace([this] { applyViewSettings(); });
    else
        applyViewSettings();
    adoptFindMatches(false);
    if (view.highlightCurrentLine != highlightCurrentLine_) {
        highlightCurrentLine_ = view.highlightCurrentLine;
        refreshBands();
    }
    loadingOverlay_->setVisible(tab.sourceFileLoading());
    if (tab.sourceFileLoading()) {
        loadingOverlay_->setGeometry(editor_->geometry());
        loadingOverlay_->raise();
    }
    if (view.documents().size() < renderedTabCount_)
        giveBackFreedMemorySoon();
    renderedTabCount_ = view.documents().size();
    const bool kept = (tab.id() == shownDocument_ && tab.hexViewEnabled() == shownHex_) || switchEditor(tab);
    // A tab whose file is still being read takes no key: the read replaces what it shows. (A fill
    // takes none either, and sets the editor as the tab wants when it ends.)
    if (const bool readOnly = shownHex_ || makingMirror_ || tab.sourceFileLoading();
        !fill_ && editor_->isReadOnly() != readOnly)
        editor_->setReadOnly(readOnly);
    if (!kept)
        return;
    // A tab closed while another was shown takes its editor along.
    if (!keptEditors_.empty())
        dropClosedTabs();
    if (shownHex_)
        return;
    const QString& text = tab.editor();
    // The text whose mirror a worker is making shows when it is made.
    if (makingMirror_) {
        if (isSameBuffer(makingMirror_->text, text))
            return;
        dropMakingMirror();
    }
    // Mostly the very text shown (the mirror's, or the one it copied): comparing the units would
    // read a long text through at every render and tab switch.
    if (mirror_.holds(text) || text == mirror_.text())
        return;
    const qsizetype caret = mirror_.textOffset(editor_->textCursor().selectionStart());
    setSessionText(tab);
    // A change the editor already shows (a transform made as an edit) keeps its undo history.
    if (shownText() == mirror_.displayText()) {
        session_.adoptBreaksAtCurrentUndoPosition();
        return;
    }
    // Not an edit: no undo step and no history entry. The caret keeps its offset where it can,
    // and the view its vertical position, within the new length.
    wrapAnywhere_ = hasLineLongerThan(mirror_.displayText(), wordWrapLineLength);
    // The undo stack starts again: the documents of large edits go with it.
    dropEras(eras_.before);
    dropEras(eras_.after);
    const int top = editor_->verticalScrollBar()->value();
    loadEditor(mirror_.displayText(), mirror_.displayOffset(std::min(caret, text.size())));
    const auto keepTop = [this, top] {
        QScrollBar& bar = *editor_->verticalScrollBar();
        scrollTo(bar, std::min(top, bar.maximum()));
    };
    keepTop();
    QTimer::singleShot(0, this, keepTop);
}

QTextDocument* SourceEditorPane::newDocument()
{
    auto* document = new QTextDocument(this);
    auto* layout = new LongLineLayout(document);
    layout->setContinuesLine([this](int paragraph) { return mirror_.continuesLine(paragraph); },
        [this] { return mirror_.hasParts(); },
        [this](int paragraph) {
            const auto [first, last] = mirror_.paragraphsOfLine(paragraph);
            return std::pair<int, int>(static_cast<int>(first), static_cast<int>(last));
        });
    document->setDocumentLayout(layout);
    return document;
}

void SourceEditorPane::showDocument(QTextDocument* document)
{
    for (QMetaObject::Connection& connection : documentConnections_)
        disconnect(connection);
    {
        const QScopedValueRollback guard(updatingEditor_, true);
        // The bands' cursors belong to the document going away.
        editor_->setExtraSelections({});
        editor_->showDocument(document);
    }
    // Connected after the editor's own handlers, as they were for the editor's first document.
    // A new step drops the redo branch, and with it the documents after a large edit.
    documentConnections_ = { connect(document, &QTextDocument::undoCommandAdded, this,
                                 [this] {
                                     session_.setCommandAdded(true);
                                     dropEras(eras_.after);
                                 }),
        connect(document, &QTextDocument::contentsChange, this, &SourceEditorPane::documentChanged) };
    if (syntaxHighlighting_)
        syntaxHighlighting_->documentReplaced();
}

void SourceEditorPane::dropClosedTabs()
{
    const std::vector<QuorvaneDocumentState>& tabs = controller_.view().documents();
    std::erase_if(keptEditors_, [this, &tabs](const auto& entry) {
        const bool open = std::any_of(tabs.begin(), tabs.end(),
            [&entry](const QuorvaneDocumentState& tab) { return tab.id() == entry.first; });
        if (!open) {
            disposal_->dispose(entry.second.document);
            for (auto* eras : { &entry.second.eras.before, &entry.second.eras.after }) {
                for (const Era& era : *eras)
                    disposal_->dispose(era.document);
            }
        }
        return !open;
    });
}

void SourceEditorPane::letGoOfHiddenDocuments(const QUuid& justHidden)
{
    for (auto& [id, kept] : keptEditors_) {
        if (id == justHidden || !kept.document || kept.document->availableUndoSteps() > 0
            || kept.document->availableRedoSteps() > 0 || !kept.eras.before.empty()
            || !kept.eras.after.empty())
            continue;
        kept.anchor = kept.cursor.anchor();
        kept.position = kept.cursor.position();
        kept.cursor = QTextCursor();
        // A trim walks the whole heap, which grows with the tabs: worth it for a long text only.
        if (kept.document->characterCount() >= trimmedDocumentLength)
            giveBackFreedMemorySoon();
        disposal_->dispose(kept.document);
        kept.document = nullptr;
    }
}

void SourceEditorPane::giveBackFreedMemorySoon()
{
    freedMemoryTimer_->start();
}

bool SourceEditorPane::switchEditor(const QuorvaneDocumentState& tab)
{
    QTextDocument* previous = editor_->document();
    // The editor's first document belongs to it, and goes when another is shown.
    const bool previousOwned = previous->parent() == this;
    bool previousKept = false;
    // A document still being filled holds part of its text: it is filled again when shown again.
    const bool previousPartial = fill_.has_value();
    stopFill();
    // One whose mirror was still being made shows nothing yet: it starts afresh when shown again.
    const bool previousEmpty = makingMirror_.has_value();
    dropMakingMirror();
    // The text tab going out of view keeps its editor while it lives; a dump is made again.
    if (!shownDocument_.isNull() && !shownHex_ && !previousEmpty) {
        const std::vector<QuorvaneDocumentState>& tabs = controller_.view().documents();
        const QUuid shown = shownDocument_;
        const auto hidden = std::find_if(tabs.begin(), tabs.end(),
            [&shown](const QuorvaneDocumentState& open) { return open.id() == shown; });
        if (hidden != tabs.end()) {
            KeptEditor kept { previous, std::move(session_), wrapAnywhere_, editor_->textCursor(),
                editor_->verticalScrollBar()->value(), editor_->horizontalScrollBar()->value(),
                previousPartial, 0, 0, std::exchange(eras_, {}) };
            kept.session.letGoOfRoom(hidden->editor());
            keptEditors_.insert_or_assign(shown, std::move(kept));
            previousKept = true;
        }
    }
    // A closed tab's, or a dump's: nothing undoes into them any more.
    dropEras(eras_.before);
    dropEras(eras_.after);
    const QUuid previousShown = shownDocument_;
    bool restored = false;
    const auto kept = tab.hexViewEnabled() ? keptEditors_.end() : keptEditors_.find(tab.id());
    if (kept != keptEditors_.end()) {
        KeptEditor editor = std::move(kept->second);
        keptEditors_.erase(kept);
        restoreEditor(std::move(editor));
        shownDocument_ = tab.id();
        shownHex_ = false;
        restored = true;
    } else {
        showDocument(newDocument());
        startAfresh(tab);
    }
    if (!previousKept && previousOwned) {
        disposal_->dispose(previous);
        giveBackFreedMemorySoon();
    }
    dropClosedTabs();
    letGoOfHiddenDocuments(previousShown);
    return restored;
}

void SourceEditorPane::makeRoomForTypingSoon()
{
    SourceTextMirror::Room room = session_.roomToMake();
    if (room.isEmpty())
        return;
    if (room.size() < roomOnWorkerLength_) {
        session_.makeRoomForTyping();
        return;
    }
    auto promise = std::make_shared<QPromise<SourceTextMirror::Room>>();
    roomWatcher_->setFuture(promise->future());
    promise->start();
    workerPool().start([promise, room = std::move(room)]() mutable {
        try {
            SourceTextMirror::makeCopies(room);
            promise->addResult(std::move(room));
        } catch (const std::exception&) {
            // Out of memory: the first edit copies the texts itself.
        }
        promise->finish();
    });
}

void SourceEditorPane::restoreEditor(KeptEditor kept)
{
    adoptFindMatches(true);
    findField_->clear();
    findBar_->hide();
    editor_->setReadOnly(false);
    session_ = std::move(kept.session);
    eras_ = std::move(kept.eras);
    makeRoomForTypingSoon();
    session_.setRollingBack(false);
    session_.clearColumnBlock();
    session_.setCommandAdded(false);
    wrapAnywhere_ = kept.wrapAnywhere;
    showDocument(kept.document ? kept.document : newDocument());
    applyViewSettings();
    if (!kept.document) {
        loadEditor(mirror_.displayText(), kept.position);
        if (fill_) {
            // Selected once the text is all in.
            const auto [from, to] = std::minmax(kept.anchor, kept.position);
            const qsizetype start = mirror_.textOffset(from);
            fill_->selection = IndexRange { start, mirror_.textOffset(to) - start };
        } else {
            const QScopedValueRollback guard(updatingEditor_, true);
            QTextCursor cursor(editor_->document());
            const int end = editor_->document()->characterCount() - 1;
            cursor.setPosition(std::clamp(kept.anchor, 0, end));
            cursor.setPosition(std::clamp(kept.position, 0, end), QTextCursor::KeepAnchor);
            editor_->setTextCursor(cursor);
        }
    } else if (kept.partial) {
        loadEditor(mirror_.displayText(), kept.cursor.position());
    } else {
        const QScopedValueRollback guard(updatingEditor_, true);
        editor_->setTextCursor(kept.cursor);
    }
    publishSelection();
    const auto keepScroll = [this, vertical = kept.verticalScroll, horizontal = kept.horizontalScroll] {
        QScrollBar& down = *editor_->verticalScrollBar();
        scrollTo(down, std::min(vertical, down.maximum()));
        QScrollBar& across = *editor_->horizontalScrollBar();
        scrollTo(across, std::min(horizontal, across.maximum()));
    };
    keepScroll();
    // The layout may still settle on this turn.
    QTimer::singleShot(0, this, keepScroll);
    editor_->setFocus();
}

void SourceEditorPane::startAfresh(const QuorvaneDocumentState& tab)
{
    const bool switched = !shownDocument_.isNull();
    shownDocument_ = tab.id();
    shownHex_ = tab.hexViewEnabled();
    session_ = SourceEditingSession(historyClock_);
    // Hits set for the other tab's text go with it; the window's own list stays.
    adoptFindMatches(true);
    findField_->clear();
    findBar_->hide();
    editor_->setReadOnly(shownHex_);
    if (shownHex_) {
        // The hex pane shows the bytes and this pane is hidden: it holds no text meanwhile.
        session_.setText({});
        wrapAnywhere_ = false;
        loadEditor(QString(), 0);
    } else if (const std::shared_ptr<SourceTextMirror> prepared
        = controller_.takePreparedMirror(tab.id(), tab.editor())) {
        // A text read in the background comes with its mirror built there.
        session_.adoptText(std::move(*prepared));
        showSessionText(hasLineLongerThan(mirror_.displayText(), wordWrapLineLength));
    } else if (tab.editor().size() >= mirrorOnWorkerLength_) {
        makeMirrorOnWorker(tab);
    } else {
        session_.setText(tab.editor());
        showSessionText(hasLineLongerThan(mirror_.displayText(), wordWrapLineLength));
    }
    if (switched)
        editor_->setFocus();
}

void SourceEditorPane::showSessionText(bool wrapAnywhere)
{
    wrapAnywhere_ = wrapAnywhere;
    applyViewSettings();
    loadEditor(mirror_.displayText(), 0);
}

void SourceEditorPane::makeMirrorOnWorker(const QuorvaneDocumentState& tab)
{
    auto promise = std::make_shared<QPromise<MadeMirror>>();
    // Set first: the empty editor marks no pair of the tab's text.
    makingMirror_ = MakingMirror { tab.id(), tab.editor(), promise->future() };
    session_.setText({});
    wrapAnywhere_ = false;
    loadEditor(QString(), 0);
    editor_->setReadOnly(true);
    mirrorWatcher_->setFuture(makingMirror_->result);
    // Commands wait, and keys are refused, as while a long text goes in.
    controller_.setEditorFilling(true);
    promise->start();
    workerPool().start([promise, text = tab.editor()] {
        try {
            MadeMirror made { std::make_shared<SourceTextMirror>(text) };
            made.wrapAnywhere = hasLineLongerThan(made.mirror->displayText(), wordWrapLineLength);
            promise->addResult(std::move(made));
        } catch (const std::exception&) {
            // Out of memory: the window's thread tries again.
        }
        promise->finish();
    });
}

void SourceEditorPane::finishMakingMirror()
{
    if (!makingMirror_)
        return;
    makingMirror_->result.waitForFinished();
    placeMadeMirror();
}

void SourceEditorPane::dropMakingMirror()
{
    if (!makingMirror_)
        return;
    makingMirror_.reset();
    mirrorWatcher_->setFuture(QFuture<MadeMirror>());
    if (!fill_ && !prepared_)
        controller_.setEditorFilling(false);
}

void SourceEditorPane::placeMadeMirror()
{
    MakingMirror making = std::move(*makingMirror_);
    makingMirror_.reset();
    mirrorWatcher_->setFuture(QFuture<MadeMirror>());
    const QuorvaneDocumentState& tab = controller_.view().activeDocument();
    if (tab.id() != making.tab || shownHex_) {
        if (!fill_ && !prepared_)
            controller_.setEditorFilling(false);
        return;
    }
    const QString& text = tab.editor();
    if (making.result.resultCount() > 0 && isSameBuffer(making.text, text)) {
        MadeMirror made = making.result.takeResult();
        session_.adoptText(std::move(*made.mirror));
        showSessionText(made.wrapAnywhere);
    } else {
        session_.setText(text);
        showSessionText(hasLineLongerThan(mirror_.displayText(), wordWrapLineLength));
    }
    if (!fill_)
        editor_->setReadOnly(shownHex_ || tab.sourceFileLoading());
    if (!fill_ && !prepared_)
        controller_.setEditorFilling(false);
}

void SourceEditorPane::setSessionText(const QuorvaneDocumentState& tab)
{
    // A text read in the background comes with its mirror built there.
    if (const std::shared_ptr<SourceTextMirror> prepared
        = controller_.takePreparedMirror(tab.id(), tab.editor()))
        session_.adoptText(std::move(*prepared));
    else
        session_.setText(tab.editor());
}

} // namespace Quorvane
