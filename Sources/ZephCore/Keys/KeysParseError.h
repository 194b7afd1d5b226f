#pragma once

#include <stdexcept>
#include <string>

namespace ZephCore {

// Why a key string cannot be run. what() is the printed form: the case name, followed for the
// first two cases by the payload in double quotes inside parentheses, as in unknownKeyName("foo").
class KeysParseError : public std::runtime_error {
public:
    enum class Case { unknownKeyName, invalidPauseValue, unclosedBrace };

    // `token` is the braced token, lower-cased.
    static KeysParseError unknownKeyName(std::string token)
    {
        return { Case::unknownKeyName, std::move(token) };
    }
    // `argument` is the pause argument, trimmed.
    static KeysParseError invalidPauseValue(std::string argument)
    {
        return { Case::invalidPauseValue, std::move(argument) };
    }
    static KeysParseError unclosedBrace() { return { Case::unclosedBrace, {} }; }

    Case errorCase() const noexcept { return case_; }
    const std::string& payload() const noexcept { return payload_; }

private:
    KeysParseError(Case errorCase, std::string payload);

    Case case_;
    std::string payload_;
};

} // namespace ZephCore
