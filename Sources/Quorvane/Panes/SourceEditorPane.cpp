#include "Quorvane/Panes/SourceEditorPane.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/LoadingOverlay.h"
#include "Quorvane/Panes/LongLineLayout.h"
#include "Quorvane/Panes/PageMemoryReturn.h"
#include "Quorvane/Panes/SourceTextEdit.h"
#include "Quorvane/Panes/SyntaxHighlightAdapter.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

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
    , loadingOverlay_(new LoadingOverlay(u"Loading file\u2026"_s, this))
    , runDialog_([](QDialog& dialog) { return dialog.exec(); })
    , freedMemoryTimer_(new QTimer(this))
    , mateTimer_(new QTimer(this))
    , roomWatcher_(new QFutureWatcher<SourceTextMirror::Room>(this))
    , fillTimer_(new QTimer(this))
    , preparedWatcher_(new QFutureWatcher<PreparedResult>(this))
    , mirrorWatcher_(new QFutureWatcher<MadeMirror>(this))
    , disposal_(std::make_unique<DocumentDisposal>())
{
    disposal_->setWaitWhile([this] { return fill_.has_value(); });
    disposal_->setDeleted([this] { giveBackFreedMemorySoon(); });
    connect(mirrorWatcher_, &QFutureWatcher<MadeMirror>::finished, this, [this] {
        if (makingMirror_)
            placeMadeMirror();
    });
    connect(preparedWatcher_, &QFutureWatcher<PreparedResult>::finished, this, [this] {
        if (prepared_)
            placePreparedEdit();
    });
    connect(roomWatcher_, &QFutureWatcher<SourceTextMirror::Room>::finished, this, [this] {
        if (QFuture<SourceTextMirror::Room> made = roomWatcher_->future(); made.resultCount() > 0)
            session_.adoptRoom(made.takeResult());
    });
    // Each piece on a turn of its own: paints, keys and the mouse get their turns between.
    fillTimer_->setInterval(0);
    connect(fillTimer_, &QTimer::timeout, this, &SourceEditorPane::fillNextPiece);
    // Late enough for the deleted documents to be gone, and once for a row of closes.
    freedMemoryTimer_->setSingleShot(true);
    freedMemoryTimer_->setInterval(500);
    connect(freedMemoryTimer_, &QTimer::timeout, this, [this] {
        // The trim holds this thread's heap while it hands pages back (tens of milliseconds on a
        // heap that held long texts): a text going in, a block at a time, would wait for it.
        if (fill_) {
            freedMemoryTimer_->start();
            return;
        }
        giveBackFreedMemory();
    });
    mateTimer_->setSingleShot(true);
    mateTimer_->setInterval(250);
    // A long text's pairs are found on a worker: the keys typed meanwhile do not wait for them.
    connect(mateTimer_, &QTimer::timeout, this, [this] {
        if (syntaxHighlighting_)
            syntaxHighlighting_->buildMateIndexInBackground();
    });
    loadingOverlay_->setObjectName(u"loadingOverlay"_s);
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
        const IndexRange selected = shownHex_ ? IndexRange {} : currentSelection();
        return shownHex_ ? editor_->textCursor().selectedText().replace(QChar(0x2029), u'\n')
                         : mirror_.text().mid(selected.location, selected.length);
    });
    editor_->setTabChangesFocus(false);
    editor_->setUndoStep([this](bool back) { undoStep(back); });

    connect(findField_, &QLineEdit::textEdited, this, [this] { find(false, true); });
    connect(previous, &QToolButton::clicked, this, [this] { find(true, false); });
    connect(next, &QToolButton::clicked, this, [this] { find(false, false); });
    connect(done, &QPushButton::clicked, this, &SourceEditorPane::closeFind);
    connect(editor_, &QPlainTextEdit::selectionChanged, this, &SourceEditorPane::caretMoved);
    connect(editor_, &QPlainTextEdit::cursorPositionChanged, this, &SourceEditorPane::caretMoved);
    // The user's own scrolling keeps the view where they take it while the text goes in.
    for (QScrollBar* bar : { editor_->horizontalScrollBar(), editor_->verticalScrollBar() }) {
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] {
            if (fill_)
                fill_->viewTaken = true;
        });
    }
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
    controller_.bus().observe(
        QuorvaneMenuAction::zoomChanged, this, [this](const CommandNotification& notification) {
            applyZoom(notification.object.typeId() == QMetaType::Double
                    ? notification.object.toDouble()
                    : controller_.editing().storedEditorZoom());
        });
    controller_.editorSelection().attach(*this);
    render();
    syntaxHighlighting_ = new SyntaxHighlightAdapter(*editor_, controller_, this);
    // Shows the mate, or waits for the next pause when the text changed during the build.
    connect(syntaxHighlighting_, &SyntaxHighlightAdapter::mateBuildEnded, this, [this] { refreshBands(); });
    syntaxHighlighting_->setShownText([this] { return mirror_.paragraphs(); });
    if (fill_)
        syntaxHighlighting_->setDocumentFilling(true);
}

SourceEditorPane::~SourceEditorPane()
{
    // The focus leaves the editor while the pane is whole, and the scroll bars tell it nothing
    // more: as the window closes, the focus going would have the editor lay out the caret's
    // paragraph and move its scroll range, telling a pane already gone.
    editor_->clearFocus();
    editor_->verticalScrollBar()->blockSignals(true);
    editor_->horizontalScrollBar()->blockSignals(true);
    // Before the editor goes: the layouts of the documents it showed point at it.
    disposal_.reset();
    if (fill_ || prepared_ || makingMirror_)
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
    const QPlainTextEdit::LineWrapMode wrap
        = view.editorWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
    if (editor_->lineWrapMode() != wrap) {
        // A row of parts is laid out whole: the parts still to come go in first.
        if (wrap == QPlainTextEdit::NoWrap && mirror_.hasParts())
            finishFill();
        editor_->setLineWrapMode(wrap);
    }
    const QTextOption::WrapMode wordWrap
        = wrapAnywhere_ ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (editor_->wordWrapMode() != wordWrap)
        editor_->setWordWrapMode(wordWrap);
    if (editor_->lineNumbersShown() != view.showLineNumbers)
        editor_->setLineNumbersShown(view.showLineNumbers);
}

void SourceEditorPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    loadingOverlay_->setGeometry(editor_->geometry());
}

void SourceEditorPane::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshBands();
}

namespace {

bool changesText(const QKeyEvent& key)
{
    if (key.matches(QKeySequence::Paste) || key.matches(QKeySequence::Cut) || key.matches(QKeySequence::Undo)
        || key.matches(QKeySequence::Redo))
        return true;
    switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        break;
    }
    const bool command = key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    return !command && !key.text().isEmpty() && key.text().front().isPrint();
}

} // namespace

bool SourceEditorPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        // While a long text goes in, keys move and select but change nothing: one that would
        // have changed the text is refused aloud, not dropped in silence.
        if ((fill_ || prepared_) && changesText(key)) {
            emit controller_.beepRequested();
            return true;
        }
        return handleEditorKey(key) || QWidget::eventFilter(watched, event);
    }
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

void SourceEditorPane::focusEditor()
{
    editor_->setFocus();
}

bool SourceEditorPane::isFocused() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == editor_ || editor_->isAncestorOf(focus));
}

EditorMate SourceEditorPane::mateAt(qsizetype caret)
{
    return syntaxHighlighting_->mateAt(caret);
}

} // namespace Quorvane
