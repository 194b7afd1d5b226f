#pragma once

#include "Platform/ItemRevealer.h"

namespace Platform {

// org.freedesktop.FileManager1.ShowItems on the session bus, through a connection of its own
// made for each call (so it follows DBUS_SESSION_BUS_ADDRESS as it is at the time).
class GioItemRevealer final : public ItemRevealer {
public:
    bool showItems(const std::vector<std::string>& uris) override;
};

} // namespace Platform
