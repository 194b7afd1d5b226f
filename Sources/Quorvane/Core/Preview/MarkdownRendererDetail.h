#pragma once

#include "Quorvane/Core/Preview/MarkdownRenderer.h"

#include "Platform/Ascii.h"

#include <QString>
#include <QStringView>

#include <string_view>
#include <vector>

// What the renderer's blocks, inline passes and entity handling share.
namespace Quorvane::MarkdownRenderer::detail {

inline std::u16string_view utf16(QStringView text)
{
    return { text.utf16(), static_cast<std::size_t>(text.size()) };
}

// Lower-casing maps no other character to an ASCII letter of these needles, so comparing with
// ASCII letters folded gives what a test on the lower-cased text gives.
inline bool startsWithLowercased(QStringView text, QStringView lowerNeedle)
{
    if (text.size() < lowerNeedle.size())
        return false;
    for (qsizetype i = 0; i < lowerNeedle.size(); ++i) {
        if (Platform::asciiLower(text[i].unicode()) != lowerNeedle[i].unicode())
            return false;
    }
    return true;
}

inline bool containsLowercased(QStringView text, QStringView lowerNeedle)
{
    const QChar first = lowerNeedle[0];
    for (qsizetype i = 0; i + lowerNeedle.size() <= text.size(); ++i) {
        if (Platform::asciiLower(text[i].unicode()) == first.unicode()
            && startsWithLowercased(text.sliced(i), lowerNeedle))
            return true;
    }
    return false;
}

inline bool startsWithSVGTag(QStringView text)
{
    return startsWithLowercased(text, u"<svg");
}

// The text with the four entities of `escapedMarkup` turned back into their characters.
QString unescaped(QStringView text);

// Escapes the text, writing the hard line break element before the line feeds (and at the end)
// that `hardBreaks` marks, one entry per line of the text.
QString escapedWithBreaks(QStringView text, const std::vector<bool>& hardBreaks);

// One block's text as inline HTML, with the hard line breaks `hardBreaks` marks, one entry per line.
QString renderInlineWithBreaks(
    QStringView text, const FootnoteNumbers& footnoteNumbers, const std::vector<bool>& hardBreaks);

// How the inline passes find their matches: linear scanners, or the passes' regular expressions,
// which the scanners must agree with (kept for the tests and the benchmark to compare against).
enum class InlineMatching { scanners, patterns };
QString renderInlineWith(QStringView text, const FootnoteNumbers& footnoteNumbers,
    const std::vector<bool>& hardBreaks, InlineMatching matching);

} // namespace Quorvane::MarkdownRenderer::detail
