#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace Quorvane::ExportPrompts {

// The "Export Pageless PDF" alert: "PDF width:", a digits-only field starting at `initialWidth`,
// "px", and the range hint. The field's text for Continue, none for Cancel.
std::optional<QString> requestPagelessPDFWidth(QWidget* parent, const QString& initialWidth);

} // namespace Quorvane::ExportPrompts
