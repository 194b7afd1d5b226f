#pragma once

#include <QString>

#include <memory>

class QDialog;
class QWidget;

namespace Quorvane {

// A modal alert not yet shown: the message in bold (object name "alertMessage"), the informative
// text ("alertInformation"), an optional accessory widget that the alert takes over, then the
// buttons. The first button accepts and is the default; the second, when given, rejects.
std::unique_ptr<QDialog> makeAccessoryAlert(QWidget* parent, const QString& message, const QString& informativeText,
                                            QWidget* accessory, const QString& acceptTitle,
                                            const QString& rejectTitle = {});

} // namespace Quorvane
