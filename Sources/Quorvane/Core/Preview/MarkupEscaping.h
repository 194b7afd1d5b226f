#pragma once

#include <QString>

namespace Quorvane {

// A text for a double-quoted markup attribute: "&" first, then the double quote, "<" and ">".
inline QString escapedAttributeValue(QString text)
{
    text.replace(u'&', QStringLiteral("&amp;"));
    text.replace(u'"', QStringLiteral("&quot;"));
    text.replace(u'<', QStringLiteral("&lt;"));
    text.replace(u'>', QStringLiteral("&gt;"));
    return text;
}

} // namespace Quorvane
