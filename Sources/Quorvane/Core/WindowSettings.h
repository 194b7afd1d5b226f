#pragma once

#include "Quorvane/Core/SettingsStore.h"

namespace Quorvane {

// Typed reads of the stored preferences that a document window needs. Nothing is cached: each
// getter reads its key now and answers its default when the key holds no value.
class WindowSettings {
public:
    explicit WindowSettings(const SettingsStore& store) : store_(store) {}

    bool editorWordWrap() const;        // "QuorvaneEditorWordWrap", true
    bool showLineNumbers() const;       // "QuorvaneShowLineNumbers", false
    bool highlightCurrentLine() const;  // "QuorvaneHighlightCurrentLine", true
    bool hideRawOnOpenMarkdown() const; // "QuorvaneHideRawOnOpenMarkdown", false
    bool hideRawOnOpenHTML() const;     // "QuorvaneHideRawOnOpenHTML", false
    bool hideRawOnOpenSVG() const;      // "QuorvaneHideRawOnOpenSVG", false
    bool hideRawOnOpenMermaid() const;  // "QuorvaneHideRawOnOpenMermaid", false
    bool syntaxHighlighting() const;    // "QuorvaneSyntaxHighlighting", true
    // "QuorvaneEditorZoom" as stored, unclamped; an absent key, 0 or an unreadable value is 1.0.
    double editorZoom() const;

private:
    bool boolean(const QString& key, bool fallback) const;

    const SettingsStore& store_;
};

} // namespace Quorvane
