#include "Quorvane/Panes/SourceEditorPane.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Bytes/HexDump.h"
#include "Quorvane/Core/Editor/SourceIndentation.h"
#include "Quorvane/Core/Editor/SourceLines.h"
#include "Quorvane/Core/Document/TextDifference.h"
#include "Quorvane/Panes/AccessoryAlert.h"
#include "Quorvane/Panes/SourceTextEdit.h"
#include "Quorvane/Panes/SyntaxHighlightAdapter.h"
#include "Quorvane/Core/Window/CommandBus.h"
#include "Quorvane/Core/Window/QuorvaneMenuAction.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

SourceEditorPane::SourceEditorPane(DocumentWindowController& controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , findBar_(new QWidget(this))
    , findField_(new QLineEdit(findBar_))
    , editor_(new SourceTextEdit(
          this, [this](const QString& text) { insertPlainText(text); },
          [this] { return mirror_.displayText().contains(QChar(0x2028)); }))
    , loadingOverlay_(new QWidget(this))
    , runDialog_([](QDialog& dialog) { return dialog.exec(); })
    , mateTimer_(new QTimer(this))
{
    mateTimer_->setSingleShot(true);
    mateTimer_->setInterval(250);
    connect(mateTimer_, &QTimer::timeout, this, [this] {
        if (syntaxHighlighting_)
            syntaxHighlighting_->mateIndex();
        refreshBands();
    });
    loadingOverlay_->setObjectName(u"loadingOverlay"_s);
    QColor veil = palette().color(QPalette::Window);
    veil.setAlphaF(0.72f);
    QPalette overlayPalette = loadingOverlay_->palette();
    overlayPalette.setColor(QPalette::Window, veil);
    loadingOverlay_->setPalette(overlayPalette);
    loadingOverlay_->setAutoFillBackground(true);
    auto* overlayLayout = new QVBoxLayout(loadingOverlay_);
    overlayLayout->addStretch(1);
    auto* busy = new QProgressBar(loadingOverlay_);
    busy->setRange(0, 0);
    busy->setMaximumWidth(200);
    overlayLayout->addWidget(busy, 0, Qt::AlignHCenter);
    overlayLayout->addWidget(new QLabel(u"Loading file\u2026"_s, loadingOverlay_), 0, Qt::AlignHCenter);
    overlayLayout->addStretch(1);
    loadingOverlay_->hide();
    auto* findLayout = new QHBoxLayout(findBar_);
    findLayout->setContentsMargins(4, 2, 4, 2);
    findField_->setPlaceholderText(u"Find"_s);
    findField_->setClearButtonEnabled(true);
    findField_->installEventFilter(this);
    auto* previous = new QToolButton(findBar_);
    previous->setArrowType(Qt::UpArrow);
    previous->setToolTip(u"Previous"_s);
    auto* next = new QToolButton(findBar_);
    next->setArrowType(Qt::DownArrow);
    next->setToolTip(u"Next"_s);
    auto* done = new QPushButton(u"Done"_s, findBar_);
    findLayout->addWidget(findField_, 1);
    findLayout->addWidget(previous);
    findLayout->addWidget(next);
    findLayout->addWidget(done);
    findBar_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(findBar_);
    layout->addWidget(editor_);
    applyZoom(controller_.view().zoom);
    applyViewSettings();
    editor_->setLineOfParagraph([this](qsizetype paragraph) { return mirror_.lineOfParagraph(paragraph); });
    editor_->setSelectedExactText([this] {
        const IndexRange selected = shownHex_ ? IndexRange{} : currentSelection();
        return shownHex_ ? editor_->textCursor().selectedText().replace(QChar(0x2029), u'\n')
                         : mirror_.text().mid(selected.location, selected.length);
    });
    editor_->setTabChangesFocus(false);

    connect(findField_, &QLineEdit::textEdited, this, [this] { find(false, true); });
    connect(previous, &QToolButton::clicked, this, [this] { find(true, false); });
    connect(next, &QToolButton::clicked, this, [this] { find(false, false); });
    connect(done, &QPushButton::clicked, this, &SourceEditorPane::closeFind);
    connect(editor_, &QPlainTextEdit::selectionChanged, this, &SourceEditorPane::caretMoved);
    connect(editor_, &QPlainTextEdit::cursorPositionChanged, this, &SourceEditorPane::caretMoved);
    editor_->installEventFilter(this);
    editor_->setColumnBlockChanged(
        [this](const std::vector<std::pair<int, int>>& ranges) { showColumnBlock(ranges); });
    editor_->setPlaceKeeper([this]() -> std::function<void()> {
        const ViewportAnchor anchor = viewportAnchor();
        return [this, anchor] {
            restoreViewport(anchor);
            QTimer::singleShot(0, this, [this, anchor] { restoreViewport(anchor); });
        };
    });
    // Hits are painted near the visible part only: scrolling brings others in.
    connect(editor_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshBands(); });
    connect(editor_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!adjustingScroll_)
            clampHorizontalScroll();
    });
    controller_.editing().setClipboardTextReader([]() -> std::optional<QString> {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (!mime || !mime->hasText())
            return std::nullopt;
        return mime->text();
    });
    connect(&controller_, &DocumentWindowController::stateChanged, this, &SourceEditorPane::render);
    // The zoom of any window reaches every editor; without a number the stored zoom decides.
    controller_.bus().observe(QuorvaneMenuAction::zoomChanged, this, [this](const CommandNotification& notification) {
        applyZoom(notification.object.typeId() == QMetaType::Double ? notification.object.toDouble()
                                                                     : controller_.editing().storedEditorZoom());
    });
    installBridge();
    render();
    syntaxHighlighting_ = new SyntaxHighlightAdapter(*editor_, controller_, this);
    syntaxHighlighting_->setShownText([this] { return mirror_; });
}

SourceEditorPane::~SourceEditorPane()
{
    // The layouts of documents the editor showed before still point at it: they go while it lives.
    for (QTextDocument* document : findChildren<QTextDocument*>(Qt::FindDirectChildrenOnly))
        if (document != editor_->document())
            delete document;
}

QString SourceEditorPane::shownText() const
{
    QString raw = editor_->document()->toRawText();
    raw.replace(QChar(0x2029), u'\n');
    return raw;
}

void SourceEditorPane::applyZoom(double zoom)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(font.pointSizeF() * zoom);
    editor_->setFont(font);
}

void SourceEditorPane::applyViewSettings()
{
    const ContentView& view = controller_.view();
    const QPlainTextEdit::LineWrapMode wrap = view.editorWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
    if (editor_->lineWrapMode() != wrap)
        editor_->setLineWrapMode(wrap);
    const QTextOption::WrapMode wordWrap =
        wrapAnywhere_ ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (editor_->wordWrapMode() != wordWrap)
        editor_->setWordWrapMode(wordWrap);
    if (editor_->lineNumbersShown() != view.showLineNumbers)
        editor_->setLineNumbersShown(view.showLineNumbers);
}

namespace {

// Whether some line of `text` is longer than `limit`.
bool hasLineLongerThan(QStringView text, qsizetype limit)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (end - start > limit)
            return true;
        start = end + 1;
    }
    return false;
}

QString dumpShown(std::span<const std::uint8_t> bytes)
{
    const auto shown = bytes.first(
        static_cast<std::size_t>(std::min<qsizetype>(std::ssize(bytes), SourceEditorPane::shownDumpBytes)));
    QString dump = hexDump(shown);
    if (std::ssize(bytes) > SourceEditorPane::shownDumpBytes)
        dump += u"\n… %1 more bytes not shown"_s.arg(std::ssize(bytes) - SourceEditorPane::shownDumpBytes);
    return dump;
}

} // namespace

void SourceEditorPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    loadingOverlay_->setGeometry(editor_->geometry());
}

void SourceEditorPane::render()
{
    const ContentView& view = controller_.view();
    const QuorvaneDocumentState& tab = view.activeDocument();
    const bool sameEditor = tab.id == shownDocument_ && tab.hexViewEnabled == shownHex_;
    const bool wrapChanges = (editor_->lineWrapMode() != QPlainTextEdit::NoWrap) != view.editorWordWrap;
    if (sameEditor && (wrapChanges || editor_->lineNumbersShown() != view.showLineNumbers))
        keepPlace([this] { applyViewSettings(); });
    else
        applyViewSettings();
    adoptFindMatches(false);
    if (view.highlightCurrentLine != highlightCurrentLine_) {
        highlightCurrentLine_ = view.highlightCurrentLine;
        refreshBands();
    }
    loadingOverlay_->setVisible(tab.sourceFileLoading);
    if (tab.sourceFileLoading) {
        loadingOverlay_->setGeometry(editor_->geometry());
        loadingOverlay_->raise();
    }
    if ((tab.id != shownDocument_ || tab.hexViewEnabled != shownHex_) && !switchEditor(tab))
        return;
    // A tab closed while another was shown takes its editor along.
    if (!keptEditors_.empty())
        dropClosedTabs();
    if (shownHex_) {
        if (tab.binary != shownBinary_) {
            shownBinary_ = tab.binary;
            loadEditor(dumpShown(shownBinary_), 0);
        }
        return;
    }
    const QString& text = tab.editor;
    if (text == mirror_.text())
        return;
    const qsizetype caret = mirror_.textOffset(editor_->textCursor().selectionStart());
    mirror_.setText(text);
    // A change the editor already shows (a transform made as an edit) keeps its undo history.
    if (shownText() == mirror_.displayText()) {
        undoRecords_[undoPosition_].breaks = mirror_.breakRuns();
        return;
    }
    // Not an edit: no undo step and no history entry. The caret keeps its offset where it can,
    // and the view its vertical position, within the new length.
    wrapAnywhere_ = hasLineLongerThan(mirror_.displayText(), wordWrapLineLength);
    const int top = editor_->verticalScrollBar()->value();
    loadEditor(mirror_.displayText(), mirror_.displayOffset(std::min(caret, text.size())));
    const auto keepTop = [this, top] {
        QScrollBar& bar = *editor_->verticalScrollBar();
        scrollTo(bar, std::min(top, bar.maximum()));
    };
    keepTop();
    QTimer::singleShot(0, this, keepTop);
}

void SourceEditorPane::adoptFindMatches(bool always)
{
    const ContentView& view = controller_.view();
    if (!always && view.sourceFindMatches == viewFindMatches_ && view.currentSourceFindIndex == viewFindIndex_)
        return;
    viewFindMatches_ = view.sourceFindMatches;
    viewFindIndex_ = view.currentSourceFindIndex;
    std::vector<IndexRange> hits;
    hits.reserve(viewFindMatches_.size());
    for (const SourceFindMatch& match : viewFindMatches_)
        hits.push_back(match.range);
    std::optional<IndexRange> current;
    if (viewFindIndex_ && *viewFindIndex_ >= 0 && *viewFindIndex_ < std::ssize(viewFindMatches_))
        current = viewFindMatches_[static_cast<std::size_t>(*viewFindIndex_)].range;
    setFindHighlights(std::move(hits), current);
}

QTextDocument* SourceEditorPane::newDocument()
{
    auto* document = new QTextDocument(this);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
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
    documentConnections_ = {
        connect(document, &QTextDocument::undoCommandAdded, this, [this] { commandAdded_ = true; }),
        connect(document, &QTextDocument::contentsChange, this, &SourceEditorPane::documentChanged)};
    if (syntaxHighlighting_)
        syntaxHighlighting_->documentReplaced();
}

void SourceEditorPane::dropClosedTabs()
{
    const std::vector<QuorvaneDocumentState>& tabs = controller_.view().documents;
    std::erase_if(keptEditors_, [&tabs](const auto& entry) {
        const bool open = std::any_of(tabs.begin(), tabs.end(),
                                      [&entry](const QuorvaneDocumentState& tab) { return tab.id == entry.first; });
        if (!open)
            entry.second.document->deleteLater();
        return !open;
    });
}

bool SourceEditorPane::switchEditor(const QuorvaneDocumentState& tab)
{
    QTextDocument* previous = editor_->document();
    // The editor's first document belongs to it, and goes when another is shown.
    const bool previousOwned = previous->parent() == this;
    bool previousKept = false;
    // The text tab going out of view keeps its editor while it lives; a dump is made again.
    if (!shownDocument_.isNull() && !shownHex_) {
        const std::vector<QuorvaneDocumentState>& tabs = controller_.view().documents;
        const QUuid shown = shownDocument_;
        if (std::any_of(tabs.begin(), tabs.end(), [&shown](const QuorvaneDocumentState& open) { return open.id == shown; })) {
            keptEditors_.insert_or_assign(
                shown, KeptEditor{previous, std::move(mirror_), std::move(history_), std::move(undoRecords_),
                                  undoPosition_, wrapAnywhere_, editor_->textCursor(),
                                  editor_->verticalScrollBar()->value(), editor_->horizontalScrollBar()->value()});
            previousKept = true;
        }
    }
    bool restored = false;
    const auto kept = tab.hexViewEnabled ? keptEditors_.end() : keptEditors_.find(tab.id);
    if (kept != keptEditors_.end()) {
        KeptEditor editor = std::move(kept->second);
        keptEditors_.erase(kept);
        restoreEditor(std::move(editor));
        shownDocument_ = tab.id;
        shownHex_ = false;
        restored = true;
    } else {
        showDocument(newDocument());
        startAfresh(tab);
    }
    if (!previousKept && previousOwned)
        previous->deleteLater();
    dropClosedTabs();
    return restored;
}

void SourceEditorPane::restoreEditor(KeptEditor kept)
{
    rollingBack_ = false;
    columnBlock_.clear();
    adoptFindMatches(true);
    findField_->clear();
    findBar_->hide();
    editor_->setReadOnly(false);
    shownBinary_.clear();
    mirror_ = std::move(kept.mirror);
    history_ = std::move(kept.history);
    undoRecords_ = std::move(kept.undoRecords);
    undoPosition_ = kept.undoPosition;
    wrapAnywhere_ = kept.wrapAnywhere;
    commandAdded_ = false;
    showDocument(kept.document);
    applyViewSettings();
    {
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
    shownDocument_ = tab.id;
    shownHex_ = tab.hexViewEnabled;
    history_ = SourceEditHistory(historyClock_);
    rollingBack_ = false;
    columnBlock_.clear();
    // Hits set for the other tab's text go with it; the window's own list stays.
    adoptFindMatches(true);
    findField_->clear();
    findBar_->hide();
    editor_->setReadOnly(shownHex_);
    if (shownHex_) {
        shownBinary_ = tab.binary;
        mirror_.setText({});
        wrapAnywhere_ = false;
        loadEditor(dumpShown(shownBinary_), 0);
    } else {
        shownBinary_.clear();
        mirror_.setText(tab.editor);
        wrapAnywhere_ = hasLineLongerThan(mirror_.displayText(), wordWrapLineLength);
        applyViewSettings();
        loadEditor(mirror_.displayText(), 0);
    }
    if (switched)
        editor_->setFocus();
}

void SourceEditorPane::loadEditor(const QString& display, qsizetype caretDisplayOffset)
{
    {
        const QScopedValueRollback guard(updatingEditor_, true);
        // Wrapping anywhere has to be set before the text is laid out.
        applyViewSettings();
        editor_->setPlainText(display);
        QTextCursor cursor = editor_->textCursor();
        cursor.setPosition(static_cast<int>(std::min(caretDisplayOffset, display.size())));
        editor_->setTextCursor(cursor);
    }
    undoRecords_.clear();
    undoPosition_ = editor_->document()->availableUndoSteps();
    undoRecords_[undoPosition_] = {mirror_.breakRuns(), false};
    commandAdded_ = false;
    publishSelection();
}

void SourceEditorPane::rememberUndoState(bool rollback)
{
    const int position = editor_->document()->availableUndoSteps();
    // A new edit drops the redo branch.
    undoRecords_.erase(undoRecords_.upper_bound(position), undoRecords_.end());
    undoRecords_[position] = {mirror_.breakRuns(), rollback};
    undoPosition_ = position;
    commandAdded_ = false;
}

void SourceEditorPane::documentChanged(int position, int removed, int added)
{
    if (updatingEditor_ || shownHex_)
        return;
    if (!keepingBlock_)
        columnBlock_.clear();
    const QString before = mirror_.text();
    const qsizetype textStart = mirror_.textOffset(position);
    const qsizetype textEnd = mirror_.textOffset(position + removed);
    QTextCursor cursor(editor_->document());
    cursor.setPosition(position);
    cursor.setPosition(std::min(position + added, editor_->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    QString inserted = cursor.selectedText();
    inserted.replace(QChar(0x2029), u'\n');
    // A change of formats alone reaches here with equal counts and the same text, and moves no
    // undo step: not an edit. (An undo that only changes the kind of a line break does move one.)
    if (removed == added && !commandAdded_ && editor_->document()->availableUndoSteps() == undoPosition_
        && position + removed <= mirror_.displayText().size()
        && QStringView(mirror_.displayText()).sliced(position, removed) == inserted)
        return;
    if (!wrapAnywhere_ && hasLineLongerThan(inserted, wordWrapLineLength)) {
        wrapAnywhere_ = true;
        applyViewSettings();
    }
    if (!mirror_.applyEdit(position, removed, inserted))
        mirror_.setText(shownText());

    // The editor's undo stack brings back display text only, each break as LF. Its count of
    // steps has already moved when the change is reported; a position the stack returns to
    // restores the breaks the exact text had there.
    const QTextDocument& document = *editor_->document();
    const int undoPosition = document.availableUndoSteps();
    bool recordHistory = true;
    if (commandAdded_ || (undoPosition == undoPosition_ && document.availableRedoSteps() == 0)) {
        rememberUndoState(false);
    } else {
        // Undoing a roll-back, or redoing one, leaves the history as it was.
        const auto step = undoRecords_.find(undoPosition < undoPosition_ ? undoPosition_ : undoPosition);
        recordHistory = step == undoRecords_.end() || !step->second.rollback;
        const auto landed = undoRecords_.find(undoPosition);
        if (landed != undoRecords_.end())
            mirror_.restoreBreaks(landed->second.breaks);
        undoPosition_ = undoPosition;
    }
    if (recordHistory)
        history_.record({before, selection_, {textStart, textEnd - textStart}, inserted}, mirror_.text(),
                        currentSelection());
    controller_.setEditorText(mirror_.text());
    publishSelection();
}

IndexRange SourceEditorPane::currentSelection() const
{
    const QTextCursor cursor = editor_->textCursor();
    const qsizetype start = mirror_.textOffset(cursor.selectionStart());
    const qsizetype end = mirror_.textOffset(cursor.selectionEnd());
    return {start, end - start};
}

void SourceEditorPane::publishSelection()
{
    // Mid-edit the mirror does not match the editor yet; the edit publishes when it is done.
    if (updatingEditor_)
        return;
    // A dump is no text of the tab.
    selection_ = shownHex_ ? IndexRange{} : currentSelection();
    const std::vector<IndexRange> ranges = columnBlock_.empty() ? std::vector{selection_} : columnBlock();
    controller_.editorSelection().publish(selection_, ranges, mirror_.text().size());
    refreshBands();
    clampHorizontalScrollSoon();
}

void SourceEditorPane::select(IndexRange range)
{
    const IndexRange clamped = EditorSelection::clamped(range, mirror_.text().size());
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(static_cast<int>(mirror_.displayOffset(clamped.location)));
    cursor.setPosition(static_cast<int>(mirror_.displayOffset(clamped.location + clamped.length)),
                       QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
    publishSelection();
}

void SourceEditorPane::selectRange(IndexRange range, bool focus)
{
    select(range);
    editor_->ensureCursorVisible();
    if (focus)
        editor_->setFocus();
    // Layout may still change on this turn; scroll once more when it has settled.
    QTimer::singleShot(0, editor_, [editor = QPointer<QPlainTextEdit>(editor_)] {
        if (editor)
            editor->ensureCursorVisible();
    });
}

void SourceEditorPane::editText(IndexRange range, const QString& text)
{
    if (shownHex_)
        return;
    const IndexRange clamped = EditorSelection::clamped(range, mirror_.text().size());
    const QString before = mirror_.text();
    const IndexRange beforeSelection = currentSelection();
    QString changed = before;
    changed.replace(clamped.location, clamped.length, text);
    if (!replaceText(changed))
        return;
    if (!rollingBack_)
        history_.record({before, beforeSelection, clamped, text}, mirror_.text(),
                        {clamped.location + text.size(), 0});
}

bool SourceEditorPane::replaceText(const QString& changed)
{
    if (shownHex_ || changed == mirror_.text())
        return false;
    const QString& before = mirror_.text();

    // Edit only the part of the shown text that differs: a CR at either end of the result may
    // pair with a neighbouring LF into one line break.
    SourceTextMirror next(changed);
    const QString& shownBefore = mirror_.displayText();
    const QString& shownAfter = next.displayText();
    auto [prefix, suffix] = CommonEnds::of(shownBefore, shownAfter);
    if (prefix == shownBefore.size() && prefix == shownAfter.size()) {
        // Only line breaks changed kind: rewrite one shown unit so that the editor's undo has a step.
        const qsizetype common = CommonEnds::of(before, changed).prefix;
        prefix = std::min(mirror_.displayOffset(common), shownBefore.size() - 1);
        suffix = shownBefore.size() - prefix - 1;
    }
    {
        const QScopedValueRollback guard(updatingEditor_, true);
        // The edit's cursor starts at the user's selection: undoing the edit puts the caret back there.
        QTextCursor cursor = editor_->textCursor();
        cursor.beginEditBlock();
        cursor.setPosition(static_cast<int>(prefix));
        cursor.setPosition(static_cast<int>(shownBefore.size() - suffix), QTextCursor::KeepAnchor);
        cursor.insertText(shownAfter.mid(prefix, shownAfter.size() - prefix - suffix));
        cursor.endEditBlock();
    }
    mirror_ = std::move(next);
    rememberUndoState(rollingBack_);
    controller_.setEditorText(mirror_.text());
    return true;
}

void SourceEditorPane::insertPlainText(const QString& text)
{
    if (text.isEmpty())
        return;
    const IndexRange selected = currentSelection();
    editText(selected, text);
    select({selected.location + text.size(), 0});
    editor_->ensureCursorVisible();
}

void SourceEditorPane::adjustIndent(bool outdent)
{
    const SourceIndentation::Edit edit = SourceIndentation::adjust(mirror_.text(), currentSelection(), outdent);
    editText(edit.block, edit.replacement);
    select(edit.selection);
    editor_->ensureCursorVisible();
}

void SourceEditorPane::rollback(qsizetype index)
{
    if (index < 0 || index >= std::ssize(history_))
        return;
    const SourceEditHistory::EditHistoryEntry entry = history_.entry(static_cast<std::size_t>(index));
    if (entry.beforeText == mirror_.text() && entry.beforeSelection == currentSelection())
        return;
    const QString text = entry.beforeText;
    const IndexRange selection = entry.beforeSelection;
    {
        const QScopedValueRollback guard(rollingBack_, true);
        editText({0, mirror_.text().size()}, text);
    }
    select(selection);
    editor_->ensureCursorVisible();
}

std::unique_ptr<QDialog> SourceEditorPane::makeUndoHistoryDialog(const SourceEditHistory& history, QWidget* parent)
{
    if (history.empty())
        return makeAccessoryAlert(parent, u"Undo History"_s,
                                  u"No Quorvane edit history is available yet for this editor."_s, nullptr, u"OK"_s);
    auto* entries = new QComboBox;
    entries->setObjectName(u"undoHistoryEntries"_s);
    entries->setFixedSize(420, 28);
    for (auto index = std::ssize(history) - 1; index >= 0; --index)
        entries->addItem(history.itemTitle(static_cast<std::size_t>(index)),
                         QVariant::fromValue(static_cast<qlonglong>(index)));
    return makeAccessoryAlert(
        parent, u"Undo History"_s,
        u"Choose an edit to roll back to. Quorvane will restore the document to the state before that edit."_s,
        entries, u"Roll Back"_s, u"Cancel"_s);
}

void SourceEditorPane::showUndoHistory()
{
    const std::unique_ptr<QDialog> dialog = makeUndoHistoryDialog(history_, this);
    const QPointer<SourceEditorPane> alive(this);
    const int result = runDialog_(*dialog);
    if (!alive || result != QDialog::Accepted)
        return;
    const auto* entries = dialog->findChild<QComboBox*>(u"undoHistoryEntries"_s);
    if (!entries)
        return;
    bool valid = false;
    const qlonglong index = entries->currentData().toLongLong(&valid);
    if (valid)
        rollback(static_cast<qsizetype>(index));
}

bool SourceEditorPane::find(bool backward, bool incremental)
{
    const QString needle = findField_->text();
    if (needle.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    if (backward)
        flags |= QTextDocument::FindBackward;
    QTextCursor from = editor_->textCursor();
    // While typing, the hit that starts at the selection keeps growing.
    if (incremental)
        from.setPosition(from.selectionStart());
    QTextCursor hit = editor_->document()->find(needle, from, flags);
    if (hit.isNull()) {
        QTextCursor wrapped(editor_->document());
        wrapped.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        hit = editor_->document()->find(needle, wrapped, flags);
    }
    if (hit.isNull())
        return false;
    editor_->setTextCursor(hit);
    editor_->ensureCursorVisible();
    return true;
}

void SourceEditorPane::openFind()
{
    findBar_->show();
    findField_->setFocus();
    findField_->selectAll();
}

void SourceEditorPane::closeFind()
{
    if (findBar_->isHidden())
        return;
    findBar_->hide();
    editor_->setFocus();
}

void SourceEditorPane::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshBands();
}

bool SourceEditorPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && event->type() == QEvent::KeyPress)
        return handleEditorKey(*static_cast<QKeyEvent*>(event)) || QWidget::eventFilter(watched, event);
    if (watched == findField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            closeFind();
            return true;
        }
        // Return searches on and stays in the find bar: it must not reach the window's default button.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            find(key->modifiers().testFlag(Qt::ShiftModifier), false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SourceEditorPane::installBridge()
{
    EditorSelection& bridge = controller_.editorSelection();
    const QPointer<SourceEditorPane> pane(this);
    bridge.replaceSelection = [pane](const QString& text) {
        if (!pane)
            return;
        const IndexRange selected = pane->currentSelection();
        const IndexRange target = selected.length < 1 ? IndexRange{0, pane->mirror_.text().size()} : selected;
        pane->editText(target, text);
        pane->select({target.location, text.size()});
    };
    bridge.insertAtSelection = [pane](const QString& text, std::optional<qsizetype> caretOffset) {
        if (!pane)
            return;
        const IndexRange selected = pane->currentSelection();
        pane->editText(selected, text);
        const qsizetype offset = std::clamp<qsizetype>(caretOffset.value_or(text.size()), 0, text.size());
        pane->select({selected.location + offset, 0});
    };
    bridge.pasteFromClipboard = [pane] { return pane && pane->pasteRectangularSelection(); };
    bridge.focusEditor = [pane] {
        if (pane)
            pane->editor_->setFocus();
    };
    bridge.requestUndo = [pane] {
        if (pane && pane->editor_->document()->isUndoAvailable())
            pane->editor_->undo();
    };
    bridge.isFocused = [pane] {
        if (!pane)
            return false;
        const QWidget* focus = QApplication::focusWidget();
        return focus && (focus == pane->editor_ || pane->editor_->isAncestorOf(focus));
    };
    bridge.openFindBar = [pane] {
        if (pane)
            pane->openFind();
    };
    bridge.findNext = [pane] {
        if (!pane)
            return;
        pane->find(false, false);
        pane->editor_->setFocus();
    };
    bridge.isFindBarVisible = [pane] { return pane && !pane->findBar_->isHidden(); };
    bridge.dismissFindBar = [pane] {
        if (pane)
            pane->closeFind();
    };
    bridge.setSelectionRange = [pane](IndexRange range) {
        if (pane)
            pane->selectRange(range);
    };
    bridge.showSelectionRange = [pane](IndexRange range) {
        if (pane)
            pane->selectRange(range, false);
    };
    bridge.replaceCharacters = [pane](IndexRange range, const QString& text, std::optional<IndexRange> selection) {
        if (!pane)
            return;
        const IndexRange clamped = EditorSelection::clamped(range, pane->mirror_.text().size());
        pane->editText(clamped, text);
        pane->select(selection.value_or(IndexRange{clamped.location + text.size(), 0}));
    };
    bridge.goToLine = [pane](qsizetype line) {
        if (pane)
            pane->selectRange({SourceLines::lineStart(pane->mirror_.text(), line), 0});
    };
    bridge.showUndoHistory = [pane] {
        if (pane)
            pane->showUndoHistory();
    };
    bridge.indentSelection = [pane] {
        if (pane)
            pane->adjustIndent(false);
    };
    bridge.outdentSelection = [pane] {
        if (pane)
            pane->adjustIndent(true);
    };
}

} // namespace Quorvane
