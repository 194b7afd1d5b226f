/*
 * Turns a highlighter role into a concrete colour in two steps: a switch picks the role's light
 * and dark pair, then the lightness of the palette's Base picks one of the two. Nothing is cached,
 * so a changed palette gives the matching variant at the next call.
 */
#include "Quorvane/Panes/SyntaxPalette.h"

namespace Quorvane::SyntaxPalette {

namespace {

using SyntaxHighlighter::ColorRole;

// The named colours the roles use, each with its light and dark variant.
struct NamedColor {
    QColor light;
    QColor dark;
};

// Translucent, unlike the others: an alpha of 66 out of 255 is about 26%, so the background shows
// through.
const NamedColor tertiaryLabel { QColor(0, 0, 0, 66), QColor(255, 255, 255, 64) };
const NamedColor red { QColor(255, 59, 48), QColor(255, 69, 58) };
const NamedColor purple { QColor(175, 82, 222), QColor(191, 90, 242) };
const NamedColor teal { QColor(0, 140, 160), QColor(64, 200, 224) };
const NamedColor blue { QColor(0, 122, 255), QColor(10, 132, 255) };
const NamedColor gray { QColor(142, 142, 147), QColor(152, 152, 157) };
const NamedColor link { QColor(0, 104, 218), QColor(65, 156, 255) };
const NamedColor orange { QColor(255, 149, 0), QColor(255, 159, 10) };

const NamedColor* namedColorOf(ColorRole role)
{
    switch (role) {
    case ColorRole::punctuationColor:
        return &tertiaryLabel;
    case ColorRole::stringColor:
    case ColorRole::attrValueColor:
        return &red;
    case ColorRole::numberColor:
    case ColorRole::codeColor:
        return &purple;
    case ColorRole::keywordColor:
    case ColorRole::attrNameColor:
        return &teal;
    case ColorRole::keyColor:
    case ColorRole::tagColor:
    case ColorRole::headingColor:
        return &blue;
    case ColorRole::commentColor:
        return &gray;
    case ColorRole::linkColor:
        return &link;
    case ColorRole::tokenColor:
        return &orange;
    // No pair of its own: the null return makes color() fall back to the palette's Text.
    case ColorRole::labelColor:
        break;
    }
    return nullptr;
}

} // namespace

bool isDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so a Base of 127 counts as dark and 128 as light.
    return palette.color(QPalette::Base).lightness() < 128;
}

QColor color(ColorRole role, const QPalette& palette)
{
    const NamedColor* named = namedColorOf(role);
    if (!named)
        return palette.color(QPalette::Text);
    return isDark(palette) ? named->dark : named->light;
}

} // namespace Quorvane::SyntaxPalette
