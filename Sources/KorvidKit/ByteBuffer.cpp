/*
 * Builds shared byte ranges and compares them by content. Empty input stores no pointer, so an
 * empty buffer keeps no owner alive.
 */
#include "KorvidKit/ByteBuffer.h"

#include <algorithm>
#include <cassert>

namespace KorvidKit {

ByteBuffer::ByteBuffer(std::vector<std::uint8_t> bytes)
    : size_(bytes.size())
{
    if (!bytes.empty()) {
        auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
        // This shares the vector's ownership count but points at its first byte, so the vector
        // lives as long as any copy or slice.
        storage_ = std::shared_ptr<const std::uint8_t>(owner, owner->data());
    }
}

ByteBuffer::ByteBuffer(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes)
    : size_(bytes.size())
{
    if (!bytes.empty())
        storage_ = std::shared_ptr<const std::uint8_t>(std::move(owner), bytes.data());
}

ByteBuffer::ByteBuffer(std::span<const std::uint8_t> bytes)
    : ByteBuffer(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))
{
}

ByteBuffer ByteBuffer::slice(std::size_t offset, std::size_t count) const
{
    // Subtracting avoids the overflow that offset + count could have.
    assert(offset <= size_ && count <= size_ - offset);
    ByteBuffer part;
    if (count == 0)
        return part;
    part.storage_ = storage_;
    // Offsets add up, so a slice of a slice still counts from the storage's first byte.
    part.offset_ = offset_ + offset;
    part.size_ = count;
    return part;
}

bool operator==(const ByteBuffer& lhs, const ByteBuffer& rhs)
{
    return std::ranges::equal(lhs.span(), rhs.span());
}

} // namespace KorvidKit
