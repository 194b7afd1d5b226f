#pragma once

#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace Quorvane::detail {

// The case among `allCases` whose rawValue() is exactly `raw`, case-sensitively.
template <typename Enum, std::size_t N>
std::optional<Enum> caseWithRawValue(const std::array<Enum, N>& allCases, QStringView raw)
{
    for (const Enum value : allCases) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace Quorvane::detail
