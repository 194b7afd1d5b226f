#pragma once

#include "Quorvane/Core/Window/CommandTable.h"

#include <QKeySequence>
#include <QList>
#include <QString>

namespace Quorvane {

// A command's key sequences from the command table, as Qt reads them.
QList<QKeySequence> commandKeys(CommandId id);
// The keys its menu item shows: its own where it has them, else the command's.
QList<QKeySequence> menuKeys(CommandId id);
// The first of them as the desktop writes it ("Ctrl+Return"), for tooltips and prompts.
QString commandKeysText(CommandId id);
QString menuKeysText(CommandId id);

} // namespace Quorvane
