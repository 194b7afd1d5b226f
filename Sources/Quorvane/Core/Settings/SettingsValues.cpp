/*
 * Gathers the Settings window's starting values and works out its height. Most values come through
 * the typed getters of WindowSettings; the default mode and output are read from the store by key.
 */
#include "Quorvane/Core/Settings/SettingsValues.h"

#include "Quorvane/Core/Settings/SettingsKeys.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Settings/WindowSettings.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quorvane {

SettingsValues SettingsValues::read(const WindowSettings& settings, const SettingsStore& store,
    const RecentFiles& recent, QString shellAliasStatus)
{
    SettingsValues values;
    values.alwaysOnTop = settings.alwaysOnTop();
    values.syntaxHighlighting = settings.syntaxHighlighting();
    values.editorWordWrap = settings.editorWordWrap();
    values.showLineNumbers = settings.showLineNumbers();
    values.highlightCurrentLine = settings.highlightCurrentLine();
    values.automaticUpdateChecks = settings.automaticUpdateChecks();
    values.defaultMode = defaultModeFromStored(store.value(SettingsKeys::defaultMode));
    // With nothing stored, the "copyOnly" of the struct stays; a stored text is taken unchecked.
    if (const std::optional<QVariant> output = store.value(SettingsKeys::defaultOutput))
        values.defaultOutput = output->toString();
    values.hideRawOnOpenMarkdown = settings.hideRawOnOpenMarkdown();
    values.hideRawOnOpenHTML = settings.hideRawOnOpenHTML();
    values.hideRawOnOpenSVG = settings.hideRawOnOpenSVG();
    values.hideRawOnOpenMermaid = settings.hideRawOnOpenMermaid();
    values.recentCount = static_cast<int>(recent.urls().size());
    values.shellAliasStatus = std::move(shellAliasStatus);
    return values;
}

AppMode SettingsValues::defaultModeFromStored(const std::optional<QVariant>& stored)
{
    const QString text = stored ? stored->toString().toLower() : u"auto"_s;
    return modeRequestFromName(text).mode;
}

int SettingsValues::contentHeight(double fittingHeight, std::optional<double> visibleHeight)
{
    // The screen limit wins over the 420 minimum, and 360 wins over the screen. Without a screen
    // the limit is 720, so a form of 300 gets 420 and one of 800 gets 720; a visible height of 400
    // limits to 320, which 360 then raises.
    const double limit = std::floor(visibleHeight.value_or(900) * 0.8);
    return static_cast<int>(std::max(360.0, std::min(limit, std::max(fittingHeight, 420.0))));
}

} // namespace Quorvane
