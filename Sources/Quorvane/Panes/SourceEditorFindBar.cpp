// The source pane's find bar, and the window's find hits it paints.
#include "Quorvane/Panes/SourceEditorPane.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"

#include <QLineEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace Quorvane {

void SourceEditorPane::adoptFindMatches(bool always)
{
    const ContentView& view = controller_.view();
    if (!always && view.sourceFindMatches == viewFindMatches_
        && view.currentSourceFindIndex == viewFindIndex_)
        return;
    viewFindMatches_ = view.sourceFindMatches;
    viewFindIndex_ = view.currentSourceFindIndex;
    std::vector<IndexRange> hits;
    hits.reserve(viewFindMatches_.size());
    for (const SourceFindMatch& match : viewFindMatches_) {
        // Touching hits make one band: the editor draws each band over every line it shows, so a
        // screen full of hits is a few bands, not thousands.
        if (!hits.empty() && hits.back().location + hits.back().length == match.range.location)
            hits.back().length += match.range.length;
        else
            hits.push_back(match.range);
    }
    std::optional<IndexRange> current;
    if (viewFindIndex_ && *viewFindIndex_ >= 0 && *viewFindIndex_ < std::ssize(viewFindMatches_))
        current = viewFindMatches_[static_cast<std::size_t>(*viewFindIndex_)].range;
    setFindHighlights(std::move(hits), current);
}

bool SourceEditorPane::find(bool backward, bool incremental)
{
    const QString needle = findField_->text();
    if (needle.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    if (backward)
        flags |= QTextDocument::FindBackward;
    QTextCursor from = editor_->textCursor();
    // While typing, the hit that starts at the selection keeps growing.
    if (incremental)
        from.setPosition(from.selectionStart());
    QTextCursor hit = editor_->document()->find(needle, from, flags);
    // The next hit may be in the part still to come: the search goes on once it is in.
    if (hit.isNull() && fill_) {
        fill_->findPending = true;
        fill_->findBackward = backward;
        return false;
    }
    if (hit.isNull()) {
        QTextCursor wrapped(editor_->document());
        wrapped.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        hit = editor_->document()->find(needle, wrapped, flags);
    }
    if (hit.isNull())
        return false;
    editor_->setTextCursor(hit);
    editor_->ensureCursorVisible();
    return true;
}

void SourceEditorPane::openFind()
{
    // The style reads the clear button's image from a file, which loads every image plugin: the
    // button waits for the first Find.
    findField_->setClearButtonEnabled(true);
    findBar_->show();
    findField_->setFocus();
    findField_->selectAll();
}

void SourceEditorPane::closeFind()
{
    if (findBar_->isHidden())
        return;
    findBar_->hide();
    editor_->setFocus();
}

void SourceEditorPane::openFindBar()
{
    openFind();
}

void SourceEditorPane::findNext()
{
    find(false, false);
    editor_->setFocus();
}

bool SourceEditorPane::isFindBarVisible() const
{
    return !findBar_->isHidden();
}

void SourceEditorPane::dismissFindBar()
{
    closeFind();
}

} // namespace Quorvane
