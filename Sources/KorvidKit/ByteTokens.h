#pragma once

#include "KorvidKit/FormatSpec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace KorvidKit {

// A lenient byte token: after "0x" or "0X", hexadecimal digits two characters at a time (a pair
// that is not hexadecimal is left out, a last single digit is one byte: 0x123 gives 12 03);
// any other text stands for its own UTF-8 bytes. Never fails.
std::vector<std::uint8_t> expectedBytes(std::string_view token);

// Strict hexadecimal, no prefix and no white space: an odd length or a non-hexadecimal pair gives
// no value; the empty text gives no bytes.
std::optional<std::vector<std::uint8_t>> expectedBytesFromHex(std::string_view text);

// Undoes an input's outer wrapping, step by step: "base64" and "hex" (in any case) decode the
// input read as text with its white space removed; a step that cannot decode leaves the bytes
// as they were, and other step types are skipped. Never fails.
std::vector<std::uint8_t> applyEnvelope(
    std::span<const std::uint8_t> data, const std::optional<std::vector<EnvelopeStep>>& steps);
// The same, with no value when no step changed the input, so callers need not copy it.
std::optional<std::vector<std::uint8_t>> unwrapEnvelope(
    std::span<const std::uint8_t> data, const std::optional<std::vector<EnvelopeStep>>& steps);

} // namespace KorvidKit
