/*
 * Rewrites the active tab's text for commands, through the source editor first and through the tab
 * alone when the editor neither stored the result nor is preparing it. A whole new text and a
 * computed change both come down to one range, which replaceEditorRange applies unless the hex
 * view is on.
 */
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"

#include "Quorvane/Core/Base/SharedText.h"
#include "Quorvane/Core/Editor/EditorSelection.h"

namespace Quorvane {

bool WindowCommandContext::replaceEditorRange(
    IndexRange range, const QString& inserted, std::optional<IndexRange> selection)
{
    const QuorvaneDocumentState& tab = view().activeDocument();
    if (tab.hexViewEnabled())
        return false;
    const IndexRange target = EditorSelection::clamped(range, tab.editor().size());
    // This copy shares its buffer with the tab's text and keeps that buffer alive, so an edit
    // stored meanwhile must land in another one. That is how the check below tells a stored edit
    // from none.
    const QString before = tab.editor();
    SourceEditorPort& editor = editorSelection().editor();
    editor.replaceCharacters(target, inserted, selection);
    // The editor stored the text already, or will once its worker has made it; without one the
    // tab takes it here.
    const QString& now = tab.editor();
    if (editor.isPreparingEdit() || !isSameBuffer(before, now))
        return true;
    QString changed = before;
    changed.replace(target.location, target.length, inserted);
    setEditorText(std::move(changed));
    return true;
}

bool WindowCommandContext::replaceEditorText(const QString& changed, std::optional<IndexRange> selection)
{
    const std::optional<EditorChange> change
        = EditorChange::between(view().activeDocument().editor(), changed, {});
    return change && replaceEditorRange(change->range, change->text, selection);
}

bool WindowCommandContext::changeEditorText(const EditorChangeMaker& make)
{
    const QuorvaneDocumentState& tab = view().activeDocument();
    if (tab.hexViewEnabled())
        return false;
    if (editorSelection().editor().changeTextOnWorker(make))
        return true;
    const std::optional<EditorChange> change = make(tab.editor());
    return change && replaceEditorRange(change->range, change->text, change->selection);
}

} // namespace Quorvane
