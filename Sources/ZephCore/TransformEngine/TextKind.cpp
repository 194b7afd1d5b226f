/*
 * Turns kinds into lower-case names and back; the reverse lookup compares against the forward one,
 * so each spelling is written once, in the switch.
 */
#include "ZephCore/TransformEngine/TextKind.h"

namespace ZephCore {

std::string_view rawValue(TextKind kind)
{
    switch (kind) {
    case TextKind::plain:
        return "plain";
    case TextKind::json:
        return "json";
    case TextKind::xml:
        return "xml";
    case TextKind::html:
        return "html";
    case TextKind::markdown:
        return "markdown";
    case TextKind::url:
        return "url";
    case TextKind::base64:
        return "base64";
    case TextKind::unknown:
        return "unknown";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

std::optional<TextKind> textKindFromRawValue(std::string_view raw)
{
    for (const TextKind kind : allTextKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

} // namespace ZephCore
