/*
 * Builds the dump in one pass, appending each line's offset, hex column and characters to a string
 * reserved up front.
 */
#include "Quorvane/Core/Bytes/HexDump.h"

#include <algorithm>

namespace Quorvane {

QString hexDump(std::span<const std::uint8_t> bytes)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    constexpr qsizetype lineWidth = 16;
    // Sixteen pairs of digits and the 15 blanks between them: 32 + 15.
    constexpr qsizetype hexColumnWidth = 47;
    // Rounds up, so 17 bytes take two lines.
    const qsizetype lines = (std::ssize(bytes) + lineWidth - 1) / lineWidth;
    QString dump;
    dump.reserve(lines * (8 + 2 + hexColumnWidth + 2 + lineWidth + 1));
    for (qsizetype start = 0; start < std::ssize(bytes); start += lineWidth) {
        if (start > 0)
            dump.append(u'\n');
        // Writes eight digits from the highest down, so offset 0x1A0 prints as 000001A0.
        for (int shift = 28; shift >= 0; shift -= 4)
            dump.append(QChar(digits[(static_cast<std::uint64_t>(start) >> shift) & 0xF]));
        dump.append(u"  ");
        const auto line = bytes.subspan(static_cast<std::size_t>(start),
            static_cast<std::size_t>(std::min(lineWidth, std::ssize(bytes) - start)));
        const qsizetype columnStart = dump.size();
        for (std::size_t index = 0; index < line.size(); ++index) {
            if (index > 0)
                dump.append(u' ');
            dump.append(QChar(digits[line[index] >> 4]));
            dump.append(QChar(digits[line[index] & 0xF]));
        }
        // Padding keeps the character column aligned on a short last line: three bytes fill 8
        // characters, so 39 blanks follow.
        dump.append(QString(hexColumnWidth - (dump.size() - columnStart), u' '));
        dump.append(u"  ");
        for (const std::uint8_t byte : line)
            dump.append(byte >= 32 && byte <= 126 ? QChar(char16_t { byte }) : QChar(u'.'));
    }
    return dump;
}

} // namespace Quorvane
