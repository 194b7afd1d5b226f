#pragma once

#include "Quorvane/Core/Bytes/FormatEngine.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace Quorvane {

class WindowCommandContext;

// The window's format-engine files: adoption of a launch file, the setup that makes a tab one,
// and the background renders, each checked by the tab's generation when it comes back.
class KorvidController final {
public:
    explicit KorvidController(WindowCommandContext& window);
    KorvidController(const KorvidController&) = delete;
    KorvidController& operator=(const KorvidController&) = delete;

    // A launch's bytes that no extension or signature named a format for become a format-engine
    // tab when the engine's whole detection, in the background, finds one.
    void adoptKorvidFileIfNeeded();
    // The binary format engine; tests hand in their own. Shared with the background work that
    // may outlive the window.
    void setFormatEngine(std::shared_ptr<const FormatEngine> engine) { engine_ = std::move(engine); }
    const FormatEngine& formatEngine() const { return *engine_; }
    std::shared_ptr<const FormatEngine> sharedFormatEngine() const { return engine_; }
    // Makes the tab show a format-engine file: its bytes (one shared buffer) in the hex grid, the
    // engine's rendering in the preview, rendered in the background. `specOverride` is the format
    // the extension named or the user chose; none when it was detected. The tab's mode is left to
    // the render.
    void setUpKorvidFile(QuorvaneDocumentState& tab, const QUrl& url, SharedBytes bytes,
        std::optional<DiskVersion> version, const QString& detectedFormat,
        std::optional<QString> specOverride);
    // Renders the active format-engine tab's file again, off the main thread; a result that
    // arrives after newer work for the same tab started is dropped.
    void refreshKorvidRender();
    // The same for a tab that need not be the active one.
    void refreshKorvidRender(QuorvaneDocumentState& tab);
    // Starts the render of a format-engine tab that has none yet.
    void renderKorvidIfMissing(QuorvaneDocumentState& tab);
    // The Re-parse menu: a format name, or none for Auto-detect (which reads and detects the
    // file again, keeping the old format when that fails).
    void reparseKorvid(std::optional<QString> format);
    std::vector<QString> availableKorvidFormats() const { return engine_->availableFormats(); }
    // The preview's "Save and Update": the bytes to the file (Save As without one), then a render.
    void saveAndUpdate();

private:
    WindowCommandContext& window_;
    std::shared_ptr<const FormatEngine> engine_;
};

} // namespace Quorvane
