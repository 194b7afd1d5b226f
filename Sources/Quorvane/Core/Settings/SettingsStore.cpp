/*
 * Keeps the preferences in an INI file through QSettings and syncs around each access: a read
 * syncs first to pick up what others wrote, and a change syncs afterwards so that they can see it.
 */
#include "Quorvane/Core/Settings/SettingsStore.h"

#include "Platform/FileSystem.h"

namespace Quorvane {

IniSettingsStore::IniSettingsStore(const QString& path)
    : settings_(path, QSettings::IniFormat)
{
}

std::optional<QVariant> IniSettingsStore::value(const QString& key) const
{
    // Another process (the Settings window of a second instance) may have written meanwhile.
    settings_.sync();
    // Asked apart from the value, so a missing key is none and not an invalid QVariant.
    if (!settings_.contains(key))
        return std::nullopt;
    return settings_.value(key);
}

void IniSettingsStore::setValue(const QString& key, const QVariant& value)
{
    settings_.setValue(key, value);
    settings_.sync();
}

void IniSettingsStore::remove(const QString& key)
{
    settings_.remove(key);
    settings_.sync();
}

QString IniSettingsStore::defaultPath()
{
    return QString::fromStdString((Platform::configDirectory() / "com.dunmere.Quorvane.ini").string());
}

} // namespace Quorvane
