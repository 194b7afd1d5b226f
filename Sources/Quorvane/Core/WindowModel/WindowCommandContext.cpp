#include "Quorvane/Core/WindowModel/WindowCommandContext.h"

#include "Quorvane/Core/Document/TextDifference.h"
#include "Quorvane/Core/Editor/EditorSelection.h"

namespace Quorvane {

bool WindowCommandContext::replaceEditorRange(
    IndexRange range, const QString& inserted, std::optional<IndexRange> selection)
{
    const QuorvaneDocumentState& tab = view().activeDocument();
    if (tab.hexViewEnabled())
        return false;
    const IndexRange target = EditorSelection::clamped(range, tab.editor().size());
    QString changed = tab.editor();
    changed.replace(target.location, target.length, inserted);
    editorSelection().editor().replaceCharacters(target, inserted, selection);
    // The editor stored the text already; without one the tab takes it here.
    setEditorText(std::move(changed));
    return true;
}

bool WindowCommandContext::replaceEditorText(const QString& changed, std::optional<IndexRange> selection)
{
    const QString& current = view().activeDocument().editor();
    if (changed == current)
        return false;
    CommonEnds ends = CommonEnds::of(current, changed);
    // Never split a surrogate pair between the kept ends and the replaced stretch.
    if (ends.prefix > 0 && current[ends.prefix - 1].isHighSurrogate())
        --ends.prefix;
    if (ends.suffix > 0 && current[current.size() - ends.suffix].isLowSurrogate())
        --ends.suffix;
    return replaceEditorRange({ ends.prefix, current.size() - ends.prefix - ends.suffix },
        changed.mid(ends.prefix, changed.size() - ends.prefix - ends.suffix), selection);
}

} // namespace Quorvane
