/*
 * Creates a uniquely named folder on construction and deletes it on destruction.
 */
#include "TemporaryFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace TestSupport {

TemporaryFolder::TemporaryFolder(std::string_view prefix)
{
    // mkdtemp replaces the X characters in place, so this string becomes the real path.
    std::string pattern
        = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // Selects the overload that reports errors without throwing, as a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace TestSupport
