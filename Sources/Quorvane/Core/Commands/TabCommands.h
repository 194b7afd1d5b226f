#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QUuid>

#include <optional>

namespace Quorvane {

class WindowCommandContext;

// The tab operations: new, select, close, the next and previous tab, persistence and the
// ephemeral second instance.
class TabCommands final {
public:
    explicit TabCommands(WindowCommandContext& window)
        : window_(window)
    {
    }
    TabCommands(const TabCommands&) = delete;
    TabCommands& operator=(const TabCommands&) = delete;

    void newDocument();
    void selectDocument(const QUuid& id);
    // The active tab when none is given. Closing the last tab asks for the window to close.
    void closeDocument(std::optional<QUuid> id = std::nullopt);
    // Opens the tab's saved file in a second, ephemeral instance.
    void openDocumentInEphemeralSession(const QUuid& id);
    // Flips the active tab between restorable and ephemeral.
    void togglePersistence();
    // The next and previous tab, wrapping around; nothing with one tab.
    void selectNextDocument();
    void selectPreviousDocument();
    // Asks before a tab with unsaved changes goes; true when it may.
    bool mayCloseUnsaved(const QuorvaneDocumentState& tab);
    // After a question: makes the tab that asked the active one again when another was selected
    // while it was up (a forwarded open selects its tab); false when the tab closed meanwhile.
    bool returnTo(const QUuid& id);

private:
    WindowCommandContext& window_;
};

} // namespace Quorvane
