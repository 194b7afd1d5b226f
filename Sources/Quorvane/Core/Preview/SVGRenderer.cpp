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
    QString out = u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"_s + securityPolicy()
        + u"<title>SVG Preview</title>\n<style>\n:root { color-scheme: "_s
        + PreviewDocument::colorScheme(background) + u"; }\n"_s + colorBlock(background) + u'\n';
    out += uR"(* { box-sizing: border-box; }
html, body { margin: 0; min-height: 100%; font: 13px -apple-system, system-ui, BlinkMacSystemFont, "Helvetica Neue", sans-serif; }
body { padding: 16px; }
.quorvane-svg-stage { min-height: calc(100vh - 32px); display: flex; align-items: center; justify-content: center; overflow: auto; }
.quorvane-svg-stage > svg { display: block; max-width: 100%; max-height: calc(100vh - 36px); width: auto; height: auto; )"_s
        + frame + uR"( }
.quorvane-svg-empty { padding: 10px 12px; border: 1px solid rgba(127,127,127,0.4); border-radius: 6px; font-family: ui-monospace, Menlo, monospace; }
@media print {
  :root { color-scheme: light; }
  html, body { background: #ffffff !important; color: #111827 !important; }
  .quorvane-svg-stage > svg { outline: none; box-shadow: none; }
}
</style>
</head>
<body>
)"_s;
    if (source.trimmed().isEmpty()) {
        out += u"<div class=\"quorvane-svg-empty\">No SVG to render.</div>"_s;
    } else {
        out += u"<div class=\"quorvane-svg-stage\">\n"_s;
        out += source;
        out += u"\n</div>"_s;
    }
    out += u"\n<script>"_s + readinessScript + u"</script>\n</body>\n</html>"_s;
    return out;
}

} // namespace Quorvane::SVGRenderer
