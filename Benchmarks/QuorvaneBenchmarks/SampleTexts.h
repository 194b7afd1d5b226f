#pragma once

#include "Quorvane/Core/Document/AppMode.h"

#include <QString>

// Realistic source texts of about `units` UTF-16 units, the same for every run.
namespace SampleTexts {

QString make(Quorvane::AppMode mode, qsizetype units);
// `units` worth of blank lines (line feeds and a few blanks).
QString blankLines(qsizetype lines);

} // namespace SampleTexts
