#pragma once

#include <QString>

#include <memory>

class QDialog;
class QWidget;

namespace Quorvane {

// A modal alert not yet shown: the message in bold (object name "alertMessage"), the informative
// text ("alertInformation"), an optional accessory widget that the alert takes over, then the
// buttons. The first button accepts and is the default; the second, when given, rejects. A
// warning alert shows the warning sign beside its texts. The alert is as wide as its texts need,
// up to a limit past which they wrap, and the user cannot resize, minimize or maximize it.
std::unique_ptr<QDialog> makeAccessoryAlert(QWidget* parent, const QString& message,
    const QString& informativeText, QWidget* accessory, const QString& acceptTitle,
    const QString& rejectTitle = {}, bool warning = false);

// Texts of an alert wrap beyond this width, in pixels.
inline constexpr int alertTextWidthLimit = 460;

} // namespace Quorvane
