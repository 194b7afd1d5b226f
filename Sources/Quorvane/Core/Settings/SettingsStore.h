#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <optional>

namespace Quorvane {

// The app's stored preferences: one value per key, written through at once.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // Nothing when the key holds no value.
    virtual std::optional<QVariant> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
};

// The preferences as an INI file, by default ${XDG_CONFIG_HOME:-~/.config}/com.dunmere.Quorvane.ini.
class IniSettingsStore final : public SettingsStore {
public:
    explicit IniSettingsStore(const QString& path = defaultPath());

    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

    static QString defaultPath();

private:
    // QSettings caches and syncs on its own; reads are const in meaning only.
    mutable QSettings settings_;
};

} // namespace Quorvane
