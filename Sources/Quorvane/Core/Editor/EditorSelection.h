#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Editor/SourceEditorPort.h"

#include <QObject>
#include <QString>

#include <vector>

namespace Quorvane {

// The window's handle on one source editor: the editor publishes its selection here and attaches
// itself as the port the window drives it through. Offsets are UTF-16 code units of the editor text.
class EditorSelection final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    IndexRange range() const { return range_; }
    const std::vector<IndexRange>& ranges() const { return ranges_; }
    // More than one non-empty range: a column selection.
    bool hasRectangularSelection() const;

    // The editor's publishing step: ranges outside `textLength` are dropped, lengths clamped.
    void publish(IndexRange range, const std::vector<IndexRange>& ranges, qsizetype textLength);

    // Clamps a range to a text of `textLength` units.
    static IndexRange clamped(IndexRange range, qsizetype textLength);

    // The editor the window drives: the attached pane's, or one that does nothing while no pane
    // shows the text.
    SourceEditorPort& editor() const;
    bool hasEditor() const { return editor_ != nullptr; }
    void attach(SourceEditorPort& editor) { editor_ = &editor; }
    // Only the editor that is attached lets go; a newer one stays.
    void detach(const SourceEditorPort& editor)
    {
        if (editor_ == &editor)
            editor_ = nullptr;
    }

signals:
    void selectionChanged();

private:
    IndexRange range_;
    std::vector<IndexRange> ranges_ { IndexRange {} };
    SourceEditorPort* editor_ = nullptr;
};

} // namespace Quorvane
