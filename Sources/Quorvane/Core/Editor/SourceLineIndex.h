#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Editor/ShiftedOffsets.h"

#include <QString>

#include <optional>
#include <vector>

namespace Quorvane {

// 1-based line and column of a UTF-16 offset; lines end at the breaks the editor shows
// (LineBreaks::isLineBreak).
struct LineColumn {
    qsizetype line = 1;
    qsizetype column = 1;

    bool operator==(const LineColumn&) const = default;
};

// The line starts of one text, so that the caret label costs a binary search per caret move
// instead of a scan of the text. Keeps a shared copy of the text it indexed: the same data
// pointer then means the same, unchanged text.
class SourceLineIndex {
public:
    // The line and column in `text`, re-indexing only when `text` is another text than last time.
    LineColumn lineColumn(const QString& text, qsizetype offset);

    static LineColumn lineColumnByScan(const QString& text, qsizetype offset);

    // The indexed text is about to be edited in place: the index lets go of its share, which
    // would make the edit copy the whole text, and keeps its line starts for textEdited().
    void release();
    // The released text was edited into `text`: `removed` at `start` gave way to `inserted`. The
    // line starts follow the edit without a scan of the text.
    void textEdited(const QString& text, qsizetype start, QStringView removed, QStringView inserted);

private:
    static constexpr qsizetype scanOnlyBelow = 64 * 1024;

    QString indexed_;
    bool valid_ = false;
    bool released_ = false;
    ShiftedOffsets lineStarts_;
};

// "Ln 3, Col 7", with "  ·  Sel 12" when something is selected.
QString cursorPositionLabel(LineColumn position, qsizetype selectionLength);

// The selected text; none for an empty selection or one that ends beyond the text.
std::optional<QString> selectedText(const QString& text, IndexRange selection);

} // namespace Quorvane
