#pragma once

#include <QString>

namespace Quorvane {

// Whether `held` and `other` are one buffer. While the caller holds `held`, its buffer cannot be
// freed and taken again by another text, and an edit of any other share copies it first: the same
// buffer is then the same text, told without reading it. Equal units in two buffers count as two
// texts, which costs a cache a miss, not a wrong answer.
inline bool isSameBuffer(const QString& held, const QString& other)
{
    return held.size() == other.size() && (held.isEmpty() || held.constData() == other.constData());
}

} // namespace Quorvane
