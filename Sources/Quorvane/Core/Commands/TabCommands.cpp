/*
 * Carries out the tab commands on the window's list of tabs. Creating, stepping, closing the
 * active tab and returning after a question all go through `selectDocument`, which resets what
 * belonged to the tab left behind. Tabs are named by id, because a question to the user can let
 * the list change; after one, a tab is looked up again or a copy made beforehand is used.
 */
#include "Quorvane/Core/Commands/TabCommands.h"

#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Commands/KorvidController.h"
#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Inspectors/JSONTreeParseCache.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

void TabCommands::newDocument()
{
    selectDocument(window_.view().addDocument(QuorvaneDocumentState::blank()).id());
}

void TabCommands::selectDocument(const QUuid& id)
{
    // Selecting the active tab again does nothing, so its selection and tree node are kept.
    if (id == window_.view().selectedDocumentID() || !window_.view().documentWithID(id))
        return;
    WindowEdit edit = window_.beginEdit();
    window_.view().selectDocument(id);
    QuorvaneDocumentState& shown = window_.view().activeDocument();
    window_.korvid().renderKorvidIfMissing(shown);
    // The ranges of the tab left behind need not fit this one's text, so both selections start
    // again at an empty range.
    window_.editorSelection().publish({}, { IndexRange {} }, 0);
    window_.scratchSelection().publish({}, { IndexRange {} }, 0);
    window_.reportTabChanges(shown, shown.setSelectedNodePath(std::nullopt) | TabChange::shown);
    // A tree command still waiting was meant for the tab left behind.
    window_.view().jsonTreeExpansionCommand = std::nullopt;
    window_.view().jsonTreeFocusCommand = std::nullopt;
}

bool TabCommands::mayCloseUnsaved(const QuorvaneDocumentState& tab)
{
    // A tab without changes passes without a question.
    return !(tab.isDirty() || tab.differsFromOriginal())
        || window_.prompter().confirm(u"Close unsaved document?"_s,
            ContentView::displayName(tab) + u" has unsaved changes."_s, u"Close Without Saving"_s,
            u"Cancel"_s);
}

bool TabCommands::returnTo(const QUuid& id)
{
    // True also when the tab is still the active one, where the selection is a no-op.
    if (!window_.documentWithID(id))
        return false;
    selectDocument(id);
    return true;
}

void TabCommands::closeDocument(std::optional<QUuid> id)
{
    const QUuid target = id.value_or(window_.view().selectedDocumentID());
    ContentView& view = window_.view();
    if (const QuorvaneDocumentState* asked = view.documentWithID(target); !asked || !mayCloseUnsaved(*asked))
        return;
    // Sought again: the question let other tabs open or close.
    const QuorvaneDocumentState* found = view.documentWithID(target);
    if (!found)
        return;
    const auto& tabs = view.documents();
    // The last tab is not removed from the list: its session is cleared and the window is asked to
    // close.
    if (tabs.size() == 1) {
        view.clearSessionAfterClosingLastTab(*found);
        window_.requestWindowClose();
        return;
    }
    // Worked out before the close, since `found` points into the list that the close changes.
    const auto index = found - tabs.data();
    const bool wasActive = target == view.selectedDocumentID();
    WindowEdit edit = window_.beginEdit();
    view.closeDocument(target);
    // A closed tab's tree is not shown again.
    std::vector<QString> shown;
    // `tabs` refers to the live list, so the closed tab is no longer in it.
    for (const QuorvaneDocumentState& tab : tabs)
        shown.push_back(ContentView::previewText(tab));
    window_.jsonTreeCache().keepSetAsideOnlyFor(shown);
    // The tab that moves into the closed one's place is selected, or the new last one. Closing
    // index 0 of three selects index 0; closing index 2 selects min(1, 2) = 1.
    if (wasActive) {
        // Leave selectedDocumentID on the removed tab so selectDocument sees a change.
        const auto next = std::min<std::ptrdiff_t>(std::ssize(tabs) - 1, index);
        selectDocument(tabs[static_cast<std::size_t>(next)].id());
    }
    edit.finish();
    window_.view().saveSessionState(false);
}

void TabCommands::openDocumentInEphemeralSession(const QUuid& id)
{
    const QuorvaneDocumentState* found = window_.view().documentWithID(id);
    if (!found || !found->currentFileURL())
        return;
    // A copy, because tabs may open or close during the question and leave `found` dangling.
    const QuorvaneDocumentState tab = *found;
    if ((tab.isDirty() || tab.differsFromOriginal())
        && !window_.prompter().confirm(u"Open saved file in an ephemeral session?"_s,
            ContentView::displayName(tab)
                + u" has unsaved changes. The ephemeral session will open the saved file on disk, "
                  u"not the unsaved tab contents."_s,
            u"Open Saved File"_s, u"Cancel"_s))
        return;
    const std::optional<QString> program = window_.launcher().ownExecutable();
    if (!program) {
        window_.setLastError(u"Could not locate Quorvane's executable for ephemeral launch."_s);
        return;
    }
    // Passed along so that the second instance opens the file in this tab's mode, hex view
    // included.
    const QString mode = modeRequestName(tab.mode(), tab.hexViewEnabled());
    if (const std::optional<QString> failure = window_.launcher().startDetached(*program,
            { u"--ephemeral-session"_s, u"--file"_s, tab.currentFileURL()->toLocalFile(), u"--mode"_s,
                mode })) {
        window_.setLastError(u"Could not open ephemeral session: "_s + *failure);
    }
}

void TabCommands::togglePersistence()
{
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab,
        tab.setPersistence(tab.persistence() == QuorvaneDocumentPersistence::restorable
                ? QuorvaneDocumentPersistence::ephemeral
                : QuorvaneDocumentPersistence::restorable));
}

void TabCommands::selectNextDocument()
{
    const auto& tabs = window_.view().documents();
    if (tabs.size() < 2)
        return;
    // With three tabs, index 2 gives 3, which equals the size and wraps to 0.
    const auto next = static_cast<std::size_t>(window_.view().activeDocumentIndex()) + 1;
    selectDocument(tabs[next == tabs.size() ? 0 : next].id());
}

void TabCommands::selectPreviousDocument()
{
    const auto& tabs = window_.view().documents();
    if (tabs.size() < 2)
        return;
    // Zero is tested before subtracting, since the index is unsigned: from 0 of three tabs it goes
    // to 2.
    const auto current = static_cast<std::size_t>(window_.view().activeDocumentIndex());
    selectDocument(tabs[current == 0 ? tabs.size() - 1 : current - 1].id());
}

} // namespace Quorvane
