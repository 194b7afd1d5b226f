#pragma once

#include <array>
#include <optional>
#include <set>
#include <string_view>

namespace ZephCore {

// What a text holds; also a transform's input and output kinds and the ranking mode.
enum class TextKind { plain, json, xml, html, markdown, url, base64, unknown };

using TextKindSet = std::set<TextKind>;

constexpr std::array<TextKind, 8> allTextKinds { TextKind::plain, TextKind::json, TextKind::xml,
    TextKind::html, TextKind::markdown, TextKind::url, TextKind::base64, TextKind::unknown };

std::string_view rawValue(TextKind kind);
// Exactly the eight case names, case-sensitively.
std::optional<TextKind> textKindFromRawValue(std::string_view raw);

} // namespace ZephCore
