#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QTextDocument;
class QTimer;

namespace Quorvane {

// Lets go of the editor's documents. Deleting one of a million paragraphs holds the window's
// thread for some 200 ms: a long one is emptied from its end a piece at a time on later turns,
// each piece about half a frame's time, and deleted once short.
class DocumentDisposal final : public QObject {
    Q_OBJECT

public:
    DocumentDisposal();
    ~DocumentDisposal() override;

    // A document of fewer paragraphs goes at once.
    static constexpr int piecewiseParagraphs = 20'000;

    // The pieces wait while this holds: a text going into the editor meanwhile would take the
    // room a freed buffer leaves, and be copied there as it grows.
    void setWaitWhile(std::function<bool()> busy) { busy_ = std::move(busy); }
    // Called after each document is deleted.
    void setDeleted(std::function<void()> deleted) { deleted_ = std::move(deleted); }
    // Takes `document`, which nothing shows or keeps any more.
    void dispose(QTextDocument* document);
    bool isIdle() const { return documents_.empty(); }

private:
    void removeNextPieces();

    std::vector<QPointer<QTextDocument>> documents_;
    std::function<bool()> busy_;
    std::function<void()> deleted_;
    QTimer* timer_;
    int piece_ = 2048; // paragraphs
};

} // namespace Quorvane
