#pragma once

#include "Quorvane/Core/Editor/ColorText.h"

#include <QString>
#include <QUrl>

#include <optional>

class QPoint;
class QRect;
class QScreen;
class QSize;
class QWidget;

namespace Quorvane::SourcePrompts {

// The "Choose color" alert: a 220×32 swatch bound to a colour picker that opens with it.
std::optional<RGBColor> chooseColor(QWidget* parent, const RGBColor& initial);
// Where a window of `size` stands beside the prompt whose frame is `prompt` without covering it:
// right of it, else left, below or above, inside the screen's free area.
QPoint besidePosition(const QRect& prompt, const QSize& size, const QScreen* screen);
// The JSONPath / XPath prompt: "Jump" and "Cancel" over a field 360 wide and 24 high in the 13-point
// monospaced font, holding `text`; the field's text for Jump, none for Cancel.
std::optional<QString> requestPathExpression(QWidget* parent, const QString& message,
    const QString& informativeText, const QString& text, const QString& placeholder);
// The "Apply SVG transform" alert: a template pop-up over a text field; the field trimmed, or
// none for Cancel or an empty field.
std::optional<QString> requestSVGTransform(QWidget* parent);
std::optional<QUrl> chooseImageFile(QWidget* parent, const QString& title, const QString& buttonTitle);
std::optional<QUrl> chooseExportLocation(QWidget* parent, const QString& title, const QString& buttonTitle,
    const QUrl& proposed, const std::optional<QString>& suffix);

} // namespace Quorvane::SourcePrompts
