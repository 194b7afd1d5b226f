#include "Quorvane/Panes/DocumentDisposal.h"

#include "Quorvane/Panes/LongLineLayout.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace Quorvane {

namespace {

constexpr qint64 pieceNanoseconds = 8'000'000;
constexpr int busyDelay = 50; // ms
constexpr int smallestPiece = 256;
constexpr int largestPiece = 65'536;

} // namespace

DocumentDisposal::DocumentDisposal()
    : timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &DocumentDisposal::removeNextPieces);
}

DocumentDisposal::~DocumentDisposal()
{
    for (const QPointer<QTextDocument>& document : documents_)
        delete document.data();
}

void DocumentDisposal::dispose(QTextDocument* document)
{
    if (!document)
        return;
    // Its layout no longer asks the editor about the text it shows.
    if (auto* layout = qobject_cast<LongLineLayout*>(document->documentLayout()))
        layout->setContinuesLine({});
    if (document->blockCount() < piecewiseParagraphs) {
        document->deleteLater();
        return;
    }
    // Removing text would otherwise fill its undo stack.
    document->setUndoRedoEnabled(false);
    document->setParent(this);
    documents_.emplace_back(document);
    timer_->start(0);
}

void DocumentDisposal::removeNextPieces()
{
    if (busy_ && busy_()) {
        timer_->start(busyDelay);
        return;
    }
    QElapsedTimer took;
    took.start();
    while (!documents_.empty() && took.nsecsElapsed() < pieceNanoseconds) {
        QTextDocument* document = documents_.back();
        if (!document) {
            documents_.pop_back();
            continue;
        }
        const int count = document->blockCount();
        if (count <= piece_) {
            documents_.pop_back();
            delete document;
            if (deleted_)
                deleted_();
            continue;
        }
        QElapsedTimer one;
        one.start();
        // The last `piece_` paragraphs, from the end of the one before them.
        const QTextBlock kept = document->findBlockByNumber(count - piece_ - 1);
        QTextCursor cursor(document);
        cursor.setPosition(kept.position() + kept.length() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // Pieces of about half the budget: one slow turn stays well within a frame or two.
        const qint64 elapsed = std::max<qint64>(1, one.nsecsElapsed());
        piece_ = static_cast<int>(std::clamp<qint64>(
            std::min<qint64>(qint64(piece_) * pieceNanoseconds / 2 / elapsed, qint64(2) * piece_),
            smallestPiece, largestPiece));
    }
    if (!documents_.empty())
        timer_->start(0);
}

} // namespace Quorvane
