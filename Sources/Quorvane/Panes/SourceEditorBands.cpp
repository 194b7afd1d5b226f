// The source pane's bands, column blocks and viewport keeping.
#include "Quorvane/Panes/SourceEditorPane.h"

#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Editor/RectangularText.h"
#include "Quorvane/Core/Editor/SourceLines.h"
#include "Quorvane/Panes/LongLineLayout.h"
#include "Quorvane/Panes/SyntaxHighlightAdapter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QColor blended(const QColor& from, const QColor& toward, float fraction)
{
    const auto mix = [fraction](float a, float b) { return a + (b - a) * fraction; };
    return QColor::fromRgbF(mix(from.redF(), toward.redF()), mix(from.greenF(), toward.greenF()),
        mix(from.blueF(), toward.blueF()));
}

QTextEdit::ExtraSelection band(
    QTextDocument* document, qsizetype start, qsizetype end, const QColor& background)
{
    // Mid-change the document may be shorter than the text the band was found in.
    const qsizetype last = document->characterCount() - 1;
    QTextEdit::ExtraSelection selection;
    selection.cursor = QTextCursor(document);
    selection.cursor.setPosition(static_cast<int>(std::min(start, last)));
    selection.cursor.setPosition(static_cast<int>(std::min(end, last)), QTextCursor::KeepAnchor);
    selection.format.setBackground(background);
    return selection;
}

} // namespace

QColor SourceEditorPane::bandColor(Band kind, const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Base);
    const bool dark = base.lightnessF() < 0.5f;
    switch (kind) {
    case Band::currentLine:
        return blended(base, dark ? QColor(Qt::white) : QColor(Qt::black), 0.2f);
    case Band::findHit:
        return withAlpha(dark ? QColor(255, 214, 10) : QColor(255, 204, 0), 0.32f);
    case Band::currentHit:
        return withAlpha(dark ? QColor(255, 159, 10) : QColor(255, 149, 0), 0.48f);
    case Band::mate:
        return withAlpha(dark ? QColor(48, 209, 88) : QColor(52, 199, 89), 0.34f);
    }
    return {};
}

void SourceEditorPane::setFindHighlights(std::vector<IndexRange> ranges, std::optional<IndexRange> current)
{
    if (ranges == findRanges_ && current == currentFindRange_)
        return;
    findRanges_ = std::move(ranges);
    currentFindRange_ = current;
    refreshBands();
}

IndexRange SourceEditorPane::bandLineRange(const QString& text, qsizetype from, qsizetype low, qsizetype high)
{
    if (bandLine_ && bandLine_->text == text.constData() && bandLine_->size == text.size()) {
        const BandLine& kept = *bandLine_;
        const qsizetype start = kept.line.location;
        const qsizetype end = start + kept.line.length;
        // An end found is a break or the text's; one that is not lies at least as far as its bound.
        const bool startFound = start > kept.low || start == 0;
        const bool endFound = end < kept.high || end == text.size();
        if (from >= start && (from < end || (from == end && end == text.size()))) {
            std::optional<qsizetype> first;
            if (startFound)
                first = std::max(start, low);
            else if (low >= kept.low)
                first = low;
            std::optional<qsizetype> last;
            const qsizetype breakAt
                = end - (end >= 2 && text[end - 2] == u'\r' && text[end - 1] == u'\n' ? 2 : 1);
            if (endFound && end == text.size())
                last = std::min(end, std::max(high, from));
            else if (endFound)
                last = breakAt < high ? end : std::max(high, from);
            else if (high <= kept.high)
                last = std::max(high, from);
            if (first && last && *first <= from)
                return { *first, *last - *first };
        }
    }
    const IndexRange line = SourceLines::lineRange(text, { from, 0 }, low, high);
    bandLine_ = BandLine { text.constData(), text.size(), low, high, line };
    return line;
}

void SourceEditorPane::refreshBands()
{
    // The text is being replaced; publishing afterwards paints the bands.
    if (updatingEditor_)
        return;
    QList<QTextEdit::ExtraSelection> selections;
    if (!shownHex_) {
        QTextDocument* document = editor_->document();
        const QString& text = mirror_.text();
        const QPalette& colours = editor_->palette();
        // Bands within a screen's height of the visible part: each painted selection costs at
        // every paint and every edit.
        const auto [firstShown, endShown] = editor_->visiblePositions();
        const qsizetype margin = endShown - firstShown;
        const qsizetype nearStart = mirror_.textOffset(firstShown - margin);
        const qsizetype nearEnd = mirror_.textOffset(endShown + margin);
        const qsizetype caret = std::min(std::max<qsizetype>(0, text.size() - 1), selection_.location);
        // Only as much of the caret's line as can be seen: a line of millions of units is not
        // looked through at every keystroke. A caret out of view (a whole text selected) has its
        // line in view only when the paragraphs say so, without reading the text between.
        const bool caretNear = caret >= nearStart && caret <= nearEnd;
        const auto lineAt = [&](qsizetype display) {
            return mirror_.lineOfParagraph(document->findBlock(static_cast<int>(display)).blockNumber());
        };
        if (highlightCurrentLine_ && !text.isEmpty()
            && (caretNear || lineAt(mirror_.displayOffset(caret)) == lineAt(firstShown))) {
            const qsizetype from = caretNear ? caret : nearStart;
            const IndexRange line
                = bandLineRange(text, from, std::min(from, nearStart), std::max(from, nearEnd));
            // Through the line's break, so that its last visual row is banded edge to edge too.
            QTextEdit::ExtraSelection current = band(document, mirror_.displayOffset(line.location),
                std::min<qsizetype>(
                    mirror_.displayOffset(line.location + line.length), document->characterCount() - 1),
                bandColor(Band::currentLine, colours));
            // Every visual row of a wrapped line, edge to edge.
            current.format.setProperty(QTextFormat::FullWidthSelection, true);
            selections.append(current);
        }
        const auto valid = [&text](const IndexRange& range) {
            return range.location >= 0 && range.length >= 1 && range.location + range.length <= text.size();
        };
        // A band on a part of a long row not placed yet is not in view, and the editor would
        // lay out the row up to it to find where it is.
        const auto* rows = qobject_cast<const LongLineLayout*>(document->documentLayout());
        const auto inPlace = [&](qsizetype offset) {
            return !rows
                || rows->measuresAlone(document->findBlock(static_cast<int>(mirror_.displayOffset(offset))));
        };
        const auto near = [&](const IndexRange& range) {
            return range.location <= nearEnd && range.location + range.length >= nearStart
                && inPlace(range.location) && inPlace(range.location + range.length);
        };
        const auto paint = [&](const IndexRange& range, Band kind) {
            selections.append(band(document, mirror_.displayOffset(range.location),
                mirror_.displayOffset(range.location + range.length), bandColor(kind, colours)));
        };
        // The editor draws each band over every line of its block it shows: a screen of dense
        // hits in one long line would take it a good part of a second. The hits in view come
        // first, then those above it, up to two hundred; the list holds them in text order.
        constexpr int findBandsShown = 200;
        int findBands = 0;
        const qsizetype shownStart = mirror_.textOffset(firstShown);
        const auto endingFrom = [this](qsizetype offset) {
            return std::lower_bound(findRanges_.begin(), findRanges_.end(), offset,
                [](const IndexRange& hit, qsizetype at) { return hit.location + hit.length < at; });
        };
        const auto inView = endingFrom(shownStart);
        for (auto hit = inView;
             hit != findRanges_.end() && hit->location <= nearEnd && findBands < findBandsShown; ++hit) {
            if (valid(*hit) && near(*hit)) {
                paint(*hit, Band::findHit);
                ++findBands;
            }
        }
        for (auto hit = endingFrom(nearStart); hit != inView && findBands < findBandsShown; ++hit) {
            if (valid(*hit) && near(*hit)) {
                paint(*hit, Band::findHit);
                ++findBands;
            }
        }
        if (currentFindRange_ && valid(*currentFindRange_) && near(*currentFindRange_))
            paint(*currentFindRange_, Band::currentHit);
        if (syntaxHighlighting_ && text.size() > SyntaxHighlightAdapter::synchronousLimit
            && !syntaxHighlighting_->isMateIndexCurrent()) {
            mateTimer_->start();
        } else if (syntaxHighlighting_ && !makingMirror_) {
            // (The pairs are of the tab's text: while its mirror is made, the editor is empty.)
            if (const std::optional<SourceMateMatch> mate
                = syntaxHighlighting_->mateIndex().mate(selection_.location)) {
                for (const IndexRange& end : { IndexRange { mate->open.location, mate->open.length },
                         IndexRange { mate->close.location, mate->close.length } }) {
                    if (near(end))
                        paint(end, Band::mate);
                }
            }
        }
        for (const auto& [position, length] : session_.shownColumnBlock()) {
            QTextEdit::ExtraSelection piece
                = band(document, position, position + length, colours.color(QPalette::Highlight));
            piece.format.setForeground(colours.color(QPalette::HighlightedText));
            selections.append(piece);
        }
    }
    // The editor asks where each band is only to know what to paint again: a current line of
    // millions of characters would otherwise be laid out whole when its tab comes back.
    editor_->measuring([&] { editor_->setExtraSelections(selections); });
}

std::vector<IndexRange> SourceEditorPane::columnBlock() const
{
    return session_.columnBlock();
}

void SourceEditorPane::setColumnBlock(const std::vector<IndexRange>& ranges)
{
    showColumnBlock(session_.shownRanges(ranges));
}

void SourceEditorPane::showColumnBlock(std::vector<std::pair<int, int>> shownRanges)
{
    if (shownHex_ || shownRanges.empty())
        return;
    {
        // The editor's own cursor selects the first range; that is no caret move of the user's.
        const QScopedValueRollback guard(keepingBlock_, true);
        QTextCursor cursor = editor_->textCursor();
        cursor.setPosition(shownRanges.front().first);
        cursor.setPosition(shownRanges.front().first + shownRanges.front().second, QTextCursor::KeepAnchor);
        editor_->setTextCursor(cursor);
        session_.setShownColumnBlock(std::move(shownRanges));
    }
    publishSelection();
}

void SourceEditorPane::caretMoved()
{
    if (!keepingBlock_ && !updatingEditor_)
        session_.clearColumnBlock();
    // The user's own move replaces a selection and a place waiting for the rest of the text.
    if (fill_ && !updatingEditor_) {
        fill_->selection.reset();
        fill_->viewTaken = true;
    }
    publishSelection();
}

void SourceEditorPane::editBlock(const QString& changed, SourceEditHistory::EditKind kind,
    IndexRange affected, const QString& replacement, const QString& shown, IndexRange selection)
{
    const QString before = mirror_.text();
    const IndexRange beforeSelection = currentSelection();
    {
        const QScopedValueRollback guard(keepingBlock_, true);
        if (!replaceText(changed))
            return;
    }
    session_.appendHistory({ before, mirror_.text(), beforeSelection, selection, affected, replacement, kind,
        session_.now(), SourceEditHistory::summary(kind, shown) });
    select(selection);
    editor_->ensureCursorVisible();
}

bool SourceEditorPane::copyColumnBlock(bool cut)
{
    const QString& text = mirror_.text();
    const std::vector<IndexRange> block = RectangularText::block(text, columnBlock());
    if (block.empty())
        return false;
    const QStringList rows = RectangularText::rows(text, block);
    auto* mime = new QMimeData;
    mime->setText(rows.join(u'\n'));
    mime->setData(
        quorvaneRectangularPasteboardType.toString(), RectangularPasteboardPayload { 1, rows }.encoded());
    QGuiApplication::clipboard()->setMimeData(mime);
    if (!cut)
        return true;
    const RectangularText::Cut result = RectangularText::cut(text, block);
    editBlock(result.text, SourceEditHistory::EditKind::deletion, RectangularText::enclosingRange(block), {},
        SourceEditHistory::changedText(text, result.text, true), { result.caret, 0 });
    return true;
}

void SourceEditorPane::deleteColumnBlock()
{
    const QString& text = mirror_.text();
    std::vector<IndexRange> pieces = columnBlock();
    std::erase_if(pieces, [](const IndexRange& piece) { return piece.length < 1; });
    if (pieces.empty()) {
        session_.clearColumnBlock();
        publishSelection();
        return;
    }
    const RectangularText::Cut result = RectangularText::cut(text, pieces);
    editBlock(result.text, SourceEditHistory::EditKind::deletion, RectangularText::enclosingRange(pieces), {},
        SourceEditHistory::changedText(text, result.text, true), { result.caret, 0 });
}

bool SourceEditorPane::pasteRectangularSelection()
{
    // Keys change nothing while the text goes in.
    if (shownHex_ || fill_)
        return false;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const QString type = quorvaneRectangularPasteboardType.toString();
    if (!mime || !mime->hasFormat(type))
        return false;
    const std::optional<RectangularPasteboardPayload> payload
        = RectangularPasteboardPayload::decode(mime->data(type));
    if (!payload)
        return false;
    const QString& text = mirror_.text();
    const IndexRange selected = currentSelection();
    const std::vector<IndexRange> replaced
        = session_.shownColumnBlock().empty() ? std::vector { selected } : columnBlock();
    const RectangularText::Paste result
        = RectangularText::paste(text, replaced, selected.location, payload->lines);
    const QString joined = payload->lines.join(u'\n');
    editBlock(result.text, SourceEditHistory::EditKind::paste, { selected.location, 0 }, joined, joined,
        { result.caret, 0 });
    setColumnBlock(result.pieces);
    return true;
}

void SourceEditorPane::paste()
{
    if (!pasteRectangularSelection())
        editor_->paste();
}

bool SourceEditorPane::handleEditorKey(const QKeyEvent& key)
{
    if (shownHex_)
        return false;
    if (key.matches(QKeySequence::Paste)) {
        paste();
        return true;
    }
    if (key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo))
        return stepAcrossDocuments(key.matches(QKeySequence::Undo));
    if (session_.shownColumnBlock().empty())
        return replaceLargeSelection(key);
    if (key.matches(QKeySequence::Copy))
        return copyColumnBlock(false);
    if (key.matches(QKeySequence::Cut))
        return copyColumnBlock(true);
    if (key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete) {
        deleteColumnBlock();
        return true;
    }
    // Typing ends the block and goes in at its first row's start: it replaces nothing unseen,
    // and nothing the block selected.
    if (!key.text().isEmpty() && key.text().front().isPrint()) {
        const int start = session_.shownColumnBlock().front().first;
        session_.clearColumnBlock();
        QTextCursor cursor = editor_->textCursor();
        cursor.setPosition(start);
        editor_->setTextCursor(cursor);
    }
    return false;
}

SourceEditorPane::ViewportAnchor SourceEditorPane::viewportAnchor() const
{
    const QRect caret = editor_->cursorRect();
    if (editor_->viewport()->rect().intersects(caret))
        return { editor_->textCursor().selectionStart(), true };
    return { editor_->cursorForPosition(editor_->viewport()->rect().center()).position(), false };
}

void SourceEditorPane::scrollTo(QScrollBar& bar, int value)
{
    if (bar.value() == value)
        return;
    const QScopedValueRollback guard(adjustingScroll_, true);
    bar.setValue(value);
}

void SourceEditorPane::centerCharacter(qsizetype location)
{
    const qsizetype count = editor_->document()->characterCount() - 1;
    if (count < 1)
        return;
    const auto position = static_cast<int>(std::clamp<qsizetype>(location, 0, count - 1));
    scrollTo(*editor_->verticalScrollBar(), editor_->centringScrollValue(position));
}

void SourceEditorPane::restoreViewport(const ViewportAnchor& anchor)
{
    const bool wrapping = editor_->lineWrapMode() != QPlainTextEdit::NoWrap;
    if (wrapping)
        scrollTo(*editor_->horizontalScrollBar(), 0);
    if (anchor.preferSelection) {
        const QScopedValueRollback guard(adjustingScroll_, true);
        editor_->ensureCursorVisible();
    } else {
        centerCharacter(anchor.characterLocation);
    }
    if (wrapping)
        scrollTo(*editor_->horizontalScrollBar(), 0);
    clampHorizontalScroll();
}

void SourceEditorPane::keepPlace(const std::function<void()>& change)
{
    const ViewportAnchor anchor = viewportAnchor();
    change();
    restoreViewport(anchor);
    // The layout settles on the next turn; bring the anchor back once more then.
    QTimer::singleShot(0, this, [this, anchor] { restoreViewport(anchor); });
}

void SourceEditorPane::clampHorizontalScroll()
{
    QScrollBar& bar = *editor_->horizontalScrollBar();
    if (bar.value() == 0)
        return;
    if (editor_->lineWrapMode() == QPlainTextEdit::NoWrap) {
        if (shownHex_)
            return;
        const QString& text = mirror_.text();
        const qsizetype caret = std::min(text.size(), selection_.location);
        // Only the few units before the caret tell: a 50 MB line is not read back to its start.
        if (caret
                - SourceLines::lineRange(text, { caret, 0 }, std::max<qsizetype>(0, caret - 5), caret)
                      .location
            > 4)
            return;
    }
    scrollTo(bar, 0);
}

void SourceEditorPane::clampHorizontalScrollSoon()
{
    clampHorizontalScroll();
    QTimer::singleShot(0, this, [this] { clampHorizontalScroll(); });
}

} // namespace Quorvane
