/*
 * Compresses and inflates raw DEFLATE data through zlib, whole buffers at a time, and computes
 * CRC-32 checksums. Failure gives none, while empty input gives empty output without a call to
 * zlib. Raw DEFLATE carries no checksum, so crc32() is there for callers to compare for
 * themselves.
 */
#include "Quorvane/Core/Bytes/RawDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace Quorvane::RawDeflate {

namespace {

// One DEFLATE symbol pair can stand for 258 bytes, so a stream never inflates beyond about
// 1032 times its size.
constexpr std::size_t deflateLargestRatio = 1032;

// A z_stream that ends itself, once its init call has succeeded.
template <int (*End)(z_streamp)> struct ZlibStream {
    ZlibStream() = default;
    ~ZlibStream()
    {
        // Only a stream whose init succeeded has state to release.
        if (started)
            End(&stream);
    }
    // zlib's internal state points back at its z_stream, so a copy would not work and would be
    // ended twice.
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    z_stream stream {};
    bool started = false;
};

// zlib counts each buffer in 32-bit units.
constexpr std::size_t zlibBufferLimit = std::numeric_limits<uInt>::max();

} // namespace

std::optional<std::vector<std::uint8_t>> compress(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return std::vector<std::uint8_t> {};
    // The output buffer is 64 bytes larger than the input, and its size must fit zlib's counter
    // too.
    if (bytes.size() + 64 > zlibBufferLimit)
        return std::nullopt;
    ZlibStream<deflateEnd> deflate;
    // Negative window bits select raw DEFLATE, with no zlib header or trailer; 15 means a 32 KiB
    // window.
    deflate.started
        = deflateInit2(&deflate.stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY)
        == Z_OK;
    if (!deflate.started)
        return std::nullopt;
    std::vector<std::uint8_t> output(bytes.size() + 64);
    deflate.stream.next_in = const_cast<Bytef*>(bytes.data());
    deflate.stream.avail_in = static_cast<uInt>(bytes.size());
    deflate.stream.next_out = output.data();
    deflate.stream.avail_out = static_cast<uInt>(output.size());
    // Data that does not compress grows a little. If it outgrows the spare 64 bytes, the stream
    // cannot finish and the result is none.
    if (::deflate(&deflate.stream, Z_FINISH) != Z_STREAM_END)
        return std::nullopt;
    output.resize(deflate.stream.total_out);
    return output;
}

std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return std::vector<std::uint8_t> {};
    if (bytes.size() > zlibBufferLimit)
        return std::nullopt;
    ZlibStream<inflateEnd> inflate;
    inflate.started = inflateInit2(&inflate.stream, -15) == Z_OK;
    if (!inflate.started)
        return std::nullopt;
    // For 100 bytes the limit is 104224; the buffer starts at 1024 and doubles up to that limit.
    const std::size_t limit = bytes.size() * deflateLargestRatio + 1024;
    std::vector<std::uint8_t> output(std::min(limit, std::max<std::size_t>(bytes.size() * 4, 1024)));
    inflate.stream.next_in = const_cast<Bytef*>(bytes.data());
    inflate.stream.avail_in = static_cast<uInt>(bytes.size());
    for (;;) {
        const std::size_t produced = inflate.stream.total_out;
        // Set again each round, because resize() may have moved the buffer.
        inflate.stream.next_out = output.data() + produced;
        inflate.stream.avail_out = static_cast<uInt>(std::min(output.size() - produced, zlibBufferLimit));
        const int status = ::inflate(&inflate.stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END)
            break;
        // Anything but a full output buffer means a broken or cut-off stream.
        if ((status != Z_OK && status != Z_BUF_ERROR) || inflate.stream.avail_out != 0)
            return std::nullopt;
        // A round can also end at zlibBufferLimit with room left in the output; the loop then goes
        // on without growing it.
        if (inflate.stream.total_out == output.size()) {
            if (output.size() >= limit)
                return std::nullopt;
            output.resize(std::min(limit, output.size() * 2));
        }
    }
    if (inflate.stream.total_out == 0)
        return std::nullopt;
    output.resize(inflate.stream.total_out);
    return output;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes)
{
    // The inner call yields the starting value. crc32_z takes a size_t length, so the 32-bit limit
    // does not apply here.
    return static_cast<std::uint32_t>(::crc32_z(::crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
}

} // namespace Quorvane::RawDeflate
