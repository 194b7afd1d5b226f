#include "Quorvane/Core/Preview/SVGRenderer.h"

#include "Quorvane/Core/Document/LeadingLines.h"
#include "Quorvane/Core/Preview/PageSecurity.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"

#include <QString>

namespace Quorvane::SVGRenderer {

using namespace Qt::StringLiterals;

namespace {

QString colorBlock(PreviewBackground background)
{
    switch (background) {
    case PreviewBackground::dark:
        return u":root { color-scheme: dark; }\nhtml, body { background: #000000; color: #f5f5f5; }"_s;
    case PreviewBackground::light:
        return u":root { color-scheme: light; }\nhtml, body { background: #ffffff; color: #111827; }"_s;
    case PreviewBackground::system:
        break;
    }
    return u":root { color-scheme: light dark; }\nhtml, body { background: Canvas; color: CanvasText; }"_s;
}

const QString readinessScript = u"window.quorvanePreviewReady = true;"_s;

// The drawing runs no script of its own wherever the page is shown, printed or written to a file:
// only the page's readiness line, known by its hash, may run. Frames and plugins stay out too.
const QString& securityPolicy()
{
    static const QString meta
        = PageSecurity::policyElement({ PageSecurity::scriptHash(readinessScript) }) + u'\n';
    return meta;
}

// The body is the drawing's box: the file's markup can close any element of the page but the body,
// and its style sheets can outweigh any rule but the body's own important declarations. Sized by
// what it holds and never moved or scaled, so a drawing that covers its box covers no more.
const QString& boxStyle()
{
    static const QString style = PreviewDocument::drawingBoxDeclarations(true)
        + u" display: block !important; flex: none !important; align-self: center !important;"
          u" width: fit-content !important; height: fit-content !important; min-width: 0 !important;"
          u" min-height: 0 !important; max-width: 100% !important; max-height: none !important;"
          u" margin: 0 !important; padding: 0 !important; border: 0 !important; transform: none !important;"
          u" translate: none !important; scale: none !important; rotate: none !important;"
          u" zoom: 1 !important"_s;
    return style;
}

// Nor is the whole page scaled around the box.
const QString rootStyle = u"transform: none !important; translate: none !important; scale: none !important;"
                          u" rotate: none !important; zoom: 1 !important"_s;

} // namespace

bool looksLikeSVG(QStringView text)
{
    return detail::lowercasedLeadingLines(text, 8).contains(u"<svg");
}

QString previewHTML(QStringView source, PreviewBackground background, bool showFrame)
{
    const QString frame = showFrame
        ? u"outline: 1px solid #39ff14; box-shadow: 0 0 8px rgba(57,255,20,0.55);"_s
        : u"outline: none;"_s;
    QString out = u"<!DOCTYPE html>\n<html style=\""_s + rootStyle
        + u"\">\n<head>\n<meta charset=\"utf-8\">\n"_s + securityPolicy()
        + u"<title>SVG Preview</title>\n<style>\n:root { color-scheme: "_s
        + PreviewDocument::colorScheme(background) + u"; }\n"_s + colorBlock(background) + u'\n';
    // A drawing with no width of its own (a view box only, or a percentage) takes the page's, as
    // the box is only as wide as what it holds.
    out += uR"(* { box-sizing: border-box; }
html, body { margin: 0; font: 13px -apple-system, system-ui, BlinkMacSystemFont, "Helvetica Neue", sans-serif; }
html { min-height: 100%; padding: 16px; display: flex; align-items: center; justify-content: center; }
.quorvane-svg-box { )"_s
        + frame + uR"( }
.quorvane-svg-box > svg { display: block; max-width: 100%; max-height: calc(100vh - 36px); width: auto; height: auto; }
.quorvane-svg-box > svg[viewBox]:not([width]):not([height]), .quorvane-svg-box > svg[width$="%"] { width: calc(100vw - 32px); }
)"_s + PreviewDocument::drawingBoxRules(u".quorvane-svg-box")
        + uR"(.quorvane-svg-empty { padding: 10px 12px; border: 1px solid rgba(127,127,127,0.4); border-radius: 6px; font-family: ui-monospace, Menlo, monospace; }
@media print {
  :root { color-scheme: light; }
  html, body { background: #ffffff !important; color: #111827 !important; }
  .quorvane-svg-box { outline: none; box-shadow: none; }
}
</style>
</head>
)"_s;
    if (source.trimmed().isEmpty()) {
        out += u"<body>\n<div class=\"quorvane-svg-empty\">No SVG to render.</div>"_s;
    } else {
        out += u"<body class=\"quorvane-svg-box\" style=\""_s + boxStyle() + u"\">\n"_s;
        out += source;
    }
    out += u"\n<script>"_s + readinessScript + u"</script>\n</body>\n</html>"_s;
    return out;
}

} // namespace Quorvane::SVGRenderer
