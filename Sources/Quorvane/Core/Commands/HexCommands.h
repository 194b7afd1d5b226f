#pragma once

#include "Quorvane/Core/Bytes/HexBytes.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QStringView>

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
    // A format-engine tab stays in the hex view.
    void exitHexView();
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

    WindowCommandContext& window_;
};

} // namespace Quorvane
