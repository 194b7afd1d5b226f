#pragma once

#include <QFlags>

namespace Quorvane {

// What a change did to a tab: every verb of the tab answers with it, and the window's change cycle
// acts on it for every tab, the shown one included. It is the one way the window learns of a change.
enum class TabChange : unsigned {
    text = 1u << 0,
    bytes = 1u << 1,
    // The file the tab shows, or the version of it the tab last read or wrote.
    file = 1u << 2,
    mode = 1u << 3,
    dirty = 1u << 4,
    error = 1u << 5,
    // How the tab shows: hex view, raw pane, preview chrome and tab, selections, widths.
    presentation = 1u << 6,
    // The tab's own settings: transform, fragment, persistence, scratch text, strings view.
    settings = 1u << 7,
    // The format engine's side: its formats and work.
    format = 1u << 8,
    // The format engine's rendering of the tab's bytes.
    render = 1u << 9,
    // A read of the tab's file started or ended.
    loading = 1u << 10,
    // Said by the window, not by a verb: the tab came to the front.
    shown = 1u << 11,
    // Said by the caller of a load verb: the new text is the file's as just read, not an edit of
    // it, so its bytes as read stay with it.
    read = 1u << 12,
};
Q_DECLARE_FLAGS(TabChanges, TabChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(TabChanges)

// The same changes with the text shown anew rather than edited: the change cycle runs none of an
// edit's handlers (dirty rule, reparse, error line) for it.
inline TabChanges shownUnedited(TabChanges changes)
{
    return changes & ~TabChanges(TabChange::text);
}

} // namespace Quorvane
