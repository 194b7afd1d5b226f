/*
 * Converts a text encoding to its display name through a switch, and back by a search of
 * allDecodedTextEncodings, so a new encoding needs an entry in both.
 */
#include "Quorvane/Core/Document/DecodedTextEncoding.h"

#include "Quorvane/Core/Document/RawValues.h"

using namespace Qt::StringLiterals;

namespace Quorvane {

QString rawValue(DecodedTextEncoding encoding)
{
    switch (encoding) {
    case DecodedTextEncoding::utf8:
        return u"UTF-8"_s;
    case DecodedTextEncoding::utf16LE:
        return u"UTF-16 LE"_s;
    case DecodedTextEncoding::utf16BE:
        return u"UTF-16 BE"_s;
    case DecodedTextEncoding::utf16:
        return u"UTF-16"_s;
    }
    // Reached only by a value outside the enum.
    return u"UTF-8"_s;
}

std::optional<DecodedTextEncoding> decodedTextEncodingFromRawValue(QStringView raw)
{
    return detail::caseWithRawValue(allDecodedTextEncodings, raw);
}

} // namespace Quorvane
