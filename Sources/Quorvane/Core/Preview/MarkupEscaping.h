#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace Quorvane {

// Which quotes become entities besides "&", "<" and ">": the double quote always, and the apostrophe
// too for text that may stand in a single-quoted attribute.
enum class EscapedQuotes { doubleQuote, bothQuotes };

namespace detail {

// The entity that stands for a markup character; empty for any other unit.
constexpr std::string_view markupEntity(char32_t unit, EscapedQuotes quotes)
{
    switch (unit) {
    case U'&':
        return "&amp;";
    case U'<':
        return "&lt;";
    case U'>':
        return "&gt;";
    case U'"':
        return "&quot;";
    case U'\'':
        return quotes == EscapedQuotes::bothQuotes ? "&#39;" : "";
    default:
        return {};
    }
}

constexpr char32_t unitOf(QChar unit)
{
    return unit.unicode();
}
constexpr char32_t unitOf(char unit)
{
    return static_cast<unsigned char>(unit);
}

inline void appendRun(QString& out, QStringView text, qsizetype from, qsizetype count)
{
    out.append(text.sliced(from, count));
}
inline void appendRun(std::string& out, std::string_view text, std::size_t from, std::size_t count)
{
    out.append(text.substr(from, count));
}
inline void appendEntity(QString& out, std::string_view entity)
{
    out.append(QLatin1String(entity.data(), static_cast<qsizetype>(entity.size())));
}
inline void appendEntity(std::string& out, std::string_view entity)
{
    out.append(entity);
}

// Runs without markup characters go in whole.
template <typename String, typename View> void appendEscaped(String& out, View text, EscapedQuotes quotes)
{
    using Index = decltype(text.size());
    Index start = 0;
    for (Index at = 0; at < text.size(); ++at) {
        const std::string_view entity = markupEntity(unitOf(text[at]), quotes);
        if (entity.empty())
            continue;
        appendRun(out, text, start, at - start);
        appendEntity(out, entity);
        start = at + 1;
    }
    appendRun(out, text, start, text.size() - start);
}

} // namespace detail

// The one markup escaper: appends `text` with "&", "<", ">" and the chosen quotes as entities, so it
// reads as itself in markup text and in a quoted attribute value. UTF-16 text or UTF-8 bytes alike.
inline void appendEscapedMarkup(
    QString& out, QStringView text, EscapedQuotes quotes = EscapedQuotes::doubleQuote)
{
    detail::appendEscaped(out, text, quotes);
}
inline void appendEscapedMarkup(
    std::string& out, std::string_view text, EscapedQuotes quotes = EscapedQuotes::doubleQuote)
{
    detail::appendEscaped(out, text, quotes);
}

inline QString escapedMarkup(QStringView text, EscapedQuotes quotes = EscapedQuotes::doubleQuote)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    appendEscapedMarkup(out, text, quotes);
    return out;
}
inline std::string escapedMarkup(std::string_view text, EscapedQuotes quotes = EscapedQuotes::doubleQuote)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    appendEscapedMarkup(out, text, quotes);
    return out;
}

} // namespace Quorvane
