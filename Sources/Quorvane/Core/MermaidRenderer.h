#pragma once

#include <QStringView>

namespace Quorvane::MermaidRenderer {

// Whether a whole text reads as a Mermaid diagram: a diagram keyword, in any case, anywhere in its
// first six lines. A plain substring test, so "pie" inside an ordinary word counts.
bool looksLikeMermaid(QStringView text);

} // namespace Quorvane::MermaidRenderer
