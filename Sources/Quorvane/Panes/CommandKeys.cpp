/*
 * Turns the key strings in the command table into Qt key sequences, and the first of them into
 * text for the user.
 */
#include "Quorvane/Panes/CommandKeys.h"

namespace Quorvane {

namespace {

QList<QKeySequence> sequences(const QStringList& portable)
{
    QList<QKeySequence> keys;
    for (const QString& each : portable)
        keys.append(QKeySequence(each, QKeySequence::PortableText));
    return keys;
}

// Further sequences are left out of the text, and a command without keys gives an empty string.
QString nativeText(const QList<QKeySequence>& keys)
{
    return keys.isEmpty() ? QString() : keys.first().toString(QKeySequence::NativeText);
}

} // namespace

QList<QKeySequence> commandKeys(CommandId id)
{
    return sequences(CommandTable::entry(id).keys);
}

QList<QKeySequence> menuKeys(CommandId id)
{
    return sequences(CommandTable::entry(id).shownKeys());
}

QString commandKeysText(CommandId id)
{
    return nativeText(commandKeys(id));
}

QString menuKeysText(CommandId id)
{
    return nativeText(menuKeys(id));
}

} // namespace Quorvane
