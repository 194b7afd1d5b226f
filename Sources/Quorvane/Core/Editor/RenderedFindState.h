#pragma once

namespace Quorvane {

// What the window asks of the rendered page shown beside or instead of the source.
class RenderedPreviewPort {
public:
    virtual ~RenderedPreviewPort() = default;

    virtual void openFind() = 0;
    virtual void findNext() = 0;
    virtual bool isFocused() const = 0;
    virtual void scrollToTop() = 0;
    virtual void scrollToBottom() = 0;
};

// The window's handle on the rendered page: the shown web view attaches itself; none attached
// means no page is there to act on yet.
class RenderedFindState {
public:
    RenderedPreviewPort* page() const { return page_; }
    void attach(RenderedPreviewPort& page) { page_ = &page; }
    // Only the page that is attached lets go; a newer one stays.
    void detach(const RenderedPreviewPort& page)
    {
        if (page_ == &page)
            page_ = nullptr;
    }

private:
    RenderedPreviewPort* page_ = nullptr;
};

} // namespace Quorvane
