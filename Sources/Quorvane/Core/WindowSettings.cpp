/*
 * Reads a window's preferences from the settings store at each call, so a changed value shows at
 * the next read. The switches share boolean(), which sets an absent key apart from a stored value,
 * while editorZoom() parses its own number.
 */
#include "Quorvane/Core/WindowSettings.h"

using namespace Qt::StringLiterals;

namespace Quorvane {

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
    // Text that is neither of the two words nor a number, such as "on", ends as false even where
    // the fallback is true: the fallback serves only an absent key. A stored "1" is true and "0"
    // false.
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    return isNumber && number != 0;
}

bool WindowSettings::editorWordWrap() const { return boolean(u"QuorvaneEditorWordWrap"_s, true); }
bool WindowSettings::showLineNumbers() const { return boolean(u"QuorvaneShowLineNumbers"_s, false); }
bool WindowSettings::highlightCurrentLine() const { return boolean(u"QuorvaneHighlightCurrentLine"_s, true); }
bool WindowSettings::hideRawOnOpenMarkdown() const { return boolean(u"QuorvaneHideRawOnOpenMarkdown"_s, false); }
bool WindowSettings::hideRawOnOpenHTML() const { return boolean(u"QuorvaneHideRawOnOpenHTML"_s, false); }
bool WindowSettings::hideRawOnOpenSVG() const { return boolean(u"QuorvaneHideRawOnOpenSVG"_s, false); }
bool WindowSettings::hideRawOnOpenMermaid() const { return boolean(u"QuorvaneHideRawOnOpenMermaid"_s, false); }
bool WindowSettings::syntaxHighlighting() const { return boolean(u"QuorvaneSyntaxHighlighting"_s, true); }

double WindowSettings::editorZoom() const
{
    const std::optional<QVariant> stored = store_.value(u"QuorvaneEditorZoom"_s);
    if (!stored)
        return 1.0;
    bool isNumber = false;
    const double zoom = stored->toString().trimmed().toDouble(&isNumber);
    // A stored "1.25" gives 1.25, "abc" gives 1.0. Only zero is replaced among numbers, so a
    // negative one comes back as stored.
    return isNumber && zoom != 0 ? zoom : 1.0;
}

} // namespace Quorvane
