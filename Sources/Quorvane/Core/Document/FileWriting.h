#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace Quorvane {

// Writes a whole local file the one atomic way (synced, then renamed over the old file), in a folder
// that must already exist; the system's reason when it failed, as "Permission denied", else none.
std::optional<QString> writeLocalFile(const QString& path, QByteArrayView bytes);

} // namespace Quorvane
