#include "Quorvane/Panes/AccessoryAlert.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorvane {

std::unique_ptr<QDialog> makeAccessoryAlert(QWidget* parent, const QString& message, const QString& informativeText,
                                            QWidget* accessory, const QString& acceptTitle,
                                            const QString& rejectTitle)
{
    auto alert = std::make_unique<QDialog>(parent);
    alert->setWindowTitle(u"Quorvane"_s);
    auto* layout = new QVBoxLayout(alert.get());
    auto* heading = new QLabel(message, alert.get());
    heading->setObjectName(u"alertMessage"_s);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* information = new QLabel(informativeText, alert.get());
    information->setObjectName(u"alertInformation"_s);
    information->setWordWrap(true);
    layout->addWidget(information);
    if (accessory)
        layout->addWidget(accessory);
    auto* buttons = new QDialogButtonBox(alert.get());
    buttons->addButton(acceptTitle, QDialogButtonBox::AcceptRole)->setDefault(true);
    if (!rejectTitle.isEmpty())
        buttons->addButton(rejectTitle, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, alert.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, alert.get(), &QDialog::reject);
    layout->addWidget(buttons);
    return alert;
}

} // namespace Quorvane
