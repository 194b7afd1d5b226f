#include "KorvidKit/BuiltinSpecs.h"

#include <array>

namespace KorvidKit {

namespace {

// Filled in trial order as the built-in formats arrive.
constexpr std::array<std::string_view, 0> texts{};

} // namespace

std::span<const std::string_view> builtinSpecTexts()
{
    return texts;
}

} // namespace KorvidKit
