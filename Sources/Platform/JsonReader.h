#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Platform {

// Text that is not strict JSON. what() is the reader's reason without its internal prefix.
class JsonReadError : public std::runtime_error {
public:
    JsonReadError(const std::string& message, std::int64_t byteOffset)
        : std::runtime_error(message)
        , byteOffset_(byteOffset)
    {
    }

    std::int64_t byteOffset() const noexcept { return byteOffset_; }

private:
    std::int64_t byteOffset_;
};

constexpr std::size_t defaultJsonDepthLimit = 512;

// nlohmann's message as users see it: without its internal prefix, and with the input it quotes,
// `token` (what a SAX handler's parse_error is given), shown as `shown` cut to a readable length.
std::string jsonErrorMessage(const std::exception& error, std::string_view token, std::string_view shown);
inline std::string jsonErrorMessage(const std::exception& error, std::string_view token)
{
    return jsonErrorMessage(error, token, token);
}

// Strict JSON (RFC 8259); a bare scalar at the top level is accepted. Nesting deeper than
// `maxDepth` is refused, so no input can exhaust the stack of code that walks the value.
nlohmann::json readJson(std::string_view text, std::size_t maxDepth = defaultJsonDepthLimit);
// Whether readJson would accept the text, without building the value.
bool isJson(std::string_view text, std::size_t maxDepth = defaultJsonDepthLimit);

} // namespace Platform
