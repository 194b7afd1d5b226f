/*
 * Maps a mode name to a fixed row of menu titles and flags through a chain of exact,
 * case-sensitive comparisons. Each row fills the struct by position, so its values must stay in
 * the order of the fields.
 */
#include "Quorvane/Core/Export/ExportMenuItems.h"

using namespace Qt::StringLiterals;

namespace Quorvane {

ExportMenuItems ExportMenuItems::forMode(const std::optional<QString>& mode)
{
    const QString rendered = u"Export Rendered HTML\u2026"_s;
    const QString pageless = u"Export Pageless PDF\u2026"_s;
    const QString text = mode.value_or(QString());
    if (mode && (text == u"markdown" || text == u"mermaid"))
        return { u"Export Rendered HTML (SVG)\u2026"_s, true, u"Export Rendered HTML (PNG Images)\u2026"_s,
            true, true, pageless, true };
    if (mode && text == u"html")
        return { rendered, false, std::nullopt, false, false, pageless, true };
    if (mode && text == u"svg")
        return { rendered, true, std::nullopt, false, false, pageless, true };
    if (mode && text == u"json")
        return { u"Export JSON HTML Tree\u2026"_s, true, std::nullopt, false, false,
            u"Export JSON Pageless PDF\u2026"_s, true };
    if (mode && text == u"xml")
        return { u"Export XML HTML Tree\u2026"_s, true, std::nullopt, false, false,
            u"Export XML Pageless PDF\u2026"_s, true };
    // No mode yet, or a name not matched above, ends here: the first and third items keep their
    // titles but are disabled.
    return { rendered, false, std::nullopt, false, false, pageless, false };
}

} // namespace Quorvane
