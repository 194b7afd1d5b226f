/*
 * Opens, switches, closes and relaunches the window's tabs by changing the view's document list
 * and its selected id directly. Opening, stepping and closing the shown tab go through
 * selectDocument, which resets what belonged to the tab left behind and runs the change cycle.
 * Closing and the ephemeral launch first ask about unsaved changes and stop when the user
 * declines. Because selectDocument ignores the id that is already selected, closing the shown tab
 * depends on the old id staying in place until the replacement is chosen.
 */
#include "Quorvane/Core/Window/TabCommands.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Shell/ProcessLauncher.h"
#include "Quorvane/Core/Window/WindowPrompter.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

void TabCommands::newDocument()
{
    window_.view_->documents.push_back(QuorvaneDocumentState::blank());
    selectDocument(window_.view_->documents.back().id);
}

// Asking for the shown tab or for an unknown id does nothing, so carets and tree state survive a
// repeated click on the same tab.
void TabCommands::selectDocument(const QUuid& id)
{
    if (id == window_.view_->selectedDocumentID)
        return;
    const auto& tabs = window_.view_->documents;
    if (std::none_of(tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) { return tab.id == id; }))
        return;
    // The id changes first, because the calls below work on activeDocument() and must reach the
    // new tab.
    window_.view_->selectedDocumentID = id;
    window_.korvid().renderKorvidIfMissing(window_.view_->activeDocument());
    // Both selections shrink to one empty range at 0; ranges from the old tab could lie past the
    // end of the new text.
    window_.editorSelection_.publish({}, {IndexRange{}}, 0);
    window_.scratchSelection_.publish({}, {IndexRange{}}, 0);
    window_.view_->activeDocument().selectedNodePath = std::nullopt;
    // A tree command still waiting was meant for the tab left behind.
    window_.view_->jsonTreeExpansionCommand = std::nullopt;
    window_.view_->jsonTreeFocusCommand = std::nullopt;
    emit window_.editorTextReplaced();
    window_.runChangeCycle();
}

// True means the tab may go. A dirty flag spares the comparison with the original, and a tab
// without changes passes without a question.
bool TabCommands::mayCloseUnsaved(const QuorvaneDocumentState& tab)
{
    return !(tab.isDirty || window_.documentContentsDifferFromOriginal(tab))
           || window_.prompter_.confirm(u"Close unsaved document?"_s,
                                        DocumentWindowController::displayName(tab) + u" has unsaved changes."_s,
                                        u"Close Without Saving"_s, u"Cancel"_s);
}

void TabCommands::closeDocument(std::optional<QUuid> id)
{
    const QUuid target = id.value_or(window_.view_->selectedDocumentID);
    auto& tabs = window_.view_->documents;
    const auto found =
        std::find_if(tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) { return tab.id == target; });
    if (found == tabs.end())
        return;
    if (!mayCloseUnsaved(*found))
        return;
    // The last tab is not erased here: the window is asked to close instead. Past this point at
    // least one tab remains after the erase.
    if (tabs.size() == 1) {
        window_.view_->clearSessionAfterClosingLastTab(*found);
        emit window_.closeWindowRequested();
        return;
    }
    // Position and active state are read before the erase, which invalidates `found`.
    const auto index = found - tabs.begin();
    const bool wasActive = found->id == window_.view_->selectedDocumentID;
    tabs.erase(found);
    // A closed tab's tree is not shown again.
    std::vector<QString> shown;
    for (const QuorvaneDocumentState& tab : tabs)
        shown.push_back(ContentView::previewText(tab));
    window_.jsonTreeCache_->keepSetAsideOnlyFor(shown);
    // The right-hand neighbour takes over, or the new last tab. Closing B (index 1) of A, B, C
    // gives min(1, 1) = 1, which is C; closing C gives min(1, 2) = 1, which is B.
    if (wasActive) {
        // Leave selectedDocumentID on the removed tab so selectDocument sees a change.
        const auto next = std::min<std::ptrdiff_t>(std::ssize(tabs) - 1, index);
        selectDocument(tabs[static_cast<std::size_t>(next)].id);
    } else {
        window_.runChangeCycle();
    }
    // Saved last, so the session records the list and selection after the close.
    window_.view_->saveSessionState(false);
}

void TabCommands::openDocumentInEphemeralSession(const QUuid& id)
{
    const auto& tabs = window_.view_->documents;
    const auto found =
        std::find_if(tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) { return tab.id == id; });
    if (found == tabs.end() || !found->currentFileURL)
        return;
    // A copy, so the launch does not depend on the tab list staying unchanged while the question
    // is open.
    const QuorvaneDocumentState tab = *found;
    if ((tab.isDirty || window_.documentContentsDifferFromOriginal(tab))
        && !window_.prompter_.confirm(u"Open saved file in an ephemeral session?"_s,
                              DocumentWindowController::displayName(tab)
                                  + u" has unsaved changes. The ephemeral session will open the saved file on disk, "
                                    u"not the unsaved tab contents."_s,
                              u"Open Saved File"_s, u"Cancel"_s))
        return;
    // Failures are shown on the active tab, which need not be the tab with this id.
    const std::optional<QString> program = window_.launcher_.ownExecutable();
    if (!program) {
        window_.view_->activeDocument().lastError = u"Could not locate Quorvane's executable for ephemeral launch."_s;
        emit window_.stateChanged();
        return;
    }
    // Hex view is a separate flag on the tab, so it takes the place of the text mode in the
    // argument.
    const QString mode = tab.hexViewEnabled ? u"hex"_s : rawValue(tab.mode);
    if (const std::optional<QString> failure = window_.launcher_.startDetached(
            *program, {u"--ephemeral-session"_s, u"--file"_s, tab.currentFileURL->toLocalFile(), u"--mode"_s, mode})) {
        window_.view_->activeDocument().lastError = u"Could not open ephemeral session: "_s + *failure;
        emit window_.stateChanged();
    }
}

void TabCommands::togglePersistence()
{
    QuorvaneDocumentState& tab = window_.view_->activeDocument();
    tab.persistence = tab.persistence == QuorvaneDocumentPersistence::restorable
                          ? QuorvaneDocumentPersistence::ephemeral
                          : QuorvaneDocumentPersistence::restorable;
    emit window_.stateChanged();
}

void TabCommands::selectNextDocument()
{
    const auto& tabs = window_.view_->documents;
    if (tabs.size() < 2)
        return;
    // Wraps round: with three tabs, index 2 gives 3, which equals the size and becomes 0.
    const auto next = static_cast<std::size_t>(window_.view_->activeDocumentIndex()) + 1;
    selectDocument(tabs[next == tabs.size() ? 0 : next].id);
}

void TabCommands::selectPreviousDocument()
{
    const auto& tabs = window_.view_->documents;
    if (tabs.size() < 2)
        return;
    const auto current = static_cast<std::size_t>(window_.view_->activeDocumentIndex());
    selectDocument(tabs[current == 0 ? tabs.size() - 1 : current - 1].id);
}

} // namespace Quorvane
