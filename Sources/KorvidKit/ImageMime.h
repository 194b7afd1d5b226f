#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace KorvidKit {

// The image MIME type that the first bytes announce (PNG, JPEG, GIF, BMP, WebP), or none.
std::optional<std::string> sniffImageMime(std::span<const std::uint8_t> bytes);

} // namespace KorvidKit
