/*
 * Moves the active tab between its text and its raw bytes, and applies byte edits in between.
 * Entering fills the tab's byte buffer and keeps a snapshot of the text state; a successful byte
 * edit drops that snapshot. Leaving depends on it: if it is still there, the old state comes back;
 * if it is gone, the bytes are decoded again as UTF-8. Byte edits outside the hex view do nothing.
 */
#include "Quorvane/Core/DocumentWindowController.h"

#include "Quorvane/Core/HexBytes.h"

#include "Platform/Unicode.h"

#include <utility>

namespace Quorvane {

bool DocumentWindowController::canApplyTransform() const
{
    return !view_->activeDocument().hexViewEnabled;
}

void DocumentWindowController::setHexView(bool enabled)
{
    if (enabled)
        enterHexView();
    else
        exitHexView();
}

void DocumentWindowController::enterHexView()
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    if (tab.hexViewEnabled)
        return;
    // Stored raw bytes win over a fresh encoding, so a tab that has them shows exactly those.
    // Otherwise the text is encoded: "é" becomes C3 A9.
    if (tab.sourceTextRawBytes) {
        tab.binary = *tab.sourceTextRawBytes;
    } else {
        const QByteArray bytes = tab.editor.toUtf8();
        tab.binary = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    tab.hexEntry = QuorvaneDocumentState::HexEntry{tab.editor, tab.sourceTextEncoding, tab.sourceTextRawBytes,
                                                   tab.isDirty};
    tab.binarySelection = {};
    tab.hexViewEnabled = true;
    runChangeCycle();
}

void DocumentWindowController::exitHexView()
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    if (!tab.hexViewEnabled || tab.isKorvidFile)
        return;
    tab.hexViewEnabled = false;
    if (std::optional<QuorvaneDocumentState::HexEntry> entry = std::exchange(tab.hexEntry, std::nullopt)) {
        // No byte changed: the text comes back as it was, not as a UTF-8 reading of its bytes.
        const bool textChanged = tab.editor != entry->editor;
        tab.editor = std::move(entry->editor);
        tab.sourceTextEncoding = entry->sourceTextEncoding;
        tab.sourceTextRawBytes = std::move(entry->sourceTextRawBytes);
        tab.isDirty = entry->isDirty;
        // With the restored text recorded as already seen, the change cycle does not take it for
        // an edit.
        seen_.editor = tab.editor;
        if (textChanged)
            emit editorTextReplaced();
        runChangeCycle();
        return;
    }
    const std::string_view raw(reinterpret_cast<const char*>(tab.binary.data()), tab.binary.size());
    // Validity is checked on the bytes because the decoded text no longer tells: a replacement
    // character there may stand for a bad sequence or be real content.
    const bool validUtf8 = Platform::isValidUtf8(raw);
    const QString text = lossyUTF8Decode(tab.binary);
    const bool textChanged = text != tab.editor;
    tab.editor = text;
    tab.sourceTextEncoding = DecodedTextEncoding::utf8;
    tab.sourceTextRawBytes = tab.binary;
    tab.rawBytesAreContent = !validUtf8;
    if (!validUtf8) {
        // The lossy text is only shown: the bytes stay the content until the text is edited.
        tab.isDirty = documentContentsDifferFromOriginal(tab);
        seen_.editor = tab.editor;
    }
    if (textChanged)
        emit editorTextReplaced();
    runChangeCycle();
}

void DocumentWindowController::editByte(QStringView offsetText, QStringView valueText)
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    if (!tab.hexViewEnabled)
        return;
    // A refused edit leaves the snapshot and the dirty flag alone. It reports through stateChanged
    // only, since the change cycle of an edit clears the error line.
    if (!Quorvane::editByte(tab.binary, tab.binarySelection, offsetText, valueText)) {
        tab.lastError = QString::fromUtf16(editByteErrorText);
        emit stateChanged();
        return;
    }
    tab.hexEntry = std::nullopt;
    tab.isDirty = true;
    tab.lastError = std::nullopt;
    runChangeCycle();
}

void DocumentWindowController::insertByteAtSelection()
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    if (!tab.hexViewEnabled)
        return;
    insertByte(tab.binary, tab.binarySelection);
    tab.hexEntry = std::nullopt;
    tab.isDirty = true;
    runChangeCycle();
}

void DocumentWindowController::deleteByteAtSelection()
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    // When nothing was deleted the method stops here, so the snapshot survives and leaving the hex
    // view still restores the earlier text.
    if (!tab.hexViewEnabled || !Quorvane::deleteByteAtSelection(tab.binary, tab.binarySelection))
        return;
    tab.hexEntry = std::nullopt;
    tab.isDirty = true;
    runChangeCycle();
}

} // namespace Quorvane
