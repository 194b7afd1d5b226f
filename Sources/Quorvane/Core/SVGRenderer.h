#pragma once

#include <QStringView>

namespace Quorvane::SVGRenderer {

// Whether a whole text reads as an SVG document: "<svg", in any case, anywhere in its first eight
// lines (so after an XML declaration, or inline in a small HTML page, too).
bool looksLikeSVG(QStringView text);

} // namespace Quorvane::SVGRenderer
