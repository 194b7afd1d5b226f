/*
 * Carries out the window's editing and view commands on behalf of the window whose state it
 * changes. Commands that touch the active tab's content or source visibility end in the window's
 * change cycle, while zoom, word wrap and line numbers update the view and then the stored
 * settings. Work on the caret or selection goes to the editor port that the window's selection
 * object hands out.
 */
#include "Quorvane/Core/Editor/EditorCommands.h"

#include "Quorvane/Core/Editor/LineBreaks.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Window/WindowPrompter.h"
#include "Quorvane/Core/Settings/WindowSettings.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quorvane {

void EditorCommands::pasteFromClipboardShortcut()
{
    if (window_.view_->activeDocument().hexViewEnabled)
        return;
    // The editor gets the first try, for a rectangular paste. Only when it reports false is the
    // clipboard's plain text inserted, and a clipboard without text then ends the command before
    // any tab state changes.
    const bool rectangular = window_.editorSelection_.editor().pasteFromClipboard();
    if (!rectangular) {
        const std::optional<QString> text = clipboardText_();
        if (!text)
            return;
        if (window_.editorSelection_.hasEditor()) {
            window_.editorSelection_.editor().insertAtSelection(*text, std::nullopt);
        } else {
            // With no editor there is no caret to insert at, so the text goes to the end and the
            // tab is marked changed here.
            QuorvaneDocumentState& tab = window_.view_->activeDocument();
            tab.editor += *text;
            tab.isDirty = true;
        }
    }
    QuorvaneDocumentState& tab = window_.view_->activeDocument();
    tab.sourceTextEncoding = DecodedTextEncoding::utf8;
    // The stored bytes no longer match the text. If they were kept, the hex view could open on the
    // content from before the paste.
    tab.sourceTextRawBytes = std::nullopt;
    tab.lastError = std::nullopt;
    window_.runChangeCycle();
}

void EditorCommands::showRaw()
{
    window_.view_->activeDocument().hideRaw = false;
    window_.runChangeCycle();
}

void EditorCommands::toggleHideRaw()
{
    if (!isPreviewCapable(window_.view_->effectiveMode()))
        return;
    QuorvaneDocumentState& tab = window_.view_->activeDocument();
    tab.hideRaw = !tab.hideRaw;
    window_.runChangeCycle();
}

void EditorCommands::toggleImmersivePreview()
{
    QuorvaneDocumentState& tab = window_.view_->activeDocument();
    // The chrome can be toggled only while the source is hidden in a mode with a preview;
    // otherwise the command just beeps.
    if (!tab.hideRaw || !isPreviewCapable(window_.view_->effectiveMode())) {
        emit window_.beepRequested();
        return;
    }
    tab.hidePreviewChrome = !tab.hidePreviewChrome;
    emit window_.stateChanged();
}

void EditorCommands::promptGoToLine()
{
    const QuorvaneDocumentState& tab = window_.view_->activeDocument();
    if (tab.hexViewEnabled)
        return;
    const QString& text = tab.editor;
    // The recorded selection may lie beyond the current text, so it is clamped before it is used
    // as a scan limit.
    const qsizetype caret = std::clamp<qsizetype>(window_.editorSelection_.range().location, 0, text.size());
    // Lines are the editor's, as the caret label and the line numbers count them; a text ending
    // in a line break has an empty last line.
    const qsizetype caretLine = LineBreaks::lineStartsBetween(text, 0, caret) + 1;
    const qsizetype lineCount = caretLine + LineBreaks::lineStartsBetween(text, caret, text.size());
    const std::optional<QString> answer =
        window_.prompter_.requestText(u"Jump to Line"_s, u"Enter a line number from 1 to %1."_s.arg(lineCount),
                              u"Jump"_s, u"Cancel"_s, QString::number(caretLine), u"Line number"_s);
    if (!answer)
        return;
    bool isNumber = false;
    const qlonglong line = answer->trimmed().toLongLong(&isNumber, 10);
    // Text that is not a whole number is ignored without a message. The number is not checked
    // against the offered range here, so goToLine receives it even when it is 0 or above the line
    // count.
    if (isNumber)
        window_.editorSelection_.editor().goToLine(static_cast<qsizetype>(line));
}

void EditorCommands::setZoom(double zoom)
{
    // Clamping cannot catch NaN, since every comparison with it is false, so it is mapped to the
    // upper limit explicitly.
    const double clamped = std::isnan(zoom) ? 3.0 : std::clamp(zoom, 0.5, 3.0);
    window_.view_->zoom = clamped;
    window_.windowSettings_.setEditorZoom(clamped);
}

void EditorCommands::zoomIn()
{
    setZoom(window_.view_->zoom * 1.1);
}

void EditorCommands::zoomOut()
{
    // The inverse factor makes a step out undo a step in, except at a limit: 2.9 zooms in to 3.0,
    // and back out to about 2.73.
    setZoom(window_.view_->zoom * (1 / 1.1));
}

double EditorCommands::storedEditorZoom() const
{
    return window_.windowSettings_.editorZoom();
}

bool EditorCommands::storedSyntaxHighlighting() const
{
    return window_.windowSettings_.syntaxHighlighting();
}

void EditorCommands::setSyntaxHighlighting(bool enabled)
{
    window_.windowSettings_.setSyntaxHighlighting(enabled);
}

void EditorCommands::toggleWordWrap()
{
    const bool wrap = !window_.view_->editorWordWrap;
    window_.view_->editorWordWrap = wrap;
    window_.windowSettings_.setEditorWordWrap(wrap);
}

void EditorCommands::toggleLineNumbers()
{
    const bool shown = !window_.view_->showLineNumbers;
    window_.view_->showLineNumbers = shown;
    window_.windowSettings_.setShowLineNumbers(shown);
}

void EditorCommands::cycleModeShortcut()
{
    const auto found = std::find(allAppModes.begin(), allAppModes.end(), window_.view_->activeDocument().mode);
    // The end test comes first because found + 1 is valid only for a mode that was found. A mode
    // missing from the list and the last mode both lead to the first one.
    const auto next = found == allAppModes.end() || found + 1 == allAppModes.end() ? allAppModes.begin() : found + 1;
    window_.setMode(*next);
}

// The operation runs on whichever editor the selection object returns at the time of the call, so
// callers name an operation without holding an editor.
void EditorCommands::callEditor(void (SourceEditorPort::*operation)())
{
    (window_.editorSelection_.editor().*operation)();
}

} // namespace Quorvane
