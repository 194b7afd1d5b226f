#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace KorvidKit {

// Immutable bytes whose storage is shared: copies and slices refer to the same bytes, so a field
// that keeps part of a large input costs no second copy of it. A buffer is a contiguous range, so
// it converts to a span wherever one is expected.
class ByteBuffer {
public:
    ByteBuffer() = default;
    // Takes the bytes over (implicit, so a byte vector can stand where a buffer is expected).
    ByteBuffer(std::vector<std::uint8_t> bytes);
    // Copies the bytes.
    explicit ByteBuffer(std::span<const std::uint8_t> bytes);
    // Shares bytes that `owner` keeps alive (a mapped file, say).
    ByteBuffer(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes);

    std::span<const std::uint8_t> span() const noexcept { return { data(), size_ }; }

    const std::uint8_t* data() const noexcept { return storage_ ? storage_.get() + offset_ : nullptr; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const std::uint8_t* begin() const noexcept { return data(); }
    const std::uint8_t* end() const noexcept { return data() + size_; }
    std::uint8_t operator[](std::size_t index) const noexcept { return data()[index]; }

    // `count` bytes from `offset`, sharing this buffer's storage; the range must lie inside.
    ByteBuffer slice(std::size_t offset, std::size_t count) const;

    // Equal when they hold the same bytes, wherever those are stored.
    friend bool operator==(const ByteBuffer& lhs, const ByteBuffer& rhs);

private:
    std::shared_ptr<const std::uint8_t> storage_ {}; // the first byte, owning what holds them all
    std::size_t offset_ = 0;
    std::size_t size_ = 0;
};

} // namespace KorvidKit
