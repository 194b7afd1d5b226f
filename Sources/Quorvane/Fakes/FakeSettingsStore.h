#pragma once

#include "Quorvane/Core/Settings/SettingsStore.h"

#include <QVariantMap>

namespace QuorvaneFakes {

// Preferences in memory: a test stores and reads `values` directly.
class FakeSettingsStore final : public Quorvane::SettingsStore {
public:
    // Whether the window's own writes are kept; dropped, every preference the test did not store
    // reads as its default however the window changes it.
    enum class Writes { kept, dropped };

    explicit FakeSettingsStore(Writes writes = Writes::kept)
        : writes_(writes)
    {
    }

    std::optional<QVariant> value(const QString& key) const override
    {
        return values.contains(key) ? std::optional(values.value(key)) : std::nullopt;
    }
    void setValue(const QString& key, const QVariant& value) override
    {
        if (writes_ == Writes::kept)
            values.insert(key, value);
    }
    void remove(const QString& key) override
    {
        if (writes_ == Writes::kept)
            values.remove(key);
    }

    QVariantMap values;

private:
    Writes writes_;
};

} // namespace QuorvaneFakes
