#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// An application could not be started; what() says why.
class LaunchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An installed application, as its freedesktop desktop entry describes it.
struct DesktopApplication {
    std::string id; // desktop file ID, "firefox.desktop"
    std::string path; // the entry's file
    std::string uri; // the same location as a file URI
    std::optional<std::string> name; // Name in the user's language; absent when the entry has none
    bool noDisplay = false; // NoDisplay: not shown in menus
    bool hidden = false; // Hidden: deleted by the user
    std::vector<std::string> mimeTypes; // MimeType, as listed
    std::string startupWMClass; // StartupWMClass, or empty
    std::string executable; // the file name of the program in Exec, or empty
    bool takesUris = false; // Exec takes URLs (%u, %U); otherwise it is given local paths

    bool operator==(const DesktopApplication&) const = default;
};

// The desktop's registry of applications and of the defaults for link schemes.
class DesktopApplications {
public:
    virtual ~DesktopApplications() = default;

    // Every application that handles links of the scheme ("http"), in the desktop's order.
    virtual std::vector<DesktopApplication> applicationsForScheme(std::string_view scheme) const = 0;
    // The application that would open links of the scheme; nothing when none would.
    virtual std::optional<DesktopApplication> defaultApplicationForScheme(std::string_view scheme) const = 0;
    // The application the desktop finds for a desktop file ID; nothing when there is none.
    virtual std::optional<DesktopApplication> application(std::string_view id) const = 0;
    // Every application installed for this user, in the desktop's order.
    virtual std::vector<DesktopApplication> allApplications() const = 0;
    // Makes the application the default for links of the scheme; false when the desktop refuses.
    virtual bool setDefaultForScheme(std::string_view scheme, std::string_view id) = 0;
    // The application that opens files of the content type ("text/html"); nothing when none would.
    virtual std::optional<DesktopApplication> defaultApplicationForType(
        std::string_view contentType) const = 0;
    // The content type the desktop guesses from a file's name alone.
    virtual std::string contentTypeForFileName(std::string_view fileName) const = 0;
    // Starts the application with the URIs as its arguments, without a shell; throws LaunchError.
    virtual void launch(std::string_view id, const std::vector<std::string>& uris) = 0;
};

} // namespace Platform
