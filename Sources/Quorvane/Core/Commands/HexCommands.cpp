#include "Quorvane/Core/Commands/HexCommands.h"

#include "Quorvane/Core/Bytes/HexBytes.h"
#include "Quorvane/Core/Commands/TabCommands.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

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
    if (tab.hexViewEnabled || window_.refusesEditWhileLoading())
        return;
    WindowEdit edit = window_.beginEdit();
    if (tab.sourceTextRawBytes) {
        tab.binary = *tab.sourceTextRawBytes;
    } else {
        const QByteArray bytes = tab.editor.toUtf8();
        tab.binary = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    tab.hexEntry = QuorvaneDocumentState::HexEntry { tab.editor, tab.sourceTextEncoding,
        tab.sourceTextRawBytes, tab.isDirty, tab.unreadableByteCount };
    tab.binarySelection = {};
    tab.hexViewEnabled = true;
}

void HexCommands::exitHexView()
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.hexViewEnabled || tab.isKorvidFile || window_.refusesEditWhileLoading())
        return;
    WindowEdit edit = window_.beginEdit();
    tab.hexViewEnabled = false;
    if (std::optional<QuorvaneDocumentState::HexEntry> entry = std::exchange(tab.hexEntry, std::nullopt)) {
        // No byte changed: the text comes back as it was, not as a UTF-8 reading of its bytes.
        const bool textChanged = tab.editor != entry->editor;
        tab.editor = std::move(entry->editor);
        tab.sourceTextEncoding = entry->sourceTextEncoding;
        tab.sourceTextRawBytes = std::move(entry->sourceTextRawBytes);
        tab.isDirty = entry->isDirty;
        tab.unreadableByteCount = entry->unreadableByteCount;
        window_.showEditorTextAsUnedited();
        if (textChanged)
            window_.reportEditorTextReplaced();
        edit.finish();
        sayUnreadableBytes();
        return;
    }
    const qsizetype unreadable = unreadableUTF8ByteCount(tab.binary);
    const bool validUtf8 = unreadable == 0;
    const QString text = lossyUTF8Decode(tab.binary);
    const bool textChanged = text != tab.editor;
    tab.editor = text;
    tab.sourceTextEncoding = DecodedTextEncoding::utf8;
    tab.sourceTextRawBytes = tab.binary;
    tab.rawBytesAreContent = !validUtf8;
    if (!validUtf8) {
        // The lossy text is only shown: the bytes stay the content until the text is edited.
        tab.isDirty = window_.contentsDifferFromOriginal(tab);
        window_.showEditorTextAsUnedited();
    }
    // Bytes that are all UTF-8 keep what an earlier reading lost: their U+FFFD came from it.
    if (!validUtf8)
        tab.unreadableByteCount = unreadable;
    if (textChanged)
        window_.reportEditorTextReplaced();
    edit.finish();
    sayUnreadableBytes();
}

void HexCommands::sayUnreadableBytes()
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (tab.unreadableByteCount == 0)
        return;
    window_.setLastError(
        u"%1 bytes could not be read as UTF-8 and show as U+FFFD."_s.arg(tab.unreadableByteCount));
}

void HexCommands::editByte(QStringView offsetText, QStringView valueText)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.hexViewEnabled || window_.refusesEditWhileLoading())
        return;
    WindowEdit edit = window_.beginEdit();
    if (!Quorvane::editByte(tab.binary, tab.binarySelection, offsetText, valueText)) {
        edit.finish();
        window_.setLastError(QString::fromUtf16(editByteErrorText));
        return;
    }
    tab.hexEntry = std::nullopt;
    tab.isDirty = true;
    window_.setLastError(std::nullopt);
}

void HexCommands::insertByteAtSelection()
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.hexViewEnabled || window_.refusesEditWhileLoading())
        return;
    WindowEdit edit = window_.beginEdit();
    insertByte(tab.binary, tab.binarySelection);
    tab.hexEntry = std::nullopt;
    tab.isDirty = true;
}

void HexCommands::deleteByteAtSelection()
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.hexViewEnabled || window_.refusesEditWhileLoading())
        return;
    WindowEdit edit = window_.beginEdit();
    if (!Quorvane::deleteByteAtSelection(tab.binary, tab.binarySelection))
        return;
    tab.hexEntry = std::nullopt;
    tab.isDirty = true;
}

void HexCommands::promptEditByte()
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.hexViewEnabled || window_.refusesEditWhileLoading())
        return;
    const QUuid id = tab.id;
    const std::optional<std::pair<QString, QString>> answer = window_.prompter().requestByteEdit(
        u"0x"_s + QString::number(tab.binarySelection.location, 16).toUpper());
    // The byte is the asking tab's, whichever tab is shown when the answer comes.
    if (answer && window_.tabs().returnTo(id))
        editByte(answer->first, answer->second);
}

void HexCommands::promptHexFind()
{
    if (!window_.view().activeDocument().hexViewEnabled)
        return;
    const std::optional<HexFindQuery>& last = lastHexQuery();
    const std::optional<QString> answer = window_.prompter().requestText(u"Find in bytes"_s,
        u"Address (0x\u2026/decimal), hex pattern (AB CD EF), or text. Quote a string with \" to disambiguate."_s,
        u"Find Next"_s, u"Cancel"_s, last ? last->raw : QString(),
        u"e.g. 0x100  \u00b7  AB CD EF  \u00b7  \"hello\""_s);
    if (!answer)
        return;
    const std::optional<HexFindQuery> query = makeHexFindQuery(*answer);
    if (!query)
        return;
    lastHexQuery() = query;
    runHexFind(*query);
}

void HexCommands::runHexFind(const HexFindQuery& query)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.hexViewEnabled)
        return;
    const HexFindOutcome outcome = Quorvane::runHexFind(query, tab.binary, tab.binarySelection);
    tab.binarySelection = outcome.selection;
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
    window_.view().activeDocument().binarySelection = selection;
}

void HexCommands::setHexWidth(int width)
{
    WindowEdit edit = window_.beginEdit();
    window_.view().activeDocument().hexWidth = width;
}

void HexCommands::fitHexWidth(int width)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (tab.hexWidthAutoset)
        return;
    WindowEdit edit = window_.beginEdit();
    tab.hexWidth = width;
    tab.hexWidthAutoset = true;
}

} // namespace Quorvane
