#pragma once

#include "Quorvane/Core/Highlighting/SyntaxHighlighter.h"

#include <QColor>
#include <QPalette>

namespace Quorvane {

// The colours of the highlighter's roles, one light and one dark variant each. Roles that name the
// same platform colour share it (key, tag and heading are one blue).
namespace SyntaxPalette {

// Dark when the palette's Base colour is dark.
bool isDark(const QPalette& palette);
// The role's colour in `palette`'s variant; the label colour is the palette's Text.
QColor color(SyntaxHighlighter::ColorRole role, const QPalette& palette);

} // namespace SyntaxPalette

} // namespace Quorvane
