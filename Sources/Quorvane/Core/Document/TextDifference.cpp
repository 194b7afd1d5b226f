#include "Quorvane/Core/Document/TextDifference.h"

#include <algorithm>

namespace Quorvane {

CommonEnds CommonEnds::of(QStringView before, QStringView after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    CommonEnds ends;
    while (ends.prefix < shorter && before[ends.prefix] == after[ends.prefix])
        ++ends.prefix;
    while (ends.suffix < shorter - ends.prefix
           && before[before.size() - 1 - ends.suffix] == after[after.size() - 1 - ends.suffix])
        ++ends.suffix;
    return ends;
}

} // namespace Quorvane
