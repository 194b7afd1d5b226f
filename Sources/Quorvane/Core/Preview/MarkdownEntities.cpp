#include "Quorvane/Core/Preview/MarkdownRendererDetail.h"
#include "Quorvane/Core/Preview/MarkupEscaping.h"

#include <QString>

#include <algorithm>
#include <utility>

// Entities: the four the renderer escapes, and the character references a browser decodes in an attribute.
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
    appendEscapedMarkup(out, text.sliced(start));
    if (breakHere())
        out += u"<br>";
    return out;
}

QString decodedCharacterReferences(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        const QStringView rest = text.sliced(i);
        bool named = false;
        for (const auto& [name, replacement] : {std::pair{u"&colon;", u':'}, std::pair{u"&Tab;", u'\t'},
                                               std::pair{u"&NewLine;", u'\n'}}) {
            if (rest.startsWith(QStringView(name))) {
                out += QChar(replacement);
                i += QStringView(name).size() - 1;
                named = true;
                break;
            }
        }
        if (named)
            continue;
        if (rest.size() < 3 || rest[1] != u'#') {
            out += text[i];
            continue;
        }
        const bool hex = rest[2] == u'x' || rest[2] == u'X';
        qsizetype digit = hex ? 3 : 2;
        char32_t value = 0;
        const qsizetype firstDigit = digit;
        while (digit < rest.size()) {
            const char16_t unit = rest[digit].unicode();
            int next = -1;
            if (unit >= u'0' && unit <= u'9')
                next = unit - u'0';
            else if (hex && unit >= u'a' && unit <= u'f')
                next = unit - u'a' + 10;
            else if (hex && unit >= u'A' && unit <= u'F')
                next = unit - u'A' + 10;
            if (next < 0)
                break;
            value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(next), 0x110000);
            ++digit;
        }
        if (digit == firstDigit) {
            out += text[i];
            continue;
        }
        if (digit < rest.size() && rest[digit] == u';')
            ++digit;
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            value = 0xFFFD;
        out += QString::fromUcs4(&value, 1);
        i += digit - 1;
    }
    return out;
}

} // namespace detail

} // namespace Quorvane::MarkdownRenderer
