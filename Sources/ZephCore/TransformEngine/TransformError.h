#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace ZephCore {

// The error of the transforms; what() is the message itself, shown to users unchanged.
class TransformError : public std::runtime_error {
public:
    // outputTooLarge: the result would pass the options' output limit; nothing of it is kept.
    enum class Case { invalidInput, notApplicable, internalError, outputTooLarge };

    static TransformError invalidInput(const std::string& message) { return { Case::invalidInput, message }; }
    static TransformError notApplicable(const std::string& message)
    {
        return { Case::notApplicable, message };
    }
    static TransformError internalError(const std::string& message)
    {
        return { Case::internalError, message };
    }

    // "The result would be larger than 256 MiB." (MiB, KiB or bytes, whichever divides the limit).
    static TransformError outputTooLarge(std::size_t limit)
    {
        const auto [count, unit] = limit % (std::size_t { 1 } << 20) == 0 ? std::pair { limit >> 20, " MiB" }
            : limit % 1024 == 0                                           ? std::pair { limit >> 10, " KiB" }
                                                                          : std::pair { limit, " bytes" };
        return { Case::outputTooLarge,
            "The result would be larger than " + std::to_string(count) + unit + "." };
    }

    Case kind() const noexcept { return case_; }
    std::string description() const { return what(); }

private:
    TransformError(Case kind, const std::string& message)
        : std::runtime_error(message)
        , case_(kind)
    {
    }

    Case case_;
};

} // namespace ZephCore
