/*
 * Detects SVG by a plain substring search over the lowercased first eight lines.
 */
#include "Quorvane/Core/SVGRenderer.h"

#include "Quorvane/Core/LeadingLines.h"

#include <QString>

namespace Quorvane::SVGRenderer {

bool looksLikeSVG(QStringView text)
{
    return detail::lowercasedLeadingLines(text, 8).contains(u"<svg");
}

} // namespace Quorvane::SVGRenderer
