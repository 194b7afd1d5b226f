/*
 * Switches the active tab between its text and its bytes, and edits, selects and searches those
 * bytes. The byte edits follow one pattern: check that the tab is in the hex view and the window
 * accepts edits, open a WindowEdit, let the tab make the change, then hand the resulting
 * TabChanges to reportTabChanges. Leaving the view may finish later on a worker, so that path
 * carries a request number and checks the tab again before it shows anything. Messages for the
 * user go through setLastError.
 */
#include "Quorvane/Core/Commands/HexCommands.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Bytes/HexBytes.h"
#include "Quorvane/Core/Commands/TabCommands.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

void HexCommands::setHexView(bool enabled)
{
    if (enabled)
        enterHexView();
    else
        exitHexView();
}

void HexCommands::enterHexView()
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (tab.hexViewEnabled() || window_.refusesEditWhileLoading())
        return;
    WindowEdit edit = window_.beginEdit();
    window_.reportTabChanges(tab, tab.enterHexView());
}

// There are three ways out: a tab that still has its hex entry gets its old text back, a small
// byte buffer is decoded here, and a large one is decoded on the runner.
void HexCommands::exitHexView()
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.hexViewEnabled() || tab.isKorvidFile() || window_.refusesEditWhileLoading())
        return;
    // Raised before the branches below, so leaving by any of them also retires a reading that is
    // still running.
    const std::int64_t request = ++readingRequest_;
    // No byte changed: the text comes back as it was, not as a UTF-8 reading of its bytes.
    if (tab.hexEntry()) {
        WindowEdit edit = window_.beginEdit();
        window_.reportTabChanges(tab, shownUnedited(tab.leaveHexViewUnedited()));
        edit.finish();
        sayUnreadableBytes();
        return;
    }
    // Reading many megabytes takes the window's thread a good part of a frame or more: a worker
    // reads them, and the text shows once it is through, unless the bytes, the tab or the view
    // changed meanwhile.
    auto reading = std::make_shared<Reading>();
    // The reading works on this handle, and the show step later compares storage with it: replaced
    // bytes fail that test even if their content is equal.
    const SharedBytes bytes = tab.binary();
    const auto read = [reading, bytes] {
        reading->unreadable = unreadableUTF8ByteCount(bytes);
        reading->text = lossyUTF8Decode(bytes);
    };
    // Holds the tab's id instead of the reference above, since the documents may change before
    // this runs; the active document is fetched afresh inside.
    const auto show = [this, reading, bytes, request, id = tab.id()] {
        QuorvaneDocumentState& shown = window_.view().activeDocument();
        if (request != readingRequest_ || shown.id() != id || !shown.hexViewEnabled()
            || !shown.binary().sharesStorageWith(bytes) || window_.refusesEditWhileLoading())
            return;
        WindowEdit edit = window_.beginEdit();
        const qsizetype unreadable = reading->unreadable;
        // The text is moved out of the reading, so this step can run only once per reading.
        const TabChanges left = shown.leaveHexViewAsText(std::move(reading->text), unreadable);
        // The lossy text is only shown: the bytes stay the content until the text is edited.
        window_.reportTabChanges(shown, unreadable > 0 ? shownUnedited(left) : left);
        edit.finish();
        sayUnreadableBytes();
    };
    // The limit is 1 << 20: 1,048,575 bytes are read right here, 1,048,576 go to the runner. Both
    // routes use the same two steps, so the checks in show apply to both.
    if (bytes.size() < readInBackgroundFrom) {
        read();
        show();
        return;
    }
    window_.runner().run(read, &window_.lifetime(), show);
}

// Reads the count from the tab, so it must run after the tab has left the hex view. A count of
// zero leaves the error line as it is.
void HexCommands::sayUnreadableBytes()
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (tab.unreadableByteCount() == 0)
        return;
    window_.setLastError(
        u"%1 bytes could not be read as UTF-8 and show as U+FFFD."_s.arg(tab.unreadableByteCount()));
}

void HexCommands::editByte(QStringView offsetText, QStringView valueText)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.hexViewEnabled() || window_.refusesEditWhileLoading())
        return;
    WindowEdit edit = window_.beginEdit();
    const TabChanges changes = tab.editBytes([&](SharedBytes& bytes, IndexRange& selection) {
        return Quorvane::editByte(bytes, selection, offsetText, valueText);
    });
    window_.reportTabChanges(tab, changes);
    // Changes that test false mean the offset or value was refused: the edit is finished first,
    // then the message is set. An accepted edit clears any earlier message instead.
    if (!changes) {
        edit.finish();
        window_.setLastError(QString::fromUtf16(editByteErrorText));
        return;
    }
    window_.setLastError(std::nullopt);
}

void HexCommands::insertByteAtSelection()
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.hexViewEnabled() || window_.refusesEditWhileLoading())
        return;
    WindowEdit edit = window_.beginEdit();
    window_.reportTabChanges(tab, tab.editBytes([](SharedBytes& bytes, IndexRange& selection) {
        insertByte(bytes, selection);
        return true;
    }));
}

void HexCommands::deleteByteAtSelection()
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.hexViewEnabled() || window_.refusesEditWhileLoading())
        return;
    WindowEdit edit = window_.beginEdit();
    // The Quorvane:: prefix picks the free function; the bare name would find this member instead.
    window_.reportTabChanges(tab, tab.editBytes(&Quorvane::deleteByteAtSelection));
}

void HexCommands::promptEditByte()
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.hexViewEnabled() || window_.refusesEditWhileLoading())
        return;
    const QUuid id = tab.id();
    // The prompt names the selected offset in hex. Only the digits are upper-cased, so location 26
    // reads 0x1A and the prefix keeps its small x.
    const std::optional<std::pair<QString, QString>> answer = window_.prompter().requestByteEdit(
        u"0x"_s + QString::number(tab.binarySelection().location, 16).toUpper());
    // The byte is the asking tab's, whichever tab is shown when the answer comes.
    if (answer && window_.tabs().returnTo(id))
        editByte(answer->first, answer->second);
}

void HexCommands::promptHexFind()
{
    if (!window_.view().activeDocument().hexViewEnabled())
        return;
    const std::optional<HexFindQuery>& last = lastHexQuery();
    const std::optional<QString> answer = window_.prompter().requestText(u"Find in bytes"_s,
        u"Address (0x\u2026/decimal), hex pattern (AB CD EF), or text. Quote a string with \" to disambiguate."_s,
        u"Find Next"_s, u"Cancel"_s, last ? last->raw : QString(),
        u"e.g. 0x100  \u00b7  AB CD EF  \u00b7  \"hello\""_s);
    if (!answer)
        return;
    // An answer that makes no query ends here, before the last query is replaced, so Find Next
    // still repeats the earlier one.
    const std::optional<HexFindQuery> query = makeHexFindQuery(*answer);
    if (!query)
        return;
    lastHexQuery() = query;
    runHexFind(*query);
}

void HexCommands::runHexFind(const HexFindQuery& query)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.hexViewEnabled())
        return;
    // The search starts from the current selection, which is what lets a repeated query move on.
    // Selection and error are both taken from the outcome, so a message from an earlier search
    // does not linger.
    const HexFindOutcome outcome = Quorvane::runHexFind(query, tab.binary(), tab.binarySelection());
    WindowEdit edit = window_.beginViewEdit();
    window_.reportTabChanges(tab, tab.setBinarySelection(outcome.selection));
    window_.setLastError(outcome.error);
}

void HexCommands::findNextInHex()
{
    if (const std::optional<HexFindQuery> query = lastHexQuery())
        runHexFind(*query);
    else
        promptHexFind();
}

void HexCommands::setBinarySelection(IndexRange selection)
{
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.setBinarySelection(selection));
}

void HexCommands::setHexWidth(int width)
{
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.setHexWidth(width));
}

// A tab already marked as autoset keeps its width, and no edit is opened for it.
void HexCommands::fitHexWidth(int width)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (tab.hexWidthAutoset())
        return;
    WindowEdit edit = window_.beginEdit();
    window_.reportTabChanges(tab, tab.fitHexWidth(width));
}

} // namespace Quorvane
