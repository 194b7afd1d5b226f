/*
 * Holds how well a transform suits a text, as one of four cases plus a reason that only the
 * unavailable case carries. Values come from the named factories, since the constructor is
 * private, and callers then read the case, its numeric rank or plain availability.
 */
#pragma once

#include <string>

namespace ZephCore {

// A transform's verdict on one text.
class TransformApplicability {
public:
    enum class Case { primary, likely, possible, unavailable };

    static TransformApplicability primary() { return TransformApplicability(Case::primary, {}); }
    static TransformApplicability likely() { return TransformApplicability(Case::likely, {}); }
    static TransformApplicability possible() { return TransformApplicability(Case::possible, {}); }
    // `reason` is a short sentence ending in a period.
    static TransformApplicability unavailable(std::string reason)
    {
        return TransformApplicability(Case::unavailable, std::move(reason));
    }

    Case verdict() const { return case_; }
    // Empty unless unavailable.
    const std::string& reason() const { return reason_; }

    // A higher rank means a better fit; unavailable gives 0, below every available case.
    int rank() const
    {
        switch (case_) {
        case Case::primary:
            return 4;
        case Case::likely:
            return 3;
        case Case::possible:
            return 2;
        case Case::unavailable:
            return 0;
        }
        return 0;
    }
    bool isAvailable() const { return case_ != Case::unavailable; }

    // Compares the reason too, so two unavailable verdicts with different reasons are not equal.
    bool operator==(const TransformApplicability&) const = default;

private:
    TransformApplicability(Case verdict, std::string reason)
        : case_(verdict)
        , reason_(std::move(reason))
    {
    }

    Case case_;
    std::string reason_;
};

} // namespace ZephCore
