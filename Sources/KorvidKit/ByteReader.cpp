/*
 * Moves a cursor, made of a byte index and a bit offset within that byte, over one shared buffer.
 * Whole-byte reads pass checkByteRead first and advance only once it succeeds. Bit reads that the
 * header's eight-byte path can't take end up in a loop that may cross byte boundaries and leave
 * the cursor inside a byte, after which byte reads throw until it is aligned again.
 */
#include "KorvidKit/ByteReader.h"

#include "KorvidKit/ParseError.h"

#include <algorithm>
#include <string>

namespace KorvidKit {

ByteReader::ByteReader(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes))
{
}

ByteReader::ByteReader(std::span<const std::uint8_t> bytes)
    : bytes_(bytes)
{
}

ByteReader::ByteReader(ByteBuffer bytes)
    : bytes_(std::move(bytes))
{
}

void ByteReader::seekToByte(std::int64_t index) noexcept
{
    bytePos_ = index;
    // Clearing the bit offset realigns the cursor, so byte reads work again after a partial bit
    // read.
    bitInByte_ = 0;
}

std::optional<std::uint8_t> ByteReader::peekByte(std::int64_t index) const noexcept
{
    if (index < 0 || index >= count())
        return std::nullopt;
    return bytes_[static_cast<std::size_t>(index)];
}

void ByteReader::checkByteRead(std::int64_t n) const
{
    if (bitInByte_ != 0)
        throw ParseError(
            "unaligned byte read (" + std::to_string(bitInByte_) + " bits into a byte)", bytePos_);
    // Written so that no sum can overflow, whatever the position and count.
    if (n < 0 || bytePos_ < 0 || bytePos_ > count() || n > count() - bytePos_)
        throw ParseError("read of " + std::to_string(n) + " bytes overruns end of data", bytePos_);
}

std::vector<std::uint8_t> ByteReader::readBytes(std::int64_t n)
{
    const std::span<const std::uint8_t> bytes = readSpan(n);
    return { bytes.begin(), bytes.end() };
}

std::span<const std::uint8_t> ByteReader::readSpan(std::int64_t n)
{
    // The check has to come first: it proves both numbers are non-negative and in range, which the
    // casts to an unsigned type rely on.
    checkByteRead(n);
    const std::span<const std::uint8_t> bytes
        = bytes_.span().subspan(static_cast<std::size_t>(bytePos_), static_cast<std::size_t>(n));
    bytePos_ += n;
    return bytes;
}

ByteBuffer ByteReader::readBuffer(std::int64_t n)
{
    checkByteRead(n);
    ByteBuffer bytes = bytes_.slice(static_cast<std::size_t>(bytePos_), static_cast<std::size_t>(n));
    bytePos_ += n;
    return bytes;
}

std::uint64_t ByteReader::readUInt(std::int64_t size, bool bigEndian, bool syncsafe)
{
    checkByteRead(size);
    const std::uint8_t* first = bytes_.data() + bytePos_;
    std::uint64_t value = 0;
    for (std::int64_t i = 0; i < size; ++i) {
        // Bytes 01 02 give 0x0102 when big-endian and 0x0201 when little-endian. Sync-safe,
        // big-endian 02 01 gives (2 << 7) | 1 = 257.
        const std::uint8_t byte = first[bigEndian ? i : size - 1 - i];
        value = syncsafe ? (value << 7) | (byte & 0x7Fu) : (value << 8) | byte;
    }
    bytePos_ += size;
    return value;
}

std::uint64_t ByteReader::readBitsOneByOne(std::int64_t n)
{
    // Widths over 64 arrive here because the fast path turns them down. A width of 0 returns 0
    // even at the end of the data.
    if (n < 0 || n > 64)
        throw ParseError("unsupported bit width " + std::to_string(n), bytePos_);
    std::uint64_t value = 0;
    // The rest of the current byte at a time; an overrun leaves the bits before it read.
    while (n > 0) {
        if (bytePos_ < 0 || bytePos_ >= count())
            throw ParseError("bit read overruns end of data", bytePos_);
        const unsigned byte = bytes_[static_cast<std::size_t>(bytePos_)];
        const int take = static_cast<int>(std::min<std::int64_t>(n, 8 - bitInByte_));
        // With byte 10110100, bit offset 2 and 3 bits wanted, the shift is 8 - 2 - 3 = 3 and the
        // mask is 7, which gives 110, or 6.
        const unsigned bits = (byte >> (8 - bitInByte_ - take)) & ((1u << take) - 1);
        value = (value << take) | bits;
        n -= take;
        bitInByte_ += take;
        if (bitInByte_ == 8) {
            bitInByte_ = 0;
            ++bytePos_;
        }
    }
    return value;
}

} // namespace KorvidKit
