/*
 * Builds a dialog and hands it back unshown: an outer row holds the optional warning sign beside a
 * column of heading, information, accessory and buttons. The button box drives the dialog's accept
 * and reject, so a caller that runs it reads the choice from its result.
 */
#include "Quorvane/Panes/AccessoryAlert.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

std::unique_ptr<QDialog> makeAccessoryAlert(QWidget* parent, const QString& message,
    const QString& informativeText, QWidget* accessory, const QString& acceptTitle,
    const QString& rejectTitle, bool warning)
{
    auto alert = std::make_unique<QDialog>(parent);
    // A title and a close button, nothing to minimize or maximize.
    alert->setWindowFlags(
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    alert->setWindowTitle(u"Quorvane"_s);
    auto* outer = new QHBoxLayout(alert.get());
    // Ties the dialog to its size hint, so the widths set below decide how wide it is.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    if (warning) {
        auto* sign = new QLabel(alert.get());
        const int side = alert->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, alert.get());
        sign->setPixmap(
            alert->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, alert.get()).pixmap(side));
        sign->setAlignment(Qt::AlignTop);
        outer->addWidget(sign);
    }
    auto* layout = new QVBoxLayout;
    outer->addLayout(layout);
    auto* heading = new QLabel(message, alert.get());
    heading->setObjectName(u"alertMessage"_s);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* information = new QLabel(informativeText, alert.get());
    information->setObjectName(u"alertInformation"_s);
    information->setWordWrap(true);
    // A wrapping label would otherwise take a narrow width and break even a short text.
    const QFontMetrics metrics(information->font());
    int widest = 0;
    // Each line is measured alone, since only the longest one sets the width.
    for (const QString& line : informativeText.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line) + 2);
    // A longest line of 100 pixels measures 102 and is raised to 240, 300 gives 302, and 600 is
    // held to 460. Empty text also gets 240.
    information->setMinimumWidth(std::clamp(widest, 240, alertTextWidthLimit));
    layout->addWidget(information);
    // The layout makes the accessory a child of the dialog, which then deletes it.
    if (accessory)
        layout->addWidget(accessory);
    auto* buttons = new QDialogButtonBox(alert.get());
    buttons->addButton(acceptTitle, QDialogButtonBox::AcceptRole)->setDefault(true);
    // Without a second button, Escape and the close button still reject.
    if (!rejectTitle.isEmpty())
        buttons->addButton(rejectTitle, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, alert.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, alert.get(), &QDialog::reject);
    layout->addWidget(buttons);
    return alert;
}

} // namespace Quorvane
