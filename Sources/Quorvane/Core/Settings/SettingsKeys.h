#pragma once

#include <QString>

// The keys of the app's stored preferences, spelled as the settings file holds them; every reader
// and writer of a preference names it through these.
namespace Quorvane::SettingsKeys {

inline const QString alwaysOnTop = QStringLiteral("QuorvaneAlwaysOnTop");
inline const QString automaticUpdateChecks = QStringLiteral("QuorvaneAutomaticUpdateChecks");
inline const QString defaultMode
    = QStringLiteral("QuorvaneDefaultMode"); // a mode's raw value, "auto" or "hex"
inline const QString defaultOutput
    = QStringLiteral("QuorvaneDefaultOutput"); // an output behaviour's raw value
inline const QString editorWordWrap = QStringLiteral("QuorvaneEditorWordWrap");
inline const QString editorZoom = QStringLiteral("QuorvaneEditorZoom");
inline const QString highlightCurrentLine = QStringLiteral("QuorvaneHighlightCurrentLine");
// Followed by the kind of page: Markdown, HTML, SVG or Mermaid.
inline const QString hideRawOnOpen = QStringLiteral("QuorvaneHideRawOnOpen");
inline const QString hideRawOnOpenMarkdown = QStringLiteral("QuorvaneHideRawOnOpenMarkdown");
inline const QString hideRawOnOpenHTML = QStringLiteral("QuorvaneHideRawOnOpenHTML");
inline const QString hideRawOnOpenSVG = QStringLiteral("QuorvaneHideRawOnOpenSVG");
inline const QString hideRawOnOpenMermaid = QStringLiteral("QuorvaneHideRawOnOpenMermaid");
inline const QString lastOpenedFilePath = QStringLiteral("QuorvaneLastOpenedFilePath");
inline const QString pagelessPDFWidth = QStringLiteral("QuorvanePagelessPDFWidth"); // points
inline const QString pendingReloadFilePath = QStringLiteral("QuorvanePendingReloadFilePath");
inline const QString recentFiles = QStringLiteral("QuorvaneRecentFiles");
inline const QString showLineNumbers = QStringLiteral("QuorvaneShowLineNumbers");
inline const QString syntaxHighlighting = QStringLiteral("QuorvaneSyntaxHighlighting");
inline const QString windowFrame = QStringLiteral("QuorvaneWindowFrame"); // "{{x, y}, {width, height}}"

} // namespace Quorvane::SettingsKeys
