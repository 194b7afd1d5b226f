#pragma once

#include <functional>

namespace Quorvane {

// The window's hooks into the rendered page's find and scrolling. The shown web view fills them;
// an empty hook means no page is there to act on.
struct RenderedFindState {
    std::function<void()> openFind;
    std::function<void()> findNext;
    std::function<bool()> isFocused;
    std::function<void()> scrollToTop;
    std::function<void()> scrollToBottom;
};

} // namespace Quorvane
