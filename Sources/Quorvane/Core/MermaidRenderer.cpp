/*
 * Guesses whether a text is a Mermaid diagram by searching a lower-cased copy of its opening lines
 * for diagram keywords.
 */
#include "Quorvane/Core/MermaidRenderer.h"

#include "Quorvane/Core/LeadingLines.h"

#include <QString>

#include <algorithm>
#include <array>

namespace Quorvane::MermaidRenderer {

namespace {

// Entries must be lower case to match the lowered head. The trailing blank lets "graph LR" match
// but not "graphics".
constexpr std::array<QStringView, 17> diagramKeywords{
    u"graph ", u"flowchart ", u"sequencediagram", u"classdiagram", u"statediagram", u"statediagram-v2",
    u"erdiagram", u"journey", u"gantt", u"pie", u"mindmap", u"timeline", u"gitgraph", u"requirementdiagram",
    u"quadrantchart", u"xychart-beta", u"block-beta",
};

} // namespace

bool looksLikeMermaid(QStringView text)
{
    const QString head = detail::lowercasedLeadingLines(text, 6);
    if (head.isEmpty())
        return false;
    return std::any_of(diagramKeywords.begin(), diagramKeywords.end(),
                       [&head](QStringView keyword) { return head.contains(keyword); });
}

} // namespace Quorvane::MermaidRenderer
