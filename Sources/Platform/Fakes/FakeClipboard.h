#pragma once

#include "Platform/Clipboard.h"

#include <optional>
#include <string>
#include <vector>

namespace Platform {

// A clipboard in memory that records what it was asked.
class FakeClipboard final : public Clipboard {
public:
    std::optional<std::string> text() const override;
    void setText(std::string text) override;
    void clear() override;

    // What text() answers; nothing means the clipboard holds no text.
    std::optional<std::string> contents;
    // Each setText and clear in order; a clear is recorded as nothing.
    std::vector<std::optional<std::string>> changes;
    // When set, every call throws ClipboardError with this message.
    std::optional<std::string> failure;
};

} // namespace Platform
