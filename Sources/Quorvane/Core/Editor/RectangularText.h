#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Quorvane {

// The private clipboard format of a column block, beside its plain text for other programs.
inline constexpr QStringView quorvaneRectangularPasteboardType = u"com.dunmere.quorvane.rectangular-text";

// The rows of a column block as the private format carries them: compact JSON
// {"version":1,"lines":[...]}.
struct RectangularPasteboardPayload {
    int version = 1;
    QStringList lines;

    QByteArray encoded() const;
    // None for anything but a version 1 object with a non-empty array of strings named "lines";
    // members it does not know are ignored.
    static std::optional<RectangularPasteboardPayload> decode(const QByteArray& data);
};

// Column blocks as pure functions of a text and its selected ranges. Offsets are UTF-16 units;
// LF, CR, CR LF, U+2028 and U+2029 each end a line.
namespace RectangularText {

// The block among `ranges`: those of length at least 1 after clamping, by location, when at
// least two remain and they do not all start on one line; otherwise empty.
std::vector<IndexRange> block(const QString& text, const std::vector<IndexRange>& ranges);
// From the smallest location to the largest end; (0, 0) for none.
IndexRange enclosingRange(const std::vector<IndexRange>& ranges);
QStringList rows(const QString& text, const std::vector<IndexRange>& block);

struct Cut {
    QString text;
    qsizetype caret = 0;
};
// The text without the block's pieces; the caret where the first piece was.
Cut cut(const QString& text, const std::vector<IndexRange>& block);

struct Paste {
    QString text;
    std::vector<IndexRange> pieces; // where each row landed
    qsizetype caret = 0; // after the last piece
};
// Removes the non-empty `selected` ranges, then puts row i on the caret's line + i at the caret's
// column, padding short lines with spaces and adding the lines that are missing. A line's own
// break stays as it was. `rows` must not be empty.
Paste paste(
    const QString& text, const std::vector<IndexRange>& selected, qsizetype caret, const QStringList& rows);

} // namespace RectangularText

} // namespace Quorvane
