/*
 * Finds the count-th line feed of the trimmed text and lower-cases what precedes it, or the whole
 * text when there are fewer.
 */
#include "Quorvane/Core/Document/LeadingLines.h"

namespace Quorvane::detail {

QString lowercasedLeadingLines(QStringView text, qsizetype count)
{
    const QStringView trimmed = text.trimmed();
    qsizetype end = -1;
    for (qsizetype line = 0; line < count; ++line) {
        end = trimmed.indexOf(u'\n', end + 1);
        if (end < 0)
            return trimmed.toString().toLower();
    }
    return trimmed.first(end).toString().toLower();
}

} // namespace Quorvane::detail
