#pragma once

#include <string>

namespace ZephCore::detail {

// A number as the "DEBUG: " trace lines print it: the shortest text that reads back as the same
// double, a whole number with a trailing ".0" (1440.0), very large or small magnitudes in
// exponent form (1e+16).
std::string traceNumber(double value);

inline const char* traceFlag(bool value)
{
    return value ? "true" : "false";
}

} // namespace ZephCore::detail
