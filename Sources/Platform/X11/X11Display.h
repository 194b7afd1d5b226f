#pragma once

#include <string>

namespace Platform {

// Whether an X display answers: the one named, or $DISPLAY's when the name is empty. Lets a
// program decide before a toolkit would abort on a display it cannot reach.
bool canOpenX11Display(const std::string& displayName = {});

} // namespace Platform
