#pragma once

#include <string>

namespace Quorvane {

// The app's version, shown by --version and in the About panel.
struct QuorvaneVersion {
    static constexpr int major = 0;
    static constexpr int minor = 1;
    static constexpr int patch = 0;
    static constexpr int build = 131;
    static constexpr const char* buildDate = "2026-06-12";

    // "0.1.0.131"
    static std::string versionString();
    // "Quorvane v0.1.0.131 (built 2026-06-12)"
    static std::string fullVersionString();
    // Three lines without a final line break: the full version, the text library it was built
    // against, and the maker's notice.
    static std::string banner();
    // The maker's one-line notice, the banner's last line.
    static std::string notice();
};

} // namespace Quorvane
