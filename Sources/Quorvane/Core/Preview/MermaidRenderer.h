#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"

#include <QString>
#include <QStringView>

namespace Quorvane::MermaidRenderer {

// Whether a whole text reads as a Mermaid diagram: a diagram keyword, in any case, anywhere in its
// first six lines. A plain substring test, so "pie" inside an ordinary word counts.
bool looksLikeMermaid(QStringView text);

// The diagram block: the source trimmed and escaped in a "mermaid" pre element.
QString toHTML(QStringView source);

// The whole page that draws one diagram. Forced light (printing, PDF) means a light page without
// the dark-appearance rules and a light diagram; an empty source gives a page with a message box.
// The library is inlined unless the page is for the preview's web engine, which serves it.
QString previewHTML(QStringView source, PreviewBackground background, bool forceLightMermaid,
    MermaidLibraryDelivery delivery = MermaidLibraryDelivery::inlined);

} // namespace Quorvane::MermaidRenderer
