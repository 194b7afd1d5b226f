#pragma once

#include <stdexcept>

namespace ZephCore {

// A command was run without the arguments it needs. what() is the case's name, which is
// what zeph prints after "Error: ".
class HelperError : public std::runtime_error {
public:
    enum class Case { insufficientArguments };

    static HelperError insufficientArguments() { return HelperError(Case::insufficientArguments); }

    Case errorCase() const noexcept { return case_; }

private:
    explicit HelperError(Case errorCase)
        : std::runtime_error("insufficientArguments")
        , case_(errorCase)
    {
    }

    Case case_;
};

} // namespace ZephCore
