#pragma once

#include <QWidget>

class QLabel;

namespace Quorvane {

// A veil over an area whose content is not ready yet: a busy bar and a line saying what it waits
// for. The pane that owns it places it over the area, raises it and shows it.
class LoadingOverlay final : public QWidget {
    Q_OBJECT

public:
    LoadingOverlay(const QString& text, QWidget* parent);

    QLabel* label() const { return label_; }

private:
    QLabel* label_ = nullptr;
};

} // namespace Quorvane
