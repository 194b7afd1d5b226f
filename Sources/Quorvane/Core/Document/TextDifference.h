#pragma once

#include <QStringView>

namespace Quorvane {

// How much two texts share at their start and, after that, at their end, in UTF-16 units. The
// two never overlap: prefix + suffix fits in the shorter text.
struct CommonEnds {
    qsizetype prefix = 0;
    qsizetype suffix = 0;

    bool operator==(const CommonEnds&) const = default;

    static CommonEnds of(QStringView before, QStringView after);
};

} // namespace Quorvane
