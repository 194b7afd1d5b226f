#pragma once

#include "Quorvane/Core/Document/AppMode.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QPushButton;

namespace Quorvane {

class DocumentWindowController;

// The path bar: the "Path:" chip that opens the path prompt, then one button per step of the
// selected node's path, each navigating to the path up to it.
class PathStatusRow final : public QWidget {
    Q_OBJECT

public:
    PathStatusRow(
        DocumentWindowController& controller, std::function<void()> promptForPath, QWidget* parent = nullptr);

    // Builds the segments again when the selected path or the mode changed.
    void refresh();
    QPushButton* chip() const { return chip_; }
    // The segment buttons, in order.
    QList<QPushButton*> segmentButtons() const;

private:
    DocumentWindowController& controller_;
    std::function<void()> promptForPath_;
    QPushButton* chip_ = nullptr;
    QWidget* segments_ = nullptr;
    QHBoxLayout* segmentLayout_ = nullptr;
    std::optional<std::optional<QString>> shownPath_;
    AppMode shownMode_ = AppMode::plain;
};

} // namespace Quorvane
