#pragma once

#include <stdexcept>
#include <string>

namespace ZephCore {

// The error of the transforms; what() is the message itself, shown to users unchanged.
class TransformError : public std::runtime_error {
public:
    enum class Case { invalidInput, notApplicable, internalError };

    static TransformError invalidInput(const std::string& message) { return { Case::invalidInput, message }; }
    static TransformError notApplicable(const std::string& message)
    {
        return { Case::notApplicable, message };
    }
    static TransformError internalError(const std::string& message)
    {
        return { Case::internalError, message };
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
