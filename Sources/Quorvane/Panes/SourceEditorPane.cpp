#include "Quorvane/Panes/SourceEditorPane.h"


#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Bytes/HexDump.h"
#include "Quorvane/Core/Editor/SourceIndentation.h"
#include "Quorvane/Core/Editor/SourceLines.h"
#include "Quorvane/Core/Document/TextDifference.h"
#include "Quorvane/Panes/AccessoryAlert.h"
#include "Quorvane/Panes/LongLineLayout.h"
#include "Quorvane/Panes/SourceTextEdit.h"
#include "Quorvane/Panes/SyntaxHighlightAdapter.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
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

#include <malloc.h>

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
          [this] { return mirror_.displayContains(QChar(0x2028)); }))
    , loadingOverlay_(new QWidget(this))
    , runDialog_([](QDialog& dialog) { return dialog.exec(); })
    , freedMemoryTimer_(new QTimer(this))
    , mateTimer_(new QTimer(this))
    , fillTimer_(new QTimer(this))
{
    // Each piece on a turn of its own: paints, keys and the mouse get their turns between.
    fillTimer_->setInterval(0);
    connect(fillTimer_, &QTimer::timeout, this, &SourceEditorPane::fillNextPiece);
    // Late enough for the deleted documents to be gone, and once for a row of closes.
    freedMemoryTimer_->setSingleShot(true);
    freedMemoryTimer_->setInterval(500);
    connect(freedMemoryTimer_, &QTimer::timeout, this, [] { malloc_trim(0); });
    mateTimer_->setSingleShot(true);
    mateTimer_->setInterval(250);
    // A long text's pairs are found on a worker: the keys typed meanwhile do not wait for them.
    connect(mateTimer_, &QTimer::timeout, this, [this] {
        if (syntaxHighlighting_)
            syntaxHighlighting_->buildMateIndexInBackground();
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
    controller_.editorSelection().attach(*this);
    render();
    syntaxHighlighting_ = new SyntaxHighlightAdapter(*editor_, controller_, this);
    // Shows the mate, or waits for the next pause when the text changed during the build.
    connect(syntaxHighlighting_, &SyntaxHighlightAdapter::mateBuildEnded, this, [this] { refreshBands(); });
    syntaxHighlighting_->setShownText([this] { return mirror_; });
    if (fill_)
        syntaxHighlighting_->setDocumentFilling(true);
}

SourceEditorPane::~SourceEditorPane()
{
    if (fill_)
        controller_.setEditorFilling(false);
    controller_.editorSelection().detach(*this);
    // The layouts of documents the editor showed before still point at it: they go while it lives.
    for (QTextDocument* document : findChildren<QTextDocument*>(Qt::FindDirectChildrenOnly)) {
        // The shown one outlives the mirror its layout asks.
        if (auto* layout = qobject_cast<LongLineLayout*>(document->documentLayout()))
            layout->setContinuesLine({});
        if (document != editor_->document())
            delete document;
    }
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
    if (view.documents.size() < renderedTabCount_)
        giveBackFreedMemorySoon();
    renderedTabCount_ = view.documents.size();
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
    setSessionText(tab);
    // A change the editor already shows (a transform made as an edit) keeps its undo history.
    if (shownText() == mirror_.displayText()) {
        session_.adoptBreaksAtCurrentUndoPosition();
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
    auto* layout = new LongLineLayout(document);
    layout->setContinuesLine([this](int paragraph) { return mirror_.continuesLine(paragraph); });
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
    documentConnections_ = {
        connect(document, &QTextDocument::undoCommandAdded, this, [this] { session_.setCommandAdded(true); }),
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
        if (!open && entry.second.document)
            entry.second.document->deleteLater();
        return !open;
    });
}

void SourceEditorPane::letGoOfHiddenDocuments(const QUuid& justHidden)
{
    for (auto& [id, kept] : keptEditors_) {
        if (id == justHidden || !kept.document || kept.document->availableUndoSteps() > 0
            || kept.document->availableRedoSteps() > 0)
            continue;
        kept.anchor = kept.cursor.anchor();
        kept.position = kept.cursor.position();
        kept.cursor = QTextCursor();
        kept.document->deleteLater();
        kept.document = nullptr;
        giveBackFreedMemorySoon();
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
    // The text tab going out of view keeps its editor while it lives; a dump is made again.
    if (!shownDocument_.isNull() && !shownHex_) {
        const std::vector<QuorvaneDocumentState>& tabs = controller_.view().documents;
        const QUuid shown = shownDocument_;
        const auto hidden = std::find_if(tabs.begin(), tabs.end(),
                                         [&shown](const QuorvaneDocumentState& open) { return open.id == shown; });
        if (hidden != tabs.end()) {
            KeptEditor kept{previous, std::move(session_), wrapAnywhere_, editor_->textCursor(),
                            editor_->verticalScrollBar()->value(), editor_->horizontalScrollBar()->value(),
                            previousPartial, 0, 0};
            kept.session.letGoOfRoom(hidden->editor);
            keptEditors_.insert_or_assign(shown, std::move(kept));
            previousKept = true;
        }
    }
    const QUuid previousShown = shownDocument_;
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
    if (!previousKept && previousOwned) {
        previous->deleteLater();
        giveBackFreedMemorySoon();
    }
    dropClosedTabs();
    letGoOfHiddenDocuments(previousShown);
    return restored;
}

void SourceEditorPane::restoreEditor(KeptEditor kept)
{
    adoptFindMatches(true);
    findField_->clear();
    findBar_->hide();
    editor_->setReadOnly(false);
    shownBinary_.clear();
    session_ = std::move(kept.session);
    session_.makeRoomForTyping();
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
            fill_->selection = IndexRange{start, mirror_.textOffset(to) - start};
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
    shownDocument_ = tab.id;
    shownHex_ = tab.hexViewEnabled;
    session_ = SourceEditingSession(historyClock_);
    // Hits set for the other tab's text go with it; the window's own list stays.
    adoptFindMatches(true);
    findField_->clear();
    findBar_->hide();
    editor_->setReadOnly(shownHex_);
    if (shownHex_) {
        shownBinary_ = tab.binary;
        session_.setText({});
        wrapAnywhere_ = false;
        loadEditor(dumpShown(shownBinary_), 0);
    } else {
        shownBinary_.clear();
        setSessionText(tab);
        wrapAnywhere_ = hasLineLongerThan(mirror_.displayText(), wordWrapLineLength);
        applyViewSettings();
        loadEditor(mirror_.displayText(), 0);
    }
    if (switched)
        editor_->setFocus();
}

void SourceEditorPane::setSessionText(const QuorvaneDocumentState& tab)
{
    // A text read in the background comes with its mirror built there.
    if (const std::shared_ptr<SourceTextMirror> prepared = controller_.takePreparedMirror(tab.id, tab.editor))
        session_.adoptText(std::move(*prepared));
    else
        session_.setText(tab.editor);
}

void SourceEditorPane::growDocumentBuffer()
{
    // The document keeps its text in one buffer that each insertion appends to, and that is made
    // to the text's size: the first keystroke would copy it whole to grow it. One unit added and
    // taken away again grows it now, with the load. No undo step, no change of the text.
    QTextDocument& document = *editor_->document();
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertText(u" "_s);
    end.deletePreviousChar();
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
}

qsizetype SourceEditorPane::firstFillCut(const QString& display) const
{
    if (shownHex_ || display.size() <= 2 * fillFirstPart_)
        return display.size();
    // At a line break that ends a line of the text, not a part of a long one: a row is never
    // laid out in two goes.
    qsizetype cut = display.indexOf(u'\n', fillFirstPart_);
    qsizetype paragraph = cut < 0 ? 0 : QStringView(display).first(cut).count(u'\n') + 1;
    while (cut >= 0 && mirror_.continuesLine(paragraph)) {
        cut = display.indexOf(u'\n', cut + 1);
        ++paragraph;
    }
    return cut < 0 || cut > display.size() - fillFirstPart_ ? display.size() : cut;
}

void SourceEditorPane::loadEditor(const QString& display, qsizetype caretDisplayOffset)
{
    stopFill();
    // A long text shows its first screenful at once; the rest goes in on later turns.
    const qsizetype firstPart = firstFillCut(display);
    const bool filling = firstPart < display.size();
    {
        const QScopedValueRollback guard(updatingEditor_, true);
        // Wrapping anywhere has to be set before the text is laid out.
        applyViewSettings();
        // A long text brings the vertical scroller, and the narrower view would lay every line
        // out again before the first paint: make room for the scroller first.
        const bool roomForScroller = display.size() >= longTextForScroller
                                     && editor_->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
        if (roomForScroller)
            editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        editor_->setPlainText(filling ? display.first(firstPart) : display);
        if (roomForScroller)
            editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Filling grows the buffer as it goes; its end grows it for typing.
        if (display.size() >= longTextForScroller && !filling)
            growDocumentBuffer();
        QTextCursor cursor = editor_->textCursor();
        cursor.setPosition(static_cast<int>(std::min(caretDisplayOffset, firstPart)));
        editor_->setTextCursor(cursor);
    }
    session_.restartUndo(editor_->document()->availableUndoSteps());
    if (filling) {
        // The pieces are no edits: without undo they leave no step. Keys move and select, but
        // change nothing until the text is all in.
        editor_->document()->setUndoRedoEnabled(false);
        editor_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        fill_.emplace();
        fill_->display = display;
        fill_->next = firstPart;
        fill_->piece = fillFixedPiece_ > 0 ? fillFixedPiece_ : 64 * 1024;
        if (syntaxHighlighting_)
            syntaxHighlighting_->setDocumentFilling(true);
        if (caretDisplayOffset > firstPart)
            fill_->selection = IndexRange{mirror_.textOffset(caretDisplayOffset), 0};
        controller_.setEditorFilling(true);
        fillTimer_->start();
    }
    publishSelection();
}

qsizetype SourceEditorPane::shownDisplayEnd() const
{
    return editor_->document()->characterCount() - 1;
}

void SourceEditorPane::fillNextPiece()
{
    if (!fill_)
        return;
    Fill& fill = *fill_;
    const QString& display = fill.display;
    QElapsedTimer took;
    took.start();
    // The document holds display[0, next), and display[next] is a line break.
    qsizetype end = std::min(display.size(), fill.next + fill.piece);
    if (end < display.size()) {
        end = display.indexOf(u'\n', end);
        if (end < 0)
            end = display.size();
    }
    QTextDocument& document = *editor_->document();
    // The paragraph the line after this piece would start: a later part of a long line goes in
    // with the part before it.
    qsizetype paragraph = document.blockCount() + QStringView(display).sliced(fill.next, end - fill.next).count(u'\n');
    while (end < display.size() && mirror_.continuesLine(paragraph)) {
        end = display.indexOf(u'\n', end + 1);
        if (end < 0)
            end = display.size();
        ++paragraph;
    }
    {
        const QScopedValueRollback guard(updatingEditor_, true);
        // A caret at the end stays where it is rather than riding along with the new text.
        const QTextCursor caret = editor_->textCursor();
        const int anchor = caret.anchor();
        const int position = caret.position();
        QTextCursor atEnd(&document);
        atEnd.movePosition(QTextCursor::End);
        atEnd.insertText(display.sliced(fill.next, end - fill.next));
        if (editor_->textCursor().anchor() != anchor || editor_->textCursor().position() != position) {
            QTextCursor kept(&document);
            kept.setPosition(anchor);
            kept.setPosition(position, QTextCursor::KeepAnchor);
            editor_->setTextCursor(kept);
        }
    }
    fill.next = end;
    if (fill.next >= display.size()) {
        endFill();
        return;
    }
    // Pieces of about a frame's time: the window keeps answering while the text goes in.
    if (fillFixedPiece_ <= 0) {
        const qint64 elapsed = std::max<qint64>(1, took.elapsed());
        fill.piece = std::clamp<qsizetype>(fill.piece * 10 / elapsed, 16 * 1024, 1024 * 1024);
    }
}

void SourceEditorPane::stopFill()
{
    if (!fill_)
        return;
    fill_.reset();
    fillTimer_->stop();
    editor_->document()->setUndoRedoEnabled(true);
    editor_->setReadOnly(shownHex_);
    if (syntaxHighlighting_)
        syntaxHighlighting_->setDocumentFilling(false);
    controller_.setEditorFilling(false);
}

void SourceEditorPane::finishFill()
{
    while (fill_)
        fillNextPiece();
}

void SourceEditorPane::endFill()
{
    const Fill fill = std::move(*fill_);
    fill_.reset();
    fillTimer_->stop();
    {
        const QScopedValueRollback guard(updatingEditor_, true);
        editor_->document()->setUndoRedoEnabled(true);
        if (fill.display.size() >= longTextForScroller)
            growDocumentBuffer();
    }
    session_.restartUndo(editor_->document()->availableUndoSteps());
    editor_->setReadOnly(false);
    if (syntaxHighlighting_)
        syntaxHighlighting_->setDocumentFilling(false);
    controller_.setEditorFilling(false);
    // What was asked for past the first pieces is done now.
    if (fill.selection)
        selectRange(*fill.selection, fill.focusSelection);
    else
        publishSelection();
    if (fill.findPending)
        find(fill.findBackward, false);
}

void SourceEditorPane::documentChanged(int position, int removed, int added)
{
    if (updatingEditor_ || shownHex_)
        return;
    if (!keepingBlock_)
        session_.clearColumnBlock();
    QTextCursor cursor(editor_->document());
    cursor.setPosition(position);
    cursor.setPosition(std::min(position + added, editor_->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    QString inserted = cursor.selectedText();
    inserted.replace(QChar(0x2029), u'\n');
    const QTextDocument& document = *editor_->document();
    if (session_.isFormatChangeOnly(position, removed, inserted, document.availableUndoSteps()))
        return;
    if (!wrapAnywhere_ && hasLineLongerThan(inserted, wordWrapLineLength)) {
        wrapAnywhere_ = true;
        applyViewSettings();
    }
    // The edit changes the exact text in place: whoever shares it lets go first, or it is copied.
    controller_.releaseEditorText();
    if (syntaxHighlighting_)
        syntaxHighlighting_->releaseText();
    session_.shownTextChanged(
        position, removed, inserted, document.availableUndoSteps(), document.availableRedoSteps(), selection_,
        [this] { return shownText(); }, [this] { return currentSelection(); });
    if (const SourceTextMirror::TextChange* change = session_.lastInPlaceChange())
        controller_.editorTextEdited(mirror_.text(), change->start, change->removed, change->inserted);
    else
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
    const std::vector<IndexRange> ranges = session_.shownColumnBlock().empty() ? std::vector{selection_} : columnBlock();
    controller_.editorSelection().publish(selection_, ranges, mirror_.text().size());
    refreshBands();
    clampHorizontalScrollSoon();
}

void SourceEditorPane::select(IndexRange range)
{
    const IndexRange clamped = EditorSelection::clamped(range, mirror_.text().size());
    // While the text goes in, a range past what the document holds is clamped to it now and
    // selected whole once the last piece is in.
    const qsizetype shownEnd = shownDisplayEnd();
    const qsizetype end = mirror_.displayOffset(clamped.location + clamped.length);
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(static_cast<int>(std::min(mirror_.displayOffset(clamped.location), shownEnd)));
    cursor.setPosition(static_cast<int>(std::min(end, shownEnd)), QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
    if (fill_ && end > shownEnd)
        fill_->selection = clamped;
    publishSelection();
}

void SourceEditorPane::selectRange(IndexRange range, bool focus)
{
    select(range);
    if (fill_ && fill_->selection)
        fill_->focusSelection = focus;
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
    session_.recordReplacement(before, beforeSelection, clamped, text);
}

bool SourceEditorPane::replaceText(const QString& changed)
{
    if (shownHex_)
        return false;
    // An edit the window asks for waits for the rest of the text, then applies as usual.
    finishFill();
    std::optional<SourceEditingSession::PlannedEdit> edit = session_.planReplacement(changed);
    if (!edit)
        return false;
    {
        const QScopedValueRollback guard(updatingEditor_, true);
        // The edit's cursor starts at the user's selection: undoing the edit puts the caret back there.
        QTextCursor cursor = editor_->textCursor();
        cursor.beginEditBlock();
        cursor.setPosition(static_cast<int>(edit->position));
        cursor.setPosition(static_cast<int>(edit->position + edit->removed), QTextCursor::KeepAnchor);
        cursor.insertText(edit->inserted);
        cursor.endEditBlock();
    }
    session_.commit(std::move(*edit), editor_->document()->availableUndoSteps());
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
    const std::optional<SourceEditHistory::EditHistoryEntry> entry = session_.rollbackTarget(index, currentSelection());
    if (!entry)
        return;
    session_.setRollingBack(true);
    editText({0, mirror_.text().size()}, entry->beforeText);
    session_.setRollingBack(false);
    select(entry->beforeSelection);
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
    const std::unique_ptr<QDialog> dialog = makeUndoHistoryDialog(session_.history(), this);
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
    // The next hit may be in the part still to come: the search goes on once it is in.
    if (hit.isNull() && fill_) {
        fill_->findPending = true;
        fill_->findBackward = backward;
        return false;
    }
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
    // The style reads the clear button's image from a file, which loads every image plugin: the
    // button waits for the first Find.
    findField_->setClearButtonEnabled(true);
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

void SourceEditorPane::replaceSelection(const QString& text)
{
    const IndexRange selected = currentSelection();
    const IndexRange target = selected.length < 1 ? IndexRange{0, mirror_.text().size()} : selected;
    editText(target, text);
    select({target.location, text.size()});
}

void SourceEditorPane::insertAtSelection(const QString& text, std::optional<qsizetype> caretOffset)
{
    const IndexRange selected = currentSelection();
    editText(selected, text);
    const qsizetype offset = std::clamp<qsizetype>(caretOffset.value_or(text.size()), 0, text.size());
    select({selected.location + offset, 0});
}

bool SourceEditorPane::pasteFromClipboard()
{
    return pasteRectangularSelection();
}

void SourceEditorPane::focusEditor()
{
    editor_->setFocus();
}

void SourceEditorPane::requestUndo()
{
    if (editor_->document()->isUndoAvailable())
        editor_->undo();
}

bool SourceEditorPane::isFocused() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == editor_ || editor_->isAncestorOf(focus));
}

void SourceEditorPane::openFindBar()
{
    openFind();
}

void SourceEditorPane::findNext()
{
    find(false, false);
    editor_->setFocus();
}

bool SourceEditorPane::isFindBarVisible() const
{
    return !findBar_->isHidden();
}

void SourceEditorPane::dismissFindBar()
{
    closeFind();
}

void SourceEditorPane::setSelectionRange(IndexRange range)
{
    selectRange(range);
}

void SourceEditorPane::showSelectionRange(IndexRange range)
{
    selectRange(range, false);
}

void SourceEditorPane::replaceCharacters(IndexRange range, const QString& text, std::optional<IndexRange> selection)
{
    const IndexRange clamped = EditorSelection::clamped(range, mirror_.text().size());
    editText(clamped, text);
    select(selection.value_or(IndexRange{clamped.location + text.size(), 0}));
}

void SourceEditorPane::goToLine(qsizetype line)
{
    selectRange({SourceLines::lineStart(mirror_.text(), line), 0});
}

void SourceEditorPane::indentSelection()
{
    adjustIndent(false);
}

void SourceEditorPane::outdentSelection()
{
    adjustIndent(true);
}

std::optional<SourceMateMatch> SourceEditorPane::bracketMate(qsizetype caret)
{
    return syntaxHighlighting_->mateIndex().mate(caret);
}

} // namespace Quorvane
