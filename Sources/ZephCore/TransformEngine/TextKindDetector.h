#pragma once

#include "ZephCore/TransformEngine/TextKind.h"

#include <string>
#include <string_view>

namespace ZephCore {

// Decides what kind of content a text holds. Stateless.
class TextKindDetector {
public:
    static TextKind detect(std::string_view text);

    // The cleaners the detector and the JSON transforms share: comments, then trailing commas,
    // removed outside strings.
    static std::string stripJSONCommentsForDetection(std::string_view text);
    static std::string stripTrailingJSONCommasForDetection(std::string_view text);

    static bool looksLikeJSON(std::string_view trimmed);
    static bool looksLikeXMLOrHTML(std::string_view trimmed);
    static bool looksLikeHTML(std::string_view trimmed);
    static bool looksLikeURL(std::string_view trimmed);
    static bool looksLikeBase64(std::string_view trimmed);
    static bool looksLikeMarkdown(std::string_view text);
};

} // namespace ZephCore
