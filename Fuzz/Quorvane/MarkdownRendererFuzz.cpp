#include "Quorvane/Core/Preview/MarkdownRenderer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

// A script start tag as the HTML tokenizer reads one: the name ends at white space, "/" or ">".
bool holdsScriptTag(const QString& html)
{
    for (qsizetype at = html.indexOf(u"<script", 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(u"<script", at + 1, Qt::CaseInsensitive)) {
        const qsizetype next = at + 7;
        if (next < html.size() && QStringView(u"\t\n\f\r />").contains(html[next]))
            return true;
    }
    return false;
}

} // namespace

// Any text renders, and no script element comes out of it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QString html = Quorvane::MarkdownRenderer::toHTML(text);
    if (holdsScriptTag(html))
        std::abort();
    (void)Quorvane::MarkdownRenderer::sanitizedRawSVG(text);
    return 0;
}
