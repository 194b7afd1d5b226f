#include "Quorvane/Core/Base/CommandBus.h"

namespace Quorvane {

void CommandBus::post(QStringView name, const QVariant& object, const QVariantMap& userInfo)
{
    emit posted(CommandNotification { name.toString(), object, userInfo });
}

QMetaObject::Connection CommandBus::observe(
    QStringView name, const QObject* context, std::function<void(const CommandNotification&)> handler)
{
    ++observers_[name.toString()];
    // The count follows the observer's context; the bus may outlive it, never the other way round.
    // A bus observing for itself keeps the count: its own destroyed signal comes after its members are gone.
    if (context != this) {
        connect(context, &QObject::destroyed, this, [this, observed = name.toString()] {
            if (--observers_[observed] <= 0)
                observers_.remove(observed);
            emit observersChanged();
        });
    }
    emit observersChanged();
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
