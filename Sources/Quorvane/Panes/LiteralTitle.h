#pragma once

#include <QString>

namespace Quorvane {

// A title that comes from data (a file, snippet or key name) shown as it stands: menus, tabs and
// buttons would read a lone "&" as the mark of a keyboard mnemonic and hide it.
inline QString literalTitle(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace Quorvane
