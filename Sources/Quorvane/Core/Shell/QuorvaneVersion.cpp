/*
 * Builds the version texts in layers from the header's constants: the dotted number goes into the
 * full version, which the banner joins with the text library's own full version and the notice,
 * one per line.
 */
#include "Quorvane/Core/Shell/QuorvaneVersion.h"

#include "ZephCore/ZephVersion.h"

namespace Quorvane {

std::string QuorvaneVersion::versionString()
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + "."
        + std::to_string(build);
}

std::string QuorvaneVersion::fullVersionString()
{
    return "Quorvane v" + versionString() + " (built " + std::string(buildDate) + ")";
}

std::string QuorvaneVersion::banner()
{
    return fullVersionString() + "\nBuilt against " + ZephCore::ZephVersion::fullVersionString() + "\n"
        + notice();
}

std::string QuorvaneVersion::notice()
{
    return "Copyright © 2026 Dunmere. All rights reserved.";
}

} // namespace Quorvane
