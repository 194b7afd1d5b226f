/*
 * Guesses whether a text is a Mermaid diagram and builds the preview page for one. toHTML wraps
 * the source in the element that marks a diagram, and previewHTML puts this into a full page, or a
 * short message when there is no source.
 */
#include "Quorvane/Core/Preview/MermaidRenderer.h"

#include "Quorvane/Core/Document/LeadingLines.h"
#include "Quorvane/Core/Preview/MarkupEscaping.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"

#include <QString>

#include <algorithm>
#include <array>

namespace Quorvane::MermaidRenderer {

using namespace Qt::StringLiterals;

namespace {

// The search is case-sensitive, hence the lower case. The blank after "graph" and "flowchart"
// keeps longer words such as "graphic" from matching.
constexpr std::array<QStringView, 17> diagramKeywords {
    u"graph ",
    u"flowchart ",
    u"sequencediagram",
    u"classdiagram",
    u"statediagram",
    u"statediagram-v2",
    u"erdiagram",
    u"journey",
    u"gantt",
    u"pie",
    u"mindmap",
    u"timeline",
    u"gitgraph",
    u"requirementdiagram",
    u"quadrantchart",
    u"xychart-beta",
    u"block-beta",
};

} // namespace

bool looksLikeMermaid(QStringView text)
{
    const QString head = detail::lowercasedLeadingLines(text, 6);
    if (head.isEmpty())
        return false;
    // A keyword counts anywhere in the head, so lines before the diagram type do no harm.
    return std::any_of(diagramKeywords.begin(), diagramKeywords.end(),
        [&head](QStringView keyword) { return head.contains(keyword); });
}

QString toHTML(QStringView source)
{
    // An arrow such as "A-->B" is written as "A--&gt;B", which the browser reads back as the
    // original text.
    return u"<pre class=\"mermaid\">"_s + escapedMarkup(source.trimmed()) + u"</pre>"_s;
}

QString previewHTML(
    QStringView source, PreviewBackground background, bool forceLightMermaid, MermaidLibraryDelivery delivery)
{
    // Forcing light overrides the requested background, leaves out the dark rules and selects the
    // forced light mode, so page and diagram agree.
    const PreviewBackground pageBackground = forceLightMermaid ? PreviewBackground::light : background;
    const bool darkRules = !forceLightMermaid;
    const QString title = u"Mermaid Preview"_s;
    // A source of white space only gets the message and the mode none, and the delivery argument
    // is not used.
    if (source.trimmed().isEmpty()) {
        return PreviewDocument::page(title,
            u"<div class=\"quorvane-mermaid-error\">No Mermaid diagram to render.</div>"_s, pageBackground,
            darkRules, PreviewMermaidMode::none);
    }
    return PreviewDocument::page(title, toHTML(source), pageBackground, darkRules,
        forceLightMermaid ? PreviewMermaidMode::forcedLight : PreviewMermaidMode::followPage, delivery);
}

} // namespace Quorvane::MermaidRenderer
