#pragma once

#include "Quorvane/Core/Document/AppMode.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace Quorvane {

class RecentFiles;
class SettingsStore;
class WindowSettings;

// What the Settings window shows when it is made; read once, not followed afterwards.
struct SettingsValues {
    bool alwaysOnTop = true;
    bool syntaxHighlighting = true;
    bool editorWordWrap = true;
    bool showLineNumbers = false;
    bool highlightCurrentLine = true;
    bool automaticUpdateChecks = true;
    AppMode defaultMode = AppMode::automatic;
    QString defaultOutput = QStringLiteral("copyOnly");
    bool hideRawOnOpenMarkdown = false;
    bool hideRawOnOpenHTML = false;
    bool hideRawOnOpenSVG = false;
    bool hideRawOnOpenMermaid = false;
    int recentCount = 0;
    QString shellAliasStatus;

    static SettingsValues read(const WindowSettings& settings, const SettingsStore& store,
        const RecentFiles& recent, QString shellAliasStatus);

    // The stored "QuorvaneDefaultMode" as shown: lower-cased, "hex" is Plain, a text naming no
    // mode is Auto, nothing stored is Auto.
    static AppMode defaultModeFromStored(const std::optional<QVariant>& stored);

    // The window's content height: at most 80% of the screen's visible height (900 when there
    // is no screen), else the form's fitting height but at least 420; never below 360.
    static int contentHeight(double fittingHeight, std::optional<double> visibleHeight);
};

} // namespace Quorvane
