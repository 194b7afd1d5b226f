/*
 * Reads and writes a document window's preferences, the window frame and the recent files, all
 * through one SettingsStore. Values may come back from the store as text whatever type was
 * written, so the getters parse them and fall back to a default when the key is missing. Setters
 * with a notification post it on the command bus once the value is stored. RecentFiles works on
 * the stored list alone and posts nothing.
 */
#include "Quorvane/Core/Settings/WindowSettings.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Settings/SettingsKeys.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Quorvane {

// The fallback stands in only for a missing key. A stored text that is neither yes, true nor a
// number is false, even where the fallback is true: "Yes" and "1" are true, "0.0" and "on" are
// false.
bool WindowSettings::boolean(const QString& key, bool fallback) const
{
    const std::optional<QVariant> stored = store_.value(key);
    if (!stored)
        return fallback;
    // An INI file hands every value back as text: true when it reads as yes, true or a non-zero number.
    if (stored->typeId() == QMetaType::Bool)
        return stored->toBool();
    const QString text = stored->toString().trimmed().toLower();
    if (text == u"yes" || text == u"true")
        return true;
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    return isNumber && number != 0;
}

bool WindowSettings::editorWordWrap() const
{
    return boolean(SettingsKeys::editorWordWrap, true);
}
bool WindowSettings::showLineNumbers() const
{
    return boolean(SettingsKeys::showLineNumbers, false);
}
bool WindowSettings::highlightCurrentLine() const
{
    return boolean(SettingsKeys::highlightCurrentLine, true);
}
bool WindowSettings::hideRawOnOpenMarkdown() const
{
    return boolean(SettingsKeys::hideRawOnOpenMarkdown, false);
}
bool WindowSettings::hideRawOnOpenHTML() const
{
    return boolean(SettingsKeys::hideRawOnOpenHTML, false);
}
bool WindowSettings::hideRawOnOpenSVG() const
{
    return boolean(SettingsKeys::hideRawOnOpenSVG, false);
}
bool WindowSettings::hideRawOnOpenMermaid() const
{
    return boolean(SettingsKeys::hideRawOnOpenMermaid, false);
}
bool WindowSettings::syntaxHighlighting() const
{
    return boolean(SettingsKeys::syntaxHighlighting, true);
}

double WindowSettings::editorZoom() const
{
    const std::optional<QVariant> stored = store_.value(SettingsKeys::editorZoom);
    if (!stored)
        return 1.0;
    bool isNumber = false;
    // A negative number passes through here, so limits on the zoom are up to the caller.
    const double zoom = stored->toString().trimmed().toDouble(&isNumber);
    return isNumber && zoom != 0 ? zoom : 1.0;
}

bool WindowSettings::alwaysOnTop() const
{
    return boolean(SettingsKeys::alwaysOnTop, true);
}
bool WindowSettings::automaticUpdateChecks() const
{
    return boolean(SettingsKeys::automaticUpdateChecks, true);
}

void WindowSettings::setAlwaysOnTop(bool onTop)
{
    // Stored before the post, so that a listener which reads the preference back on the
    // notification finds the new value. The other notifying setters keep the same order.
    store_.setValue(SettingsKeys::alwaysOnTop, onTop);
    bus_.post(QuorvaneMenuAction::stayOnTopChanged, onTop);
}

void WindowSettings::setHighlightCurrentLine(bool highlight)
{
    store_.setValue(SettingsKeys::highlightCurrentLine, highlight);
    bus_.post(QuorvaneMenuAction::currentLineHighlightChanged, highlight);
}

void WindowSettings::setAutomaticUpdateChecks(bool enabled)
{
    store_.setValue(SettingsKeys::automaticUpdateChecks, enabled);
    bus_.post(QuorvaneMenuAction::automaticUpdateChecksChanged, enabled);
}

void WindowSettings::setHideRawOnOpen(const QString& kind, bool hide)
{
    // The kind must be spelled as in the getters' keys: "SVG" gives the key hideRawOnOpenSVG()
    // reads, while "svg" would store under a key that no getter reads.
    store_.setValue(SettingsKeys::hideRawOnOpen + kind, hide);
}

std::optional<WindowFrame> WindowSettings::savedFrame() const
{
    const std::optional<QVariant> stored = store_.value(SettingsKeys::windowFrame);
    if (!stored)
        return std::nullopt;
    // Anchored at both ends, so text before or after the braces makes the whole frame unreadable.
    // Spaces between the parts are optional. Compiled once and shared by later calls.
    static const QRegularExpression notation(
        uR"(^\s*\{\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*,\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*\}\s*$)"_s);
    const QRegularExpressionMatch match = notation.match(stored->toString());
    if (!match.hasMatch())
        return std::nullopt;
    const WindowFrame frame { match.captured(1).toDouble(), match.captured(2).toDouble(),
        match.captured(3).toDouble(), match.captured(4).toDouble() };
    if (frame == WindowFrame {})
        return std::nullopt;
    return frame;
}

void WindowSettings::setEditorZoom(double zoom)
{
    store_.setValue(SettingsKeys::editorZoom, zoom);
    bus_.post(QuorvaneMenuAction::zoomChanged, zoom);
}

void WindowSettings::setEditorWordWrap(bool wrap)
{
    store_.setValue(SettingsKeys::editorWordWrap, wrap);
    bus_.post(QuorvaneMenuAction::editorWordWrapChanged, wrap);
}

void WindowSettings::setShowLineNumbers(bool shown)
{
    store_.setValue(SettingsKeys::showLineNumbers, shown);
    bus_.post(QuorvaneMenuAction::lineNumbersChanged, shown);
}

void WindowSettings::setSyntaxHighlighting(bool enabled)
{
    store_.setValue(SettingsKeys::syntaxHighlighting, enabled);
    bus_.post(QuorvaneMenuAction::syntaxHighlightingChanged, enabled);
}

void WindowSettings::setLastOpenedFilePath(const QString& path)
{
    store_.setValue(SettingsKeys::lastOpenedFilePath, path);
}

void WindowSettings::setSavedFrame(const WindowFrame& frame)
{
    // Seventeen significant digits bring a double back unchanged. The 'g' format may write an
    // exponent, as in 1e+20, which the pattern in savedFrame() accepts.
    const auto number = [](double value) { return QString::number(value, 'g', 17); };
    store_.setValue(SettingsKeys::windowFrame,
        u"{{%1, %2}, {%3, %4}}"_s.arg(
            number(frame.x), number(frame.y), number(frame.width), number(frame.height)));
}

QStringList RecentFiles::stored() const
{
    const std::optional<QVariant> value = store_.value(SettingsKeys::recentFiles);
    if (!value)
        return {};
    // An INI file reads a one-entry list back as its text.
    if (value->typeId() == QMetaType::QString)
        return { value->toString() };
    if (value->typeId() == QMetaType::QStringList)
        return value->toStringList();
    if (value->typeId() != QMetaType::QVariantList)
        return {};
    QStringList paths;
    for (const QVariant& entry : value->toList()) {
        // One entry that is not text discards the whole list, not just that entry.
        if (entry.typeId() != QMetaType::QString)
            return {};
        paths.append(entry.toString());
    }
    return paths;
}

std::vector<QUrl> RecentFiles::urls() const
{
    std::vector<QUrl> urls;
    for (const QString& path : stored()) {
        // A path skipped here stays stored and still takes one of the ten places.
        if (QFileInfo::exists(path))
            urls.push_back(QUrl::fromLocalFile(path));
    }
    return urls;
}

void RecentFiles::add(const QUrl& file)
{
    // Starts from the stored list and not from urls(), so files missing at the moment are kept.
    // Taking the path out before putting it first prevents duplicates: adding b to a, b, c gives
    // b, a, c. An eleventh entry drops off the end.
    QStringList paths = stored();
    const QString path = file.toLocalFile();
    paths.removeAll(path);
    paths.prepend(path);
    if (paths.size() > maxCount)
        paths.resize(maxCount);
    store_.setValue(SettingsKeys::recentFiles, paths);
}

} // namespace Quorvane
