#include "Quorvane/Core/Window/CommandTable.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Window/SourceCommands.h"
#include "QuorvaneTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace Quorvane;
using namespace Qt::StringLiterals;

// Every id has one entry; the shortcut rows are numbered 1 to 47 without a gap, as the layer
// numbers them; a menu item that posts has a name to post.
TEST(CommandTable, EveryCommandIsDeclaredOnce)
{
    std::set<int> ids;
    std::set<QString> names;
    int rows = 0;
    for (const CommandEntry& command : CommandTable::entries()) {
        SCOPED_TRACE(static_cast<int>(command.id));
        EXPECT_TRUE(ids.insert(static_cast<int>(command.id)).second);
        EXPECT_TRUE(command.busName.isEmpty() || names.insert(command.busName.toString()).second);
        EXPECT_TRUE(!command.hasRow() || static_cast<int>(command.id) <= 47);
        rows += command.hasRow() ? 1 : 0;
        EXPECT_TRUE(command.menuAction != MenuAction::post || command.menu == CommandMenu::none
            || !command.busName.isEmpty());
        EXPECT_EQ(command.menuAction == MenuAction::responder, command.responderSlot != nullptr);
        EXPECT_TRUE(command.menuKeys.isEmpty() || command.hasRow());
    }
    EXPECT_EQ(rows, 47);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), static_cast<int>(ids.size()));
    EXPECT_EQ(static_cast<int>(ids.size()), static_cast<int>(CommandId::website));
}

// The window and its source commands observe the name of every command they carry out, and
// nothing else answers for them.
TEST(CommandTable, TheWindowObservesEveryCommandItCarriesOut)
{
    CommandBus bus;
    QuorvaneTesting::FakeSettingsStore settings;
    QuorvaneTesting::FakeSessionStore sessions;
    QuorvaneTesting::CancellingPrompter prompter;
    QuorvaneTesting::NoLauncher launcher;
    DocumentWindowController controller(QuorvaneTesting::payloadInMode(u"text"_s, AppMode::plain), bus,
        settings, sessions, prompter, launcher);
    SourceCommands commands(controller);
    for (const CommandEntry& command : CommandTable::entries()) {
        SCOPED_TRACE(command.busName.toString().toStdString());
        if (command.busName.isEmpty())
            continue;
        // The snippets pop-up is the window's widgets' own.
        const bool pane = std::holds_alternative<PaneHandler>(command.handler);
        EXPECT_EQ(bus.isObserved(command.busName), !pane);
        EXPECT_FALSE(std::holds_alternative<std::monostate>(command.handler));
    }
}
