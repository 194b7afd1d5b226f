#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Platform {

// The "localized standard" order a file browser uses: case-insensitive, runs of digits
// compared by value, in the user's locale; with Digits::asText a plain case-insensitive order. Not
// thread-safe; make one per thread.
class Collator {
public:
    // How runs of digits compare: by their value ("2" before "10"), or character by character.
    enum class Digits { byValue, asText };

    explicit Collator(Digits digits = Digits::byValue);
    ~Collator();
    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;

    // Negative, zero or positive as lhs sorts before, with or after rhs.
    int compare(std::string_view lhs, std::string_view rhs) const;
    // Appends the text's sort key to `keys`: byte order of keys is this collator's order, and
    // equal keys mean compare() gives zero. Sorting many texts by key is much faster.
    void appendSortKey(std::string_view text, std::string& keys) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
