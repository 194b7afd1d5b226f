#pragma once

#include <QString>

class QPrinter;

namespace Quorvane::QuorvanePrintSupport {

// Prints `text` on `printer` in the 11-point fixed font, black on white, 24 points inside the
// printer's margins; an empty text is one blank page.
void printSource(const QString& text, QPrinter& printer);

} // namespace Quorvane::QuorvanePrintSupport
