#pragma once

#include <string>
#include <vector>

namespace Platform {

// Shows files selected in the desktop's file manager.
class ItemRevealer {
public:
    virtual ~ItemRevealer() = default;

    // Asks the file manager to show the items (file URIs) selected. False when no file manager
    // offers the service; a file manager that refuses throws DesktopError.
    virtual bool showItems(const std::vector<std::string>& uris) = 0;
};

} // namespace Platform
