#pragma once

#include <QString>
#include <QStringView>

namespace Quorvane::detail {

// The first `count` lines of the text trimmed of white space and line breaks at both ends, joined
// by line feeds and lower-cased. Lines end at line feeds only. Scans no further than it must.
QString lowercasedLeadingLines(QStringView text, qsizetype count);

} // namespace Quorvane::detail
