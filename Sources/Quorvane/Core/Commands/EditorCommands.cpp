/*
 * Carries out the editor and view commands of one window on its active tab. Changes to a tab are
 * made inside a WindowEdit, and the TabChanges a setter returns go to reportTabChanges(), so that
 * the window learns what to refresh. Zoom, word wrap and line numbers are kept twice: the window's
 * view is set first, then the stored setting. Text operations go to the source editor port rather
 * than to the tab's text, except a paste with no editor present.
 */
#include "Quorvane/Core/Commands/EditorCommands.h"

#include "Quorvane/Core/Commands/TabCommands.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Editor/LineBreaks.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quorvane {

void EditorCommands::pasteFromClipboardShortcut()
{
    if (window_.view().activeDocument().hexViewEnabled() || window_.refusesEditWhileLoading())
        return;
    // True means the editor has already put a column block in, so the plain text is not read and
    // `text` stays empty.
    const bool rectangular = window_.editorSelection().editor().pasteFromClipboard();
    std::optional<QString> text;
    if (!rectangular) {
        text = clipboardText_();
        if (!text)
            return;
        // The editor makes the insertion an edit of its own; without one the tab takes it below.
        if (window_.editorSelection().hasEditor()) {
            window_.editorSelection().editor().insertAtSelection(*text, std::nullopt);
            text.reset();
        }
    }
    // Reached after a column block, an editor insertion or a paste still to be made. Only in the
    // last does `text` hold anything, and it is then appended to the tab's text, as there is no
    // selection to put it at.
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    // The change cycle's dirty rule marks the tab.
    TabChanges changes = text ? tab.setText(tab.editor() + *text) : TabChanges();
    // Taken for an editor insertion too, where `changes` is still empty.
    window_.reportTabChanges(tab, changes | tab.takeTextAsUTF8());
    window_.setLastError(std::nullopt);
}

void EditorCommands::showRaw()
{
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.setHideRaw(false));
}

void EditorCommands::toggleHideRaw()
{
    if (!isPreviewCapable(window_.view().effectiveMode()))
        return;
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    WindowEdit edit = window_.beginEdit();
    window_.reportTabChanges(tab, tab.setHideRaw(!tab.hideRaw()));
}

void EditorCommands::toggleImmersivePreview()
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (!tab.hideRaw() || !isPreviewCapable(window_.view().effectiveMode())) {
        window_.beep();
        return;
    }
    WindowEdit edit = window_.beginEdit();
    window_.reportTabChanges(tab, tab.setPreviewChromeHidden(!tab.hidePreviewChrome()));
}

void EditorCommands::promptGoToLine()
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (tab.hexViewEnabled())
        return;
    const QString& text = tab.editor();
    const qsizetype caret = std::clamp<qsizetype>(window_.editorSelection().range().location, 0, text.size());
    // Lines are the editor's, as the caret label and the line numbers count them; a text ending
    // in a line break has an empty last line.
    const qsizetype caretLine = LineBreaks::lineStartsBetween(text, 0, caret) + 1;
    const qsizetype lineCount = caretLine + LineBreaks::lineStartsBetween(text, caret, text.size());
    const QUuid id = window_.view().activeDocument().id();
    const std::optional<QString> answer = window_.prompter().requestText(u"Jump to Line"_s,
        u"Enter a line number from 1 to %1."_s.arg(lineCount), u"Jump"_s, u"Cancel"_s,
        QString::number(caretLine), u"Line number"_s);
    // The answer is for the tab that asked, whichever is shown now.
    if (!answer || !window_.tabs().returnTo(id))
        return;
    bool isNumber = false;
    // Spaces around the number are allowed; an answer that is no whole number closes the prompt
    // without a word. A number outside the offered range is not stopped here but goes to
    // goToLine() as it is.
    const qlonglong line = answer->trimmed().toLongLong(&isNumber, 10);
    if (isNumber)
        window_.editorSelection().editor().goToLine(static_cast<qsizetype>(line));
}

void EditorCommands::setZoom(double zoom)
{
    // NaN compares false with both limits, so std::clamp would hand it through and it would be
    // stored; it becomes 3.0 instead.
    const double clamped = std::isnan(zoom) ? 3.0 : std::clamp(zoom, 0.5, 3.0);
    window_.view().zoom = clamped;
    window_.windowSettings().setEditorZoom(clamped);
}

void EditorCommands::zoomIn()
{
    setZoom(window_.view().zoom * 1.1);
}

void EditorCommands::zoomOut()
{
    // The exact inverse of zoomIn()'s step, so in and out cancel but for rounding. At a limit they
    // do not: 2.9 goes in to 3.0, not 3.19, and back out to about 2.73.
    setZoom(window_.view().zoom * (1 / 1.1));
}

double EditorCommands::storedEditorZoom() const
{
    return window_.windowSettings().editorZoom();
}

bool EditorCommands::storedSyntaxHighlighting() const
{
    return window_.windowSettings().syntaxHighlighting();
}

void EditorCommands::setSyntaxHighlighting(bool enabled)
{
    window_.windowSettings().setSyntaxHighlighting(enabled);
}

void EditorCommands::toggleWordWrap()
{
    // Flips what this window shows, not what is stored, so the setting follows the window the
    // command was given in.
    const bool wrap = !window_.view().editorWordWrap;
    window_.view().editorWordWrap = wrap;
    window_.windowSettings().setEditorWordWrap(wrap);
}

void EditorCommands::toggleLineNumbers()
{
    const bool shown = !window_.view().showLineNumbers;
    window_.view().showLineNumbers = shown;
    window_.windowSettings().setShowLineNumbers(shown);
}

void EditorCommands::cycleModeShortcut()
{
    const auto found
        = std::find(allAppModes.begin(), allAppModes.end(), window_.view().activeDocument().mode());
    // A mode that is not in the list starts again at the first, as the last one does.
    const auto next
        = found == allAppModes.end() || found + 1 == allAppModes.end() ? allAppModes.begin() : found + 1;
    window_.setMode(*next);
}

void EditorCommands::callEditor(void (SourceEditorPort::*operation)())
{
    if (window_.refusesEditWhileLoading())
        return;
    (window_.editorSelection().editor().*operation)();
}

} // namespace Quorvane
