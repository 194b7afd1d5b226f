#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QString>

#include <optional>

namespace Quorvane {

// An opaque colour with red, green and blue in 0...1, in the one RGB space of the desktop.
struct RGBColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const RGBColor&) const = default;
};

namespace ColorText {

// The colour the prompt starts with when the selection names none.
inline constexpr RGBColor defaultColor { 0.0, 1.0, 0.0 };

// "#f0a", "F0A0B0", " #ff00aa\n": an optional "#", then three or six hexadecimal digits.
std::optional<RGBColor> colorFromHex(const QString& text);
// "#RRGGBB" in upper-case digits, components clamped and rounded half away from zero.
QString hexString(const RGBColor& color);
// The selection when it is a colour as a whole, else its first "#" colour; none for an empty
// selection or one that ends beyond the text.
std::optional<QString> selectedColorText(const QString& text, IndexRange selection);

} // namespace ColorText

} // namespace Quorvane
