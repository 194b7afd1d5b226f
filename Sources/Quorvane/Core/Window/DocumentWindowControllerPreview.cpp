/*
 * Writes preview settings and scratch text to whichever document is active, then emits
 * stateChanged; only the scratch text setter skips the signal when the value is the same.
 */
#include "Quorvane/Core/Window/DocumentWindowController.h"

namespace Quorvane {

void DocumentWindowController::setPreviewBackground(PreviewBackground background)
{
    view_->activeDocument().svgPreviewBackground = background;
    emit stateChanged();
}

void DocumentWindowController::setPreviewFrame(bool frame)
{
    view_->activeDocument().svgPreviewFrame = frame;
    emit stateChanged();
}

void DocumentWindowController::setScratchText(QString text)
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    if (tab.scratchText == text)
        return;
    tab.scratchText = std::move(text);
    emit stateChanged();
}

} // namespace Quorvane
