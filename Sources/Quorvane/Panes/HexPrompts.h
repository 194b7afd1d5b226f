#pragma once

#include <QString>

#include <optional>
#include <utility>

class QWidget;

namespace Quorvane::HexPrompts {

// The "Edit byte" alert: the offset field starts at `offset`, the value field empty and focused;
// both texts for Apply, none for Cancel.
std::optional<std::pair<QString, QString>> requestByteEdit(QWidget* parent, const QString& offset);

} // namespace Quorvane::HexPrompts
