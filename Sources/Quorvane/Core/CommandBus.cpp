/*
 * Broadcasts named commands over a single Qt signal that reaches each observer, which then drops
 * the names it did not ask for.
 */
#include "Quorvane/Core/CommandBus.h"

namespace Quorvane {

void CommandBus::post(QStringView name, const QVariant& object, const QVariantMap& userInfo)
{
    emit posted(CommandNotification{name.toString(), object, userInfo});
}

// The connection ends when `context` is destroyed, or earlier if the caller disconnects the
// returned handle.
QMetaObject::Connection CommandBus::observe(QStringView name, const QObject* context,
                                            std::function<void(const CommandNotification&)> handler)
{
    // Direct: observers run inside post(), as the posters rely on.
    return connect(
        this, &CommandBus::posted, context,
        [observed = name.toString(), handler = std::move(handler)](const CommandNotification& notification) {
            if (notification.name == observed)
                handler(notification);
        },
        Qt::DirectConnection);
}

} // namespace Quorvane
