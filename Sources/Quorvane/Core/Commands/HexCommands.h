#pragma once

#include "Quorvane/Core/Bytes/HexBytes.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>

namespace Quorvane {

class WindowCommandContext;

// The hex view of the active tab and its byte edits; the edits do nothing outside it.
class HexCommands final {
public:
    explicit HexCommands(WindowCommandContext& window)
        : window_(window)
    {
    }
    HexCommands(const HexCommands&) = delete;
    HexCommands& operator=(const HexCommands&) = delete;

    void setHexView(bool enabled);
    void enterHexView();
    // A format-engine tab stays in the hex view. Bytes of readInBackgroundFrom or more are read
    // as text on a worker: the view changes once they are read, and not at all when the tab,
    // its bytes or its view changed first, or another request came.
    void exitHexView();
    static constexpr std::size_t readInBackgroundFrom = 1 << 20;
    // The Edit Byte answer; a refusal goes to the error line.
    void editByte(QStringView offsetText, QStringView valueText);
    void insertByteAtSelection();
    void deleteByteAtSelection();
    // The Edit Byte alert, then editByte(); nothing outside the hex view or on Cancel.
    void promptEditByte();
    // The byte-find prompt; a confirmed query becomes the process's last one and runs.
    void promptHexFind();
    // Jumps to an address or selects the next occurrence, reporting in the error line.
    void runHexFind(const HexFindQuery& query);
    // Find Next in the hex view: the last query again, or the prompt when there is none.
    void findNextInHex();
    // The grid's writes: a clicked byte, the picker's width, and the first fit.
    void setBinarySelection(IndexRange selection);
    void setHexWidth(int width);
    void fitHexWidth(int width);

private:
    // Leaving the hex view for a text that shows bytes as U+FFFD says how many in the error line.
    void sayUnreadableBytes();

    // Bytes read as text on a worker.
    struct Reading {
        QString text;
        qsizetype unreadable = 0;
    };

    WindowCommandContext& window_;
    // Counts the requests to leave the hex view: only the last one's reading shows.
    std::int64_t readingRequest_ = 0;
};

} // namespace Quorvane
