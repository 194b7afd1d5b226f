#include "Quorvane/Panes/SyntaxHighlightAdapter.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Base/SharedText.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/LongLineLayout.h"
#include "Quorvane/Panes/SourceTextEdit.h"
#include "Quorvane/Panes/SyntaxPalette.h"

#include "Platform/ThreadPriority.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPromise>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThreadPool>

#include <algorithm>

namespace Quorvane {

namespace {

using SyntaxHighlighter::ColorRole;

bool sameText(const QString& lhs, const QString& rhs)
{
    return lhs.size() == rhs.size() && (lhs.constData() == rhs.constData() || lhs == rhs);
}

// Gives the lines longer than `SyntaxHighlightAdapter::colouredLineLimit` the label colour.
void uncolourLongLines(const QString& text, std::vector<ColorRole>& roles)
{
    const auto breaks = [](QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2029); };
    const qsizetype size = std::min<qsizetype>(text.size(), std::ssize(roles));
    for (qsizetype start = 0; start < size;) {
        const auto end = static_cast<qsizetype>(
            std::find_if(text.begin() + start, text.begin() + size, breaks) - text.begin());
        if (end - start > SyntaxHighlightAdapter::colouredLineLimit)
            std::fill(roles.begin() + start, roles.begin() + end, ColorRole::labelColor);
        start = end + 1;
    }
}

} // namespace

SyntaxHighlightAdapter::SyntaxHighlightAdapter(QPlainTextEdit& editor, Source source, QObject* parent)
    : QObject(parent)
    , editor_(editor)
    , source_(std::move(source))
    , watcher_(new QFutureWatcher<Result>(this))
    , mateWatcher_(new QFutureWatcher<MateTables>(this))
{
    connect(mateWatcher_, &QFutureWatcher<MateTables>::finished, this,
        &SyntaxHighlightAdapter::mateWorkerFinished);
    rebuildFormats();
    editor_.installEventFilter(this);
    connect(watcher_, &QFutureWatcher<Result>::finished, this, &SyntaxHighlightAdapter::workerFinished);
    // Blocks that scroll into view get the current colours before they are painted.
    connect(&editor_, &QPlainTextEdit::updateRequest, this, [this] { syncVisibleBlocks(); });
    schedule();
}

SyntaxHighlightAdapter::SyntaxHighlightAdapter(
    QPlainTextEdit& editor, DocumentWindowController& controller, QObject* parent)
    : SyntaxHighlightAdapter(editor,
        Source { [&controller] { return controller.view().activeDocument().editor(); },
            [&controller] { return controller.view().effectiveMode(); },
            [&controller] { return controller.editing().storedSyntaxHighlighting(); } },
        parent)
{
    connect(&controller, &DocumentWindowController::stateChanged, this, [this, &controller] {
        const QuorvaneDocumentState& tab = controller.view().activeDocument();
        if (!isHighlightedText(tab.editor()) || tab.mode() != lastTabMode_) {
            lastTabMode_ = tab.mode();
            schedule();
        }
    });
    // Every window follows the switch, whichever window changed it.
    controller.bus().observe(
        QuorvaneMenuAction::syntaxHighlightingChanged, this, [this](const CommandNotification&) {
            forceApply_ = true;
            schedule();
        });
}

SyntaxHighlightAdapter::~SyntaxHighlightAdapter()
{
    // The workers own their copies of the text; their results are simply not collected.
    watcher_->disconnect(this);
    mateWatcher_->disconnect(this);
    if (mateSnapshot_)
        mateSnapshot_->cancelled = true;
}

void SyntaxHighlightAdapter::schedule()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    // Queued ahead of the editor's repaint, which is posted at a lower priority.
    QMetaObject::invokeMethod(this, &SyntaxHighlightAdapter::runPass, Qt::QueuedConnection);
}

void SyntaxHighlightAdapter::documentReplaced()
{
    synced_.clear();
    forceApply_ = true;
    schedule();
}

void SyntaxHighlightAdapter::flush()
{
    if (scheduled_)
        runPass();
    while (running_ || scheduled_) {
        watcher_->waitForFinished();
        if (running_)
            workerFinished();
        if (scheduled_)
            runPass();
    }
}

SyntaxHighlightAdapter::Result SyntaxHighlightAdapter::compute(
    QString text, AppMode mode, bool enabled, std::optional<SourceTextMirror::Paragraphs> shown, bool ownCopy)
{
    Result result { {}, mode, enabled, {}, {}, false };
    try {
        // A shown text that has fallen behind, or none, gives way to a fresh display's parts.
        if (!shown || !sameText(shown->text, text))
            shown = SourceTextMirror(text).paragraphs();
        result.blockStarts = shown->starts();
        shown.reset();
        // On a worker, the editor's texts are let go of before the long part of the pass: a
        // keystroke meanwhile then changes them in place instead of copying them whole.
        if (ownCopy)
            text = QString(text.constData(), text.size());
        result.roles = SyntaxHighlighter::roles(text, mode, enabled);
        uncolourLongLines(text, result.roles);
        if (!ownCopy)
            result.text = std::move(text);
    } catch (const std::exception&) {
        // Out of memory or a matcher ICU could not make: the text keeps the colours it has.
        result.failed = true;
    }
    return result;
}

void SyntaxHighlightAdapter::runPass()
{
    if (!scheduled_)
        return;
    scheduled_ = false;
    if (running_) {
        rerunAfterWorker_ = true;
        return;
    }
    QString text = source_.text();
    const AppMode mode = source_.mode();
    const bool enabled = source_.enabled();
    if (!forceApply_ && isHighlightedText(text) && mode == mode_ && enabled == enabled_
        && documentMatchesText())
        return;
    // Nothing to colour needs no pass: every block shows the label colour.
    if (!enabled || SyntaxHighlighter::rules(mode).empty()) {
        apply(Result { std::move(text), mode, enabled, {}, {}, false });
        return;
    }
    // A copy shares the texts: the blocks' starts are counted with the rest of the pass.
    std::optional<SourceTextMirror::Paragraphs> shown;
    if (shown_)
        shown = shown_();
    if (text.size() <= synchronousLimit) {
        apply(compute(std::move(text), mode, enabled, std::move(shown), false));
        return;
    }
    running_ = true;
    // The text the pass is for, held here rather than by the worker; an edit lets go of it.
    passText_ = text;
    auto promise = std::make_shared<QPromise<Result>>();
    watcher_->setFuture(promise->future());
    promise->start();
    workerPool().start([promise, text = std::move(text), mode, enabled, shown = std::move(shown)]() mutable {
        const Platform::BelowWindowThread below;
        promise->addResult(compute(std::move(text), mode, enabled, std::move(shown), true));
        promise->finish();
    });
}

void SyntaxHighlightAdapter::workerFinished()
{
    if (!running_)
        return;
    running_ = false;
    QFuture<Result> future = watcher_->future();
    if (future.resultCount() > 0) {
        Result result = future.takeResult(); // the roles of a long text are megabytes: moved, not copied
        // A text that changed while the worker ran makes its result stale.
        result.text = std::exchange(passText_, QString());
        if (!result.text.isNull() && isSameBuffer(result.text, source_.text()))
            apply(std::move(result));
    }
    passText_ = QString();
    if (rerunAfterWorker_ || !isHighlightedText(source_.text())) {
        rerunAfterWorker_ = false;
        schedule();
    }
}

void SyntaxHighlightAdapter::apply(Result result)
{
    if (result.failed)
        return;
    text_ = std::move(result.text);
    mode_ = result.mode;
    enabled_ = result.enabled;
    blockStarts_ = std::move(result.blockStarts);
    roles_ = std::move(result.roles);
    forceApply_ = false;
    // Pairs a worker built for this very text stay: a pass that lands after the build would
    // otherwise send the next bracket lookup into a build on the editor's thread.
    if (mateIndex_ && (mateMode_ != mode_ || !isMateText(text_))) {
        mateIndex_.reset();
        mateText_ = QString();
    }
    if (!documentMatchesText())
        return; // the editor has not caught up with the text yet; the next change brings a pass
    synced_.assign(static_cast<std::size_t>(editor_.document()->blockCount()), 0);
    syncVisibleBlocks();
    // A long text's other blocks are brought up to date as they scroll into view.
    if (text_.size() <= synchronousLimit)
        syncBlocks(0, editor_.document()->blockCount());
    emit applied();
}

bool SyntaxHighlightAdapter::documentMatchesText() const
{
    const qsizetype blocks = editor_.document()->blockCount();
    return roles_.empty() || std::ssize(blockStarts_) == blocks
        || (documentFilling_ && std::ssize(blockStarts_) > blocks);
}

void SyntaxHighlightAdapter::setDocumentFilling(bool filling)
{
    if (documentFilling_ == filling)
        return;
    documentFilling_ = filling;
    if (filling || synced_.empty())
        return;
    // The blocks that went in since the colours were applied have none yet.
    synced_.resize(static_cast<std::size_t>(editor_.document()->blockCount()), 0);
    syncVisibleBlocks();
}

void SyntaxHighlightAdapter::rebuildFormats()
{
    const QPalette palette = editor_.palette();
    for (int role = 0; role < SyntaxHighlighter::colorRoleCount; ++role) {
        QTextCharFormat format;
        if (role != static_cast<int>(ColorRole::labelColor))
            format.setForeground(SyntaxPalette::color(static_cast<ColorRole>(role), palette));
        formats_[static_cast<std::size_t>(role)] = format;
    }
}

QTextCharFormat SyntaxHighlightAdapter::format(ColorRole role) const
{
    return formats_[static_cast<std::size_t>(role)];
}

bool SyntaxHighlightAdapter::syncBlock(const QTextBlock& block)
{
    const auto number = static_cast<std::size_t>(block.blockNumber());
    if (number >= synced_.size() || synced_[number])
        return false;
    synced_[number] = 1;
    QList<QTextLayout::FormatRange> ranges;
    if (!roles_.empty()) {
        const qsizetype start = blockStarts_[number];
        const qsizetype end = std::min<qsizetype>(start + block.length() - 1, std::ssize(roles_));
        const std::span<const ColorRole> line(
            roles_.data() + start, static_cast<std::size_t>(std::max<qsizetype>(0, end - start)));
        // A block all in the label colour needs no formats, which each paint of it would resolve.
        if (!std::all_of(
                line.begin(), line.end(), [](ColorRole role) { return role == ColorRole::labelColor; })) {
            for (const SyntaxHighlighter::Run& run : SyntaxHighlighter::runsOf(line))
                ranges.append({ static_cast<int>(run.location), static_cast<int>(run.length),
                    formats_[static_cast<std::size_t>(run.role)] });
        }
    }
    QTextLayout* layout = block.layout();
    if (!layout || layout->formats() == ranges)
        return false;
    layout->setFormats(ranges);
    return true;
}

void SyntaxHighlightAdapter::syncBlocks(int first, int count)
{
    QTextDocument& document = *editor_.document();
    int dirtyFrom = -1;
    int dirtyTo = -1;
    QTextBlock block = document.findBlockByNumber(first);
    for (int done = 0; done < count && block.isValid(); ++done, block = block.next()) {
        if (!syncBlock(block))
            continue;
        if (dirtyFrom < 0)
            dirtyFrom = block.position();
        dirtyTo = block.position() + block.length();
    }
    // Lays the changed blocks out again and repaints them; a format change is not an edit.
    if (dirtyFrom >= 0)
        document.markContentsDirty(dirtyFrom, std::min(dirtyTo, document.characterCount()) - dirtyFrom);
}

void SyntaxHighlightAdapter::syncVisibleBlocks()
{
    if (synced_.empty() || !documentMatchesText() || !isHighlightedText(source_.text()))
        return;
    if (const auto* source = qobject_cast<const SourceTextEdit*>(&editor_)) {
        // Asking for the position at the view's foot would lay out every part of a long row, and
        // a row of thousands of parts shows only a few of them.
        const auto* rows = qobject_cast<const LongLineLayout*>(editor_.document()->documentLayout());
        for (auto [first, last] : source->shownParagraphs()) {
            // And a few parts past the view's edge: a step sideways finds them coloured.
            if (rows) {
                QTextBlock part = editor_.document()->findBlockByNumber(last);
                for (int ahead = 0; ahead < partsAhead && rows->joinsRow(part.next()); ++ahead, ++last)
                    part = part.next();
            }
            syncBlocks(first, last - first + 1);
        }
        return;
    }
    const QRect area = editor_.viewport()->rect();
    const int first = editor_.cursorForPosition(area.topLeft()).blockNumber();
    QTextBlock last = editor_.cursorForPosition(area.bottomRight()).block();
    // The bottom row may go on in later parts of its line.
    if (const auto* rows = qobject_cast<const LongLineLayout*>(editor_.document()->documentLayout()))
        last = rows->rowEnd(last);
    syncBlocks(first, last.blockNumber() - first + 1);
}

void SyntaxHighlightAdapter::releaseText()
{
    text_ = QString();
    passText_ = QString();
    mateText_ = QString();
    mateIndex_.reset();
    // A build under way is for the text before the edit: its pairs will not be taken, and its
    // worker lets go of the text.
    mateBuildText_ = QString();
    if (mateSnapshot_) {
        // Seen by the worker before it takes another piece, so the lock waits for one at most:
        // a worker that took the lock back after each piece could keep the keystroke waiting
        // for the whole copy.
        mateSnapshot_->cancelled = true;
        const std::lock_guard lock(mateSnapshot_->mutex);
        mateSnapshot_->text = QString();
    }
    mateSnapshot_.reset();
    forceApply_ = true;
}

const SourceMateIndex& SyntaxHighlightAdapter::mateIndex()
{
    const QString text = source_.text();
    if (!mateIndex_ || !isMateText(text) || mateMode_ != mode_) {
        mateText_ = text;
        mateMode_ = mode_;
        mateIndex_.emplace(
            MateTables { SourceMateIndex(mateText_, mateMode_), XMLTagIndex(mateText_, mateMode_) });
    }
    return mateIndex_->brackets;
}

EditorMate SyntaxHighlightAdapter::mateAt(qsizetype caret)
{
    const QString text = source_.text();
    if (text.size() <= synchronousLimit || isMateIndexCurrent()) {
        const SourceMateIndex& brackets = mateIndex();
        return { brackets.mate(caret), mateIndex_->tags.mate(caret), false };
    }
    buildMateIndexInBackground();
    return { SourceStructureMatcher::nearbyBracketMate(text, caret, mode_, nearbyMateReach), std::nullopt,
        true };
}

// By buffer, as these are asked at every tab switch and render: another tab's copy of the same
// units is coloured and paired again on a worker rather than read through here.
bool SyntaxHighlightAdapter::isHighlightedText(const QString& text) const
{
    return isSameBuffer(text_, text);
}

bool SyntaxHighlightAdapter::isMateText(const QString& text) const
{
    return isSameBuffer(mateText_, text);
}

bool SyntaxHighlightAdapter::isMateIndexCurrent() const
{
    return mateIndex_ && mateMode_ == mode_ && isMateText(source_.text());
}

void SyntaxHighlightAdapter::buildMateIndexInBackground()
{
    if (mateBuilding_ || isMateIndexCurrent())
        return;
    mateBuilding_ = true;
    mateBuildText_ = source_.text();
    mateBuildMode_ = mode_;
    auto promise = std::make_shared<QPromise<MateTables>>();
    mateWatcher_->setFuture(promise->future());
    promise->start();
    mateSnapshot_ = std::make_shared<MateSnapshot>();
    mateSnapshot_->text = mateBuildText_;
    workerPool().start([promise, snapshot = mateSnapshot_, mode = mateBuildMode_] {
        try {
            // A copy of its own first, a piece at a time: an edit that takes the text back
            // meanwhile waits for one piece, and the build stops.
            constexpr qsizetype piece = qsizetype(1) << 18;
            qsizetype size = 0;
            {
                const std::lock_guard lock(snapshot->mutex);
                size = snapshot->cancelled ? 0 : snapshot->text.size();
            }
            // The copy's memory is touched before any piece is taken, so that a piece costs its
            // copy alone and not the page faults of fresh memory.
            QString own(size, QChar());
            for (qsizetype done = 0; !snapshot->cancelled;) {
                const std::lock_guard lock(snapshot->mutex);
                if (snapshot->cancelled)
                    break;
                const qsizetype length = std::min(piece, size - done);
                std::copy_n(snapshot->text.constData() + done, length, own.data() + done);
                done += length;
                if (done == size) {
                    snapshot->text = QString();
                    break;
                }
            }
            // Only the build goes below the editor's thread: a copy that held the lock there
            // could keep a keystroke waiting while busier threads run.
            const Platform::BelowWindowThread below;
            if (!snapshot->cancelled)
                promise->addResult(MateTables { SourceMateIndex(own, mode), XMLTagIndex(own, mode) });
        } catch (const std::exception&) {
            // Out of memory: no pairs; the next pause tries again.
        }
        promise->finish();
    });
}

void SyntaxHighlightAdapter::mateWorkerFinished()
{
    mateBuilding_ = false;
    mateSnapshot_.reset();
    QFuture<MateTables> future = mateWatcher_->future();
    const QString built = std::exchange(mateBuildText_, QString());
    // Pairs for a text or mode that has changed since would mark the wrong brackets.
    if (future.resultCount() > 0 && isSameBuffer(built, source_.text()) && mateBuildMode_ == mode_) {
        mateIndex_.emplace(future.takeResult());
        mateText_ = built;
        mateMode_ = mateBuildMode_;
    }
    emit mateBuildEnded();
}

bool SyntaxHighlightAdapter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &editor_ && event->type() == QEvent::PaletteChange) {
        rebuildFormats();
        forceApply_ = true;
        schedule();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quorvane
