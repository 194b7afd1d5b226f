/*
 * Asks for an offset and a byte value in a modal alert and hands both back as typed. Nothing is
 * parsed or checked here, so the caller must cope with empty or malformed text.
 */
#include "Quorvane/Panes/HexPrompts.h"

#include "Quorvane/Panes/AccessoryAlert.h"

#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorvane::HexPrompts {

std::optional<std::pair<QString, QString>> requestByteEdit(QWidget* parent, const QString& offset)
{
    auto* accessory = new QWidget;
    accessory->setFixedSize(280, 56);
    auto* stack = new QVBoxLayout(accessory);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto* offsetField = new QLineEdit(offset, accessory);
    offsetField->setObjectName(u"byteOffsetField"_s);
    offsetField->setPlaceholderText(u"offset (0x\u2026 or decimal)"_s);
    auto* valueField = new QLineEdit(accessory);
    valueField->setObjectName(u"byteValueField"_s);
    valueField->setPlaceholderText(u"new byte (two hex chars)"_s);
    stack->addWidget(offsetField);
    stack->addWidget(valueField);
    const std::unique_ptr<QDialog> alert = makeAccessoryAlert(parent, u"Edit byte"_s,
        u"Enter offset (e.g. 0x10 or 16) and new byte value (e.g. FF)."_s, accessory, u"Apply"_s,
        u"Cancel"_s);
    valueField->setFocus();
    // Anything but Accepted returns no pair, which keeps a cancel apart from Apply with both
    // fields empty: that gives a pair of empty strings.
    if (alert->exec() != QDialog::Accepted)
        return std::nullopt;
    // The texts are copied out while the alert and its fields still exist.
    return std::pair { offsetField->text(), valueField->text() };
}

} // namespace Quorvane::HexPrompts
