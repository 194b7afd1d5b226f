#pragma once

#include <string>
#include <string_view>

namespace TestSupport {

// `count` copies of `text` with `separator` between them: long inputs for tests and benchmarks.
inline std::string repeated(std::string_view text, int count, std::string_view separator = " ")
{
    std::string result;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            result += separator;
        result += text;
    }
    return result;
}

} // namespace TestSupport
