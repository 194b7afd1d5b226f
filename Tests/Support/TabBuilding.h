#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <utility>

namespace QuorvaneTesting {

// Builds `tab` again with `change` made to its fields: a test's way to put a tab in a state the
// window reaches only over many steps (a format's rendering, a session's leftovers).
template <typename Change> void rebuild(Quorvane::QuorvaneDocumentState& tab, Change&& change)
{
    Quorvane::TabFields fields = tab.fields();
    std::forward<Change>(change)(fields);
    tab = Quorvane::QuorvaneDocumentState(std::move(fields));
}

} // namespace QuorvaneTesting
