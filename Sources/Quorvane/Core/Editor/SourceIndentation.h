#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QString>

namespace Quorvane {

// Shifts the lines a selection touches by one level: indent puts four spaces before each line,
// outdent removes one leading tab or up to four leading spaces. Offsets are UTF-16 code units.
class SourceIndentation {
public:
    struct Edit {
        IndexRange block; // the touched lines in the old text, terminators included
        QString replacement; // their new text
        IndexRange selection; // in the new text, covering the same text as before

        bool operator==(const Edit&) const = default;
    };

    static Edit adjust(const QString& text, IndexRange selection, bool outdent);
};

} // namespace Quorvane
