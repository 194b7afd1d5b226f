#include "Quorvane/Panes/LongLineLayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Quorvane {

namespace {


// A continuing paragraph once placed has its first line above its own top, on the row before.
bool isPlaced(const QTextBlock& block)
{
    const QTextLayout* layout = block.layout();
    return layout && layout->lineCount() > 0 && layout->lineAt(0).y() < 0;
}

} // namespace

namespace {

// What a full relayout announces (a new width, font or wrap mode): every paragraph is laid out
// afresh then.
const QRectF everything(0., 0., 1000000000., 1000000000.);
// What a change of a row announces, told apart from that.
const QRectF changedRows(0., -1., 1000000000., 1000000000.);

} // namespace

LongLineLayout::LongLineLayout(QTextDocument* document) : QPlainTextDocumentLayout(document)
{
    connect(this, &QAbstractTextDocumentLayout::update, this, [this](const QRectF& rect) {
        if (rect == everything) {
            staleFrom_ = 0;
            staleTo_ = this->document()->characterCount();
        }
    });
}

void LongLineLayout::setContinuesLine(ContinuesLine continuesLine)
{
    continuesLine_ = std::move(continuesLine);
}

bool LongLineLayout::joinsRow(const QTextBlock& block) const
{
    return block.isValid() && continuesLine_ && document()->defaultTextOption().wrapMode() == QTextOption::NoWrap
           && continuesLine_(block.blockNumber());
}

QTextBlock LongLineLayout::rowStart(QTextBlock block) const
{
    while (joinsRow(block) && block.previous().isValid())
        block = block.previous();
    return block;
}

QTextBlock LongLineLayout::rowEnd(QTextBlock block) const
{
    while (block.isValid() && joinsRow(block.next()))
        block = block.next();
    return block;
}

bool LongLineLayout::startsOwnRow(const QTextBlock& block, int rowPosition)
{
    return (block.position() - rowPosition) / rowLength > (block.previous().position() - rowPosition) / rowLength;
}

void LongLineLayout::placeAfterPrevious(const QTextBlock& block, int rowPosition) const
{
    QPlainTextDocumentLayout::blockBoundingRect(block);
    QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return;
    const qreal margin = document()->documentMargin();
    if (startsOwnRow(block, rowPosition)) {
        qreal y = 0;
        for (int index = 0; index < layout->lineCount(); ++index) {
            QTextLine line = layout->lineAt(index);
            line.setPosition(QPointF(margin, y));
            y += line.height();
            if (line.leading() < 0)
                y += std::ceil(line.leading());
        }
        const_cast<QTextBlock&>(block).setLineCount(layout->lineCount());
        return;
    }
    const QTextBlock previous = block.previous();
    const QTextLayout* before = previous.layout();
    if (!before || before->lineCount() == 0)
        return;
    // The previous paragraph's height is where this one's top lies in its coordinates.
    const QTextLine last = before->lineAt(before->lineCount() - 1);
    const qreal previousHeight = QPlainTextDocumentLayout::blockBoundingRect(previous).height();
    qreal y = last.y() - previousHeight;
    const qreal start = last.x() + last.naturalTextWidth();
    for (int index = 0; index < layout->lineCount(); ++index) {
        QTextLine line = layout->lineAt(index);
        line.setPosition(QPointF(index == 0 ? start : margin, y));
        y += line.height();
        if (line.leading() < 0)
            y += std::ceil(line.leading());
        widestRow_ = std::max(widestRow_, line.x() + line.naturalTextWidth() + margin);
    }
    // Only the lines below the row count for the vertical scroll.
    const_cast<QTextBlock&>(block).setLineCount(layout->lineCount() - 1);
}

QRectF LongLineLayout::blockBoundingRect(const QTextBlock& block) const
{
    // The editor hides the parts of a row it does not paint; they need no layout then.
    if (!block.isValid() || !block.isVisible())
        return {};
    if (!joinsRow(block))
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    if (!isPlaced(block)) {
        const int row = rowStart(block).position();
        std::vector<QTextBlock> unplaced;
        QTextBlock earlier = block;
        for (; joinsRow(earlier) && !isPlaced(earlier); earlier = earlier.previous()) {
            unplaced.push_back(earlier);
            // A row of its own needs nothing before it.
            if (startsOwnRow(earlier, row))
                break;
        }
        QPlainTextDocumentLayout::blockBoundingRect(earlier);
        const int lines = document()->lineCount();
        const qreal widest = widestRow_;
        for (auto part = unplaced.rbegin(); part != unplaced.rend(); ++part)
            placeAfterPrevious(*part, row);
        if (lines != document()->lineCount() || widest != widestRow_)
            emit const_cast<LongLineLayout*>(this)->documentSizeChanged(documentSize());
    }
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

QSizeF LongLineLayout::documentSize() const
{
    QSizeF size = QPlainTextDocumentLayout::documentSize();
    if (document()->defaultTextOption().wrapMode() == QTextOption::NoWrap)
        size.setWidth(std::max(size.width(), widestRow_));
    return size;
}

void LongLineLayout::replaceRowFrom(QTextBlock block) const
{
    const int row = rowStart(block).position();
    for (block = block.next(); joinsRow(block) && block.layout()->lineCount() > 0; block = block.next())
        placeAfterPrevious(block, row);
}

void LongLineLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    const int blocks = document()->blockCount();
    const QTextBlock changed = document()->findBlock(from);
    const bool withinOne = changed.isValid() && from + charsAdded < changed.position() + changed.length();
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    if (!continuesLine_ || document()->defaultTextOption().wrapMode() != QTextOption::NoWrap)
        return;
    if (withinOne && blocks == document()->blockCount()) {
        // Typing within a paragraph: the paragraphs after it on its row move along. They take no
        // height, so the editor would repaint none of them by itself.
        if (joinsRow(changed) || joinsRow(changed.next())) {
            replaceRowFrom(changed);
            emit update(changedRows);
        }
        return;
    }
    // The paragraphs are renumbered; which of them continue a line is known once the change is
    // through.
    staleFrom_ = staleFrom_ < 0 ? from : std::min(staleFrom_, from);
    staleTo_ = std::max(staleTo_, from + charsAdded);
}

void LongLineLayout::settle()
{
    if (staleFrom_ < 0)
        return;
    const int end = std::min(staleTo_, document()->characterCount() - 1);
    const QTextBlock first = rowStart(document()->findBlock(std::min(staleFrom_, end)));
    const QTextBlock last = rowEnd(document()->findBlock(end));
    staleFrom_ = staleTo_ = -1;
    if (!first.isValid())
        return;
    const int lines = document()->lineCount();
    int row = first.position();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (!joinsRow(block))
            row = block.position();
        if (joinsRow(block)) {
            if (block.layout()->lineCount() > 0 && block.previous().layout()->lineCount() > 0) {
                placeAfterPrevious(block, row);
            } else {
                // Laid out when first shown; until then it takes no line of the scroll either.
                block.clearLayout();
                block.setLineCount(0);
            }
        } else if (block.isVisible() && block.lineCount() == 0) {
            // Once part of a row, now a line of its own. (Asking other paragraphs for their
            // layout would make one for each.)
            block.clearLayout();
            block.setLineCount(1);
        }
        if (block == last)
            break;
    }
    if (lines != document()->lineCount())
        emit documentSizeChanged(documentSize());
}

} // namespace Quorvane
