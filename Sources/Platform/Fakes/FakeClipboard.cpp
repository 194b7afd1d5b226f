/*
 * Keeps one optional string in memory. Each call checks `failure` first, so a call that throws
 * neither changes the contents nor records anything.
 */
#include "Platform/Fakes/FakeClipboard.h"

namespace Platform {

std::optional<std::string> FakeClipboard::text() const
{
    if (failure)
        throw ClipboardError(*failure);
    return contents;
}

void FakeClipboard::setText(std::string text)
{
    if (failure)
        throw ClipboardError(*failure);
    changes.emplace_back(text);
    contents = std::move(text);
}

void FakeClipboard::clear()
{
    if (failure)
        throw ClipboardError(*failure);
    changes.emplace_back(std::nullopt);
    contents.reset();
}

} // namespace Platform
