#pragma once

#include "KorvidKit/ByteBuffer.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace KorvidKit {

// The byte and bit cursor over one input. Bits are taken most significant first; a position at
// or past the end is allowed and only makes the next read fail. Every failure is a ParseError.
class ByteReader {
public:
    explicit ByteReader(std::vector<std::uint8_t> bytes); // keeps the bytes
    explicit ByteReader(std::span<const std::uint8_t> bytes); // copies them
    explicit ByteReader(ByteBuffer bytes); // shares them

    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;
    ByteReader(ByteReader&&) noexcept = default;
    ByteReader& operator=(ByteReader&&) noexcept = default;

    const ByteBuffer& bytes() const noexcept { return bytes_; }
    std::int64_t count() const noexcept { return static_cast<std::int64_t>(bytes_.size()); }
    std::int64_t bytePos() const noexcept { return bytePos_; }
    bool isByteAligned() const noexcept { return bitInByte_ == 0; }

    // Unchecked: a position outside the data fails at the next read.
    void seekToByte(std::int64_t index) noexcept;
    // No value for an index outside the data; the cursor does not move.
    std::optional<std::uint8_t> peekByte(std::int64_t index) const noexcept;

    // The next n bytes; needs a byte boundary. A failed read leaves the cursor where it was.
    std::vector<std::uint8_t> readBytes(std::int64_t n);
    // The same checks and move as readBytes, without copying: a view valid while the reader lives,
    // or a buffer sharing the input's storage.
    std::span<const std::uint8_t> readSpan(std::int64_t n);
    ByteBuffer readBuffer(std::int64_t n);
    // `size` bytes folded most significant first (reversed first when little-endian); bits pushed
    // past 64 are lost. Sync-safe coding keeps the low 7 bits of each byte.
    std::uint64_t readUInt(std::int64_t size, bool bigEndian, bool syncsafe);
    // The next 0 to 64 bits, most significant first, with no alignment needed. On running out of
    // data the cursor stays after the last bit that could be read.
    std::uint64_t readBits(std::int64_t n)
    {
        // Mostly the bits lie in the next eight bytes: they are read at once.
        if (n > 0 && bytePos_ >= 0 && count() - bytePos_ >= 8 && bitInByte_ + n <= 64) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes_.data() + bytePos_, sizeof word);
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            const std::int64_t end = bitInByte_ + n;
            bytePos_ += end / 8;
            bitInByte_ = static_cast<int>(end % 8);
            return (word << (end - n)) >> (64 - n);
        }
        return readBitsOneByOne(n);
    }

private:
    std::uint64_t readBitsOneByOne(std::int64_t n);
    // Checks alignment and length for a read of n whole bytes.
    void checkByteRead(std::int64_t n) const;

    ByteBuffer bytes_;
    std::int64_t bytePos_ = 0;
    int bitInByte_ = 0; // 0 is the byte's 0x80 bit
};

} // namespace KorvidKit
