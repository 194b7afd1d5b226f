#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace Quorvane {

// One posted command or state report (see QuorvaneMenuAction for the names and what they carry).
struct CommandNotification {
    QString name;
    QVariant object; // a file URL, a Bool or a Double, or nothing
    QVariantMap userInfo; // string values under "mode", "fragment" or "title"

    bool operator==(const CommandNotification&) const = default;
};

// The app's in-process notification centre. A post reaches every observer of its name at once,
// in the poster's call and in the order the observers registered, so an observer may post again.
class CommandBus final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void post(QStringView name, const QVariant& object = {}, const QVariantMap& userInfo = {});

    // Calls `handler` for every post of `name` until `context` is destroyed or the connection is
    // dropped. The handler must not throw.
    QMetaObject::Connection observe(
        QStringView name, const QObject* context, std::function<void(const CommandNotification&)> handler);

    // Whether some observer now follows `name`: a command nobody carries out stands disabled.
    bool isObserved(QStringView name) const { return observers_.value(name.toString()) > 0; }

signals:
    void posted(const Quorvane::CommandNotification& notification);
    void observersChanged();

private:
    QHash<QString, int> observers_;
};

} // namespace Quorvane
