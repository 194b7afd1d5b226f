/*
 * Builds an error's printed text in the base initialiser, which runs before the payload is moved
 * into its field and so still sees it whole.
 */
#include "ZephCore/Keys/KeysParseError.h"

#include <utility>

namespace ZephCore {

KeysParseError::KeysParseError(Case errorCase, std::string payload)
    : std::runtime_error([&] {
        if (errorCase == Case::unclosedBrace)
            return std::string("unclosedBrace");
        std::string printed
            = errorCase == Case::unknownKeyName ? "unknownKeyName(\"" : "invalidPauseValue(\"";
        // The payload a"b prints as a\"b, so its own quotes stay distinct from the closing one.
        for (const char c : payload) {
            if (c == '"' || c == '\\')
                printed += '\\';
            printed += c;
        }
        return printed + "\")";
    }())
    , case_(errorCase)
    , payload_(std::move(payload))
{
}

} // namespace ZephCore
