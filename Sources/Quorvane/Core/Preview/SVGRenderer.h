#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QString>
#include <QStringView>

namespace Quorvane::SVGRenderer {

// Whether a whole text reads as an SVG document: "<svg", in any case, anywhere in its first eight
// lines (so after an XML declaration, or inline in a small HTML page, too).
bool looksLikeSVG(QStringView text);

// The SVG, unchanged, centred on a plain stage of the chosen background in a box that holds all it
// draws, optionally framed in bright green to show that box. Ready as soon as the body is parsed. The page's
// security policy lets none of the drawing's scripts, frames or plugins run.
QString previewHTML(QStringView source, PreviewBackground background, bool showFrame);

} // namespace Quorvane::SVGRenderer
