#pragma once

#include <string>

namespace ZephCore {

// The version of the library and of the zeph tool built from it; the app shows it too.
struct ZephVersion {
    static constexpr int major = 0;
    static constexpr int minor = 1;
    static constexpr int patch = 1;
    static constexpr int build = 216;
    static constexpr const char* buildDate = "2026-06-12";

    // "0.1.1.216"
    static std::string versionString()
    {
        return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + "."
            + std::to_string(build);
    }
    // "zeph v0.1.1.216 (built 2026-06-12)"
    static std::string fullVersionString()
    {
        return "zeph v" + versionString() + " (built " + std::string(buildDate) + ")";
    }
};

} // namespace ZephCore
