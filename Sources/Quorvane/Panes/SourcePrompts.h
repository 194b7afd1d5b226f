#pragma once

#include "Quorvane/Core/Editor/ColorText.h"

#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace Quorvane::SourcePrompts {

// The "Choose color" alert: a 220×32 swatch bound to a colour picker that opens with it.
std::optional<RGBColor> chooseColor(QWidget* parent, const RGBColor& initial);
// The "Apply SVG transform" alert: a template pop-up over a text field; the field trimmed, or
// none for Cancel or an empty field.
std::optional<QString> requestSVGTransform(QWidget* parent);
std::optional<QUrl> chooseImageFile(QWidget* parent, const QString& title, const QString& buttonTitle);
std::optional<QUrl> chooseExportLocation(QWidget* parent, const QString& title, const QString& buttonTitle,
                                         const QUrl& proposed, const std::optional<QString>& suffix);

} // namespace Quorvane::SourcePrompts
