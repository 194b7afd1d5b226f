/*
 * Lets copies point at one counted buffer until a holder edits, and compares by pointer before
 * content.
 */
#include "Quorvane/Core/Document/SharedBytes.h"

#include <algorithm>

namespace Quorvane {

SharedBytes::SharedBytes(std::vector<std::uint8_t> bytes)
    : storage_(std::make_shared<std::vector<std::uint8_t>>(std::move(bytes)))
{
}

// Use the reference only until this object is next copied: that copy shares the buffer and would
// change with later writes through it.
std::vector<std::uint8_t>& SharedBytes::edit()
{
    if (!storage_)
        storage_ = std::make_shared<std::vector<std::uint8_t>>();
    else if (storage_.use_count() > 1)
        storage_ = std::make_shared<std::vector<std::uint8_t>>(*storage_);
    return *storage_;
}

bool operator==(const SharedBytes& lhs, const SharedBytes& rhs)
{
    if (lhs.storage_ == rhs.storage_)
        return true;
    // No storage and an empty vector compare equal here.
    return std::ranges::equal(lhs.span(), rhs.span());
}

bool operator==(const SharedBytes& lhs, const std::vector<std::uint8_t>& rhs)
{
    return std::ranges::equal(lhs.span(), rhs);
}

} // namespace Quorvane
