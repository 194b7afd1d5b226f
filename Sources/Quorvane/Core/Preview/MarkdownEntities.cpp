/*
 * Converts between source text and the escaped text that the inline passes work on.
 * `escapedWithBreaks` runs before those passes, and `unescaped` later takes a footnote label back
 * to its written form for the lookup. Both go through the text once, left to right.
 */
#include "Quorvane/Core/Preview/MarkdownRendererDetail.h"
#include "Quorvane/Core/Preview/MarkupEscaping.h"

#include <QString>

// Entities: the four the renderer escapes.
namespace Quorvane::MarkdownRenderer {

using namespace Qt::StringLiterals;

namespace detail {

QString unescaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            const QStringView rest = text.sliced(i);
            if (rest.startsWith(u"&amp;")) {
                out += u'&';
                // One less than the entity's length, as the loop's own step passes the last
                // character. Output is not read again, so "&amp;lt;" becomes "&lt;" and goes no
                // further.
                i += 4;
                continue;
            }
            if (rest.startsWith(u"&lt;")) {
                out += u'<';
                i += 3;
                continue;
            }
            if (rest.startsWith(u"&gt;")) {
                out += u'>';
                i += 3;
                continue;
            }
            if (rest.startsWith(u"&quot;")) {
                out += u'"';
                i += 5;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QString escapedWithBreaks(QStringView text, const std::vector<bool>& hardBreaks)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t line = 0;
    // Entry n belongs to line n; lines past the end of the list get no break.
    const auto breakHere = [&] { return line < hardBreaks.size() && hardBreaks[line]; };
    qsizetype start = 0;
    for (qsizetype end = text.indexOf(u'\n'); end != -1; end = text.indexOf(u'\n', start)) {
        appendEscapedMarkup(out, text.sliced(start, end - start));
        if (breakHere())
            out += u"<br>";
        ++line;
        out += u'\n';
        start = end + 1;
    }
    // The last line has no line feed to end it, so the loop leaves it for here.
    appendEscapedMarkup(out, text.sliced(start));
    if (breakHere())
        out += u"<br>";
    return out;
}

} // namespace detail

} // namespace Quorvane::MarkdownRenderer
