/*
 * Converts between colours and their hexadecimal text, and finds a colour in an editor selection.
 * The selection search tries the strict parser on the whole selection first and a pattern that
 * needs "#" only after that, so a bare "fff" counts when selected alone but not inside other text.
 */
#include "Quorvane/Core/Editor/ColorText.h"

#include "Quorvane/Core/Editor/SourceLineIndex.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quorvane::ColorText {

std::optional<RGBColor> colorFromHex(const QString& text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    // The short form doubles each digit: "f0a" becomes "ff00aa", so blue ends up as 170 / 255.
    if (digits.size() == 3)
        digits = QString(digits[0]) + digits[0] + digits[1] + digits[1] + digits[2] + digits[2];
    if (digits.size() != 6)
        return std::nullopt;
    // Every one of the six must be a digit: "12345g" and "+12345" are no colours.
    for (const QChar unit : digits)
        if (!std::isxdigit(static_cast<unsigned char>(unit.toLatin1())) || unit.unicode() > 0x7F)
            return std::nullopt;
    const uint value = digits.toUInt(nullptr, 16);
    return RGBColor { ((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0 };
}

QString hexString(const RGBColor& color)
{
    // Clamping first keeps every component within two digits. 0.5 gives 127.5, which rounds to 128
    // and prints as "80".
    const auto component = [](double value) {
        return QString::number(static_cast<int>(std::round(std::clamp(value, 0.0, 1.0) * 255.0)), 16)
            .rightJustified(2, u'0')
            .toUpper();
    };
    return u"#"_s + component(color.red) + component(color.green) + component(color.blue);
}

std::optional<QString> selectedColorText(const QString& text, IndexRange selection)
{
    const std::optional<QString> chosen = selectedText(text, selection);
    if (!chosen)
        return std::nullopt;
    const QString& selected = *chosen;
    if (colorFromHex(selected))
        return selected;
    // The word boundary refuses longer digit runs: "#fff;" yields "#fff", while "#ff00aa80" yields
    // nothing.
    static const QRegularExpression hexColor(uR"(#[0-9A-Fa-f]{3}(?:[0-9A-Fa-f]{3})?\b)"_s);
    if (const QRegularExpressionMatch match = hexColor.match(selected); match.hasMatch())
        return match.captured();
    return std::nullopt;
}

} // namespace Quorvane::ColorText
