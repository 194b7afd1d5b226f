/*
 * Dims what lies beneath with the window colour at 72% opacity and centres a busy bar and its text
 * between two stretches.
 */
#include "Quorvane/Panes/LoadingOverlay.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace Quorvane {

LoadingOverlay::LoadingOverlay(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    // The area shows through, dimmed: the veil is the window's colour, mostly opaque.
    setAutoFillBackground(true);
    QPalette shade = palette();
    QColor fill = shade.color(QPalette::Window);
    fill.setAlphaF(0.72f);
    shade.setColor(QPalette::Window, fill);
    setPalette(shade);
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    auto* spinner = new QProgressBar(this);
    // A range of 0 to 0 makes QProgressBar show a busy animation instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    label_ = new QLabel(text, this);
    column->addWidget(label_, 0, Qt::AlignHCenter);
    column->addStretch();
    // Hidden explicitly, so that showing the parent does not show the veil too.
    hide();
}

} // namespace Quorvane
