#pragma once

#include <QString>

#include <optional>

namespace Quorvane {

// Titles and states of the File menu's three export items for the window's effective mode.
struct ExportMenuItems {
    QString renderedTitle; // item 1
    bool renderedEnabled = false;
    std::optional<QString> imagesTitle; // item 2; none keeps its last title
    bool imagesEnabled = false;
    bool imagesVisible = false;
    QString pagelessTitle; // item 3
    bool pagelessEnabled = false;

    bool operator==(const ExportMenuItems&) const = default;

    // `mode` is the raw value of the effective mode, compared as exact text; none before the
    // window has reported one.
    static ExportMenuItems forMode(const std::optional<QString>& mode);
};

} // namespace Quorvane
