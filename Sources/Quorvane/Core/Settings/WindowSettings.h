#pragma once

#include "Quorvane/Core/Document/InvocationPayload.h"
#include "Quorvane/Core/Settings/SettingsStore.h"

#include <QUrl>

#include <optional>
#include <vector>

namespace Quorvane {

class CommandBus;

// The main window's frame: origin and size in screen points, the same shape as a launch's origin.
using WindowFrame = OriginFrame;

// Typed reads and writes of the stored preferences that a document window needs. Nothing is
// cached: each getter reads its key now and answers its default when the key holds no value. Each
// setter stores its key first, then posts the matching changed notification, if it has one.
class WindowSettings {
public:
    WindowSettings(SettingsStore& store, CommandBus& bus)
        : store_(store)
        , bus_(bus)
    {
    }

    bool editorWordWrap() const; // "QuorvaneEditorWordWrap", true
    bool showLineNumbers() const; // "QuorvaneShowLineNumbers", false
    bool highlightCurrentLine() const; // "QuorvaneHighlightCurrentLine", true
    bool hideRawOnOpenMarkdown() const; // "QuorvaneHideRawOnOpenMarkdown", false
    bool hideRawOnOpenHTML() const; // "QuorvaneHideRawOnOpenHTML", false
    bool hideRawOnOpenSVG() const; // "QuorvaneHideRawOnOpenSVG", false
    bool hideRawOnOpenMermaid() const; // "QuorvaneHideRawOnOpenMermaid", false
    bool syntaxHighlighting() const; // "QuorvaneSyntaxHighlighting", true
    // "QuorvaneEditorZoom" as stored, unclamped; an absent key, 0 or an unreadable value is 1.0.
    double editorZoom() const;
    bool alwaysOnTop() const; // "QuorvaneAlwaysOnTop", true
    // "QuorvaneAutomaticUpdateChecks", true: kept, though no updater reads it (updates come from
    // the package manager).
    bool automaticUpdateChecks() const;
    // "QuorvaneWindowFrame" as "{{x, y}, {width, height}}"; none when absent, unreadable or all zero.
    std::optional<WindowFrame> savedFrame() const;

    void setEditorZoom(double zoom); // zoomChanged
    void setEditorWordWrap(bool wrap); // editorWordWrapChanged
    void setShowLineNumbers(bool shown); // lineNumbersChanged
    void setSyntaxHighlighting(bool enabled); // syntaxHighlightingChanged
    void setAlwaysOnTop(bool onTop); // stayOnTopChanged
    void setHighlightCurrentLine(bool highlight); // currentLineHighlightChanged
    void setAutomaticUpdateChecks(bool enabled); // automaticUpdateChecksChanged
    // "QuorvaneHideRawOnOpen" followed by Markdown, HTML, SVG or Mermaid; no notification.
    void setHideRawOnOpen(const QString& kind, bool hide);
    void setLastOpenedFilePath(const QString& path); // "QuorvaneLastOpenedFilePath"; no notification
    void setSavedFrame(const WindowFrame& frame); // no notification

private:
    bool boolean(const QString& key, bool fallback) const;

    SettingsStore& store_;
    CommandBus& bus_;
};

// The recently opened files under "QuorvaneRecentFiles": absolute paths, newest first, at most ten.
class RecentFiles {
public:
    explicit RecentFiles(SettingsStore& store)
        : store_(store)
    {
    }

    static constexpr qsizetype maxCount = 10;

    // The stored files that still exist, newest first; the store is left as it is.
    std::vector<QUrl> urls() const;
    // Puts the file first, once; missing files are not checked here.
    void add(const QUrl& file);

private:
    QStringList stored() const;

    SettingsStore& store_;
};

} // namespace Quorvane
