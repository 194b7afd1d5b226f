#pragma once

#include "Quorvane/Core/Editor/EditorSelection.h"

#include <QString>

#include <functional>
#include <optional>

namespace Quorvane {

class WindowCommandContext;

// The editor and view commands: paste, the raw and immersive views, go to line, zoom, wrap,
// line numbers, colouring and the mode shortcut.
class EditorCommands final {
public:
    explicit EditorCommands(WindowCommandContext& window)
        : window_(window)
    {
    }
    EditorCommands(const EditorCommands&) = delete;
    EditorCommands& operator=(const EditorCommands&) = delete;

    // Paste into the source editor: a column block from the clipboard first, else its plain
    // text at the selection. Nothing in the hex view, nor while the tab's file loads.
    void pasteFromClipboardShortcut();
    // Reads the clipboard's plain text; the window installs the desktop's.
    void setClipboardTextReader(std::function<std::optional<QString>()> reader)
    {
        clipboardText_ = std::move(reader);
    }

    void showRaw();
    // Hides or shows the source in a mode with a rendered view; elsewhere nothing.
    void toggleHideRaw();
    // While the source is hidden in such a mode, hides or shows the chrome; otherwise beeps.
    void toggleImmersivePreview();
    // Asks for a line number and puts the editor's caret at its start.
    void promptGoToLine();
    // Calls one of the source editor's editing operations; none while the tab's file loads.
    void callEditor(void (SourceEditorPort::*operation)());

    // Zoom is kept within 0.5 to 3.0, stored and announced to every editor; the wrap and
    // line-number switches are stored and announced, and every window adopts them.
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void zoomReset() { setZoom(1.0); }
    void toggleWordWrap();
    void toggleLineNumbers();
    // The tab's own mode becomes the next one, after the last the first.
    void cycleModeShortcut();
    // The stored zoom, for an announcement that carries none.
    double storedEditorZoom() const;
    // The colouring switch as stored now; the editors read it at every pass.
    bool storedSyntaxHighlighting() const;
    // Stores the colouring switch and announces it to every window.
    void setSyntaxHighlighting(bool enabled);

private:
    WindowCommandContext& window_;
    std::function<std::optional<QString>()> clipboardText_ = [] { return std::optional<QString>(); };
};

} // namespace Quorvane
