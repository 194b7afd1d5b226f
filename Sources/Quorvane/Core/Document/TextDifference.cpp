#include "Quorvane/Core/Document/TextDifference.h"

#include <algorithm>
#include <cstring>

namespace Quorvane {

CommonEnds CommonEnds::of(QStringView before, QStringView after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    CommonEnds ends;
    // The same units (a text and its unchanged copy share them): the whole shorter text.
    if (before.data() == after.data()) {
        ends.prefix = shorter;
        return ends;
    }
    // Long texts that differ in a few places: whole blocks compare many units at a time.
    constexpr qsizetype block = 4096;
    while (ends.prefix + block <= shorter
        && std::memcmp(before.data() + ends.prefix, after.data() + ends.prefix, block * sizeof(QChar)) == 0)
        ends.prefix += block;
    while (ends.prefix < shorter && before[ends.prefix] == after[ends.prefix])
        ++ends.prefix;
    while (ends.suffix + block <= shorter - ends.prefix
        && std::memcmp(before.data() + before.size() - ends.suffix - block,
               after.data() + after.size() - ends.suffix - block, block * sizeof(QChar))
            == 0)
        ends.suffix += block;
    while (ends.suffix < shorter - ends.prefix
        && before[before.size() - 1 - ends.suffix] == after[after.size() - 1 - ends.suffix])
        ++ends.suffix;
    return ends;
}

} // namespace Quorvane
