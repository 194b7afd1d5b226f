/*
 * Checks that DocumentDisposal frees a long text document over later turns of the event loop and
 * holds back while its wait condition is true. The helpers build a document of a given number of
 * paragraphs and pump events until a condition holds. QPointers tell when a document is gone,
 * since they turn null on its deletion.
 */
#include "Quorvane/Panes/DocumentDisposal.h"

#include "Quorvane/Panes/LongLineLayout.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace Quorvane;

namespace {

QTextDocument* documentOf(int paragraphs)
{
    auto* document = new QTextDocument;
    document->setDocumentLayout(new LongLineLayout(document));
    // The last paragraph has no newline, so the count is exact: 3 gives "line\nline\nend", three
    // blocks.
    document->setPlainText(QStringLiteral("line\n").repeated(paragraphs - 1) + QStringLiteral("end"));
    return document;
}

bool waitUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(30'000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents leaves deferred deletions alone when no event loop runs, so they are sent
        // here; without this a deleteLater would not take effect during the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

} // namespace

TEST(DocumentDisposal, ALongDocumentIsEmptiedOverLaterTurnsAndAShortOneGoesAtOnce)
{
    DocumentDisposal disposal;
    bool busy = true;
    int deleted = 0;
    disposal.setWaitWhile([&busy] { return busy; });
    disposal.setDeleted([&deleted] { ++deleted; });

    const QPointer<QTextDocument> shortOne = documentOf(100);
    disposal.dispose(shortOne);
    const QPointer<QTextDocument> longOne = documentOf(DocumentDisposal::piecewiseParagraphs * 2);
    longOne->setPlainText(longOne->toPlainText()); // an undo stack of its own
    disposal.dispose(longOne);
    EXPECT_FALSE(disposal.isIdle());
    // Nothing of it goes while the editor is busy; the short one goes as any deleteLater does.
    EXPECT_TRUE(waitUntil([&] { return shortOne.isNull(); }));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    ASSERT_FALSE(longOne.isNull());
    EXPECT_EQ(longOne->blockCount(), DocumentDisposal::piecewiseParagraphs * 2);

    // The undo history is already gone while every block is still there.
    EXPECT_FALSE(longOne->isUndoAvailable());

    busy = false;
    EXPECT_TRUE(waitUntil([&] { return disposal.isIdle(); }));
    EXPECT_TRUE(longOne.isNull());
    // The callback counts the long document only; the short one went without raising it.
    EXPECT_EQ(deleted, 1);

    // One still waiting goes with the disposal.
    const QPointer<QTextDocument> left = documentOf(DocumentDisposal::piecewiseParagraphs);
    {
        // No events run before the check below, so the destructor itself has to delete the
        // document.
        DocumentDisposal ending;
        ending.dispose(left);
    }
    EXPECT_TRUE(left.isNull());
}
