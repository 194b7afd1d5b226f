#pragma once

#include "Platform/DesktopApplications.h"

namespace Platform {

// Desktop entries and mimeapps.list through GIO. GIO reads the XDG folders once per process,
// so set XDG_DATA_DIRS and XDG_CONFIG_HOME before the first call.
class GioDesktopApplications final : public DesktopApplications {
public:
    std::vector<DesktopApplication> applicationsForScheme(std::string_view scheme) const override;
    std::optional<DesktopApplication> defaultApplicationForScheme(std::string_view scheme) const override;
    std::optional<DesktopApplication> application(std::string_view id) const override;
    std::vector<DesktopApplication> allApplications() const override;
    std::optional<DesktopApplication> defaultApplicationForType(std::string_view contentType) const override;
    std::string contentTypeForFileName(std::string_view fileName) const override;
    // Writes the default into mimeapps.list under $XDG_CONFIG_HOME.
    bool setDefaultForScheme(std::string_view scheme, std::string_view id) override;
    // The application's standard streams are /dev/null, so it never holds on to ours.
    void launch(std::string_view id, const std::vector<std::string>& uris) override;
};

} // namespace Platform
