#pragma once

#include <memory>
#include <string_view>

namespace Platform {

// The "localized standard" order a file browser uses: case-insensitive, runs of digits
// compared by value, in the user's locale. Not thread-safe; make one per thread.
class Collator {
public:
    Collator();
    ~Collator();
    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;

    // Negative, zero or positive as lhs sorts before, with or after rhs.
    int compare(std::string_view lhs, std::string_view rhs) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
