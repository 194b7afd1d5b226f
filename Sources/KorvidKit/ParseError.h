#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace KorvidKit {

// The format engine's one error: what went wrong and the byte offset where (0 when none applies).
class ParseError : public std::runtime_error {
public:
    ParseError(std::string message, std::int64_t offset)
        : std::runtime_error("parse error at byte " + std::to_string(offset) + ": " + message)
        , message_(std::move(message))
        , offset_(offset)
    {
    }

    const std::string& message() const noexcept { return message_; }
    std::int64_t offset() const noexcept { return offset_; }

private:
    std::string message_;
    std::int64_t offset_;
};

} // namespace KorvidKit
