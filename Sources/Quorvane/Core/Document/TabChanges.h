#pragma once

#include <QFlags>

namespace Quorvane {

// What a change did to a tab: every verb of the tab answers with it, and the window's change cycle
// acts on it for every tab, the shown one included. It is the one way the window learns of a change.
// Each field of a tab has the flag that tells of it (TabFieldList.h); a flag is its own only when a
// handler of the cycle acts on it.
enum class TabChange : unsigned {
    text = 1u << 0,
    // The file the tab shows, or the version of it the tab last read or wrote.
    file = 1u << 1,
    mode = 1u << 2,
    dirty = 1u << 3,
    // The error line; alone, it is redrawn without a change cycle.
    error = 1u << 4,
    // Any other field (bytes, how the tab shows, its own settings, a read under way): no handler
    // acts on it, the redraw at the cycle's end shows it.
    other = 1u << 5,
    // The format engine's side: whether the tab is its file, its formats and work.
    korvid = 1u << 6,
    // The format engine's rendering of the tab's bytes.
    korvidRender = 1u << 7,
    // Said by the window, not by a verb: the tab came to the front.
    shown = 1u << 8,
    // Said by the caller of a load verb: the new text is the file's as just read, not an edit of
    // it, so its bytes as read stay with it.
    read = 1u << 9,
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
