#include "Quorvane/Core/MarkdownRenderer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

// Any text renders, and no script element comes out of it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text
        = QString::fromUtf8(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QString html = Quorvane::MarkdownRenderer::toHTML(text);
    if (html.contains(u"<script", Qt::CaseInsensitive))
        std::abort();
    (void)Quorvane::MarkdownRenderer::sanitizedRawSVG(text);
    return 0;
}
