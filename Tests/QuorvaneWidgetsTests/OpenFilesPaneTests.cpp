/*
 * Drives a document window's open and reopen-in-hex buttons, and the Open Recent menu, against
 * fake settings, session and prompter objects. The files are real ones in a temporary folder, so
 * the code under test reads actual paths. In the window test a file URL goes into the prompter
 * first, then a button click carries it through to the window title. The menu test seeds the
 * settings list, emits aboutToShow, and compares the resulting items as text.
 */
#include "Quorvane/Core/Settings/SettingsKeys.h"
#include "Quorvane/Panes/DocumentWindow.h"
#include "Quorvane/Panes/RecentFilesMenuDelegate.h"
#include "Quorvane/Panes/ShortcutLayer.h"

#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "TemporaryFolder.h"
#include "WidgetTestServices.h"

#include <QFile>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// The QFile is closed when it goes out of scope, so the content is flushed before the caller uses
// the URL. A failed open is recorded by EXPECT_TRUE, but the URL is still returned.
QUrl writeFile(const TestSupport::TemporaryFolder& folder, const char* name, const QByteArray& content)
{
    const QString path = QString::fromStdString((folder.path() / name).string());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return QUrl::fromLocalFile(path);
}

// Flattens order, separators and enabled state into strings, so one list comparison checks all
// three: a disabled item gains " (off)" and a separator becomes "---".
QStringList itemTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts.append(
            action->isSeparator() ? u"---"_s : action->text() + (action->isEnabled() ? u""_s : u" (off)"_s));
    return texts;
}

} // namespace

TEST(OpenFilesPane, OpenButtonAndControlOOpenThePanelAndReopenInHexShowsForTextFilesOnly)
{
    const TestSupport::TemporaryFolder folder("quorvane-open-pane");
    QuorvaneFakes::FakeSessionStore sessions;
    QuorvaneFakes::FakeSettingsStore settings;
    CommandBus bus;
    QuorvaneFakes::FakePrompter prompter;
    DetachedProcessLauncher launcher;
    DocumentWindowController controller({}, bus, settings, sessions, prompter, launcher);
    DocumentWindow window(controller);
    auto* open = window.findChild<QToolButton*>(u"openButton"_s);
    auto* reopen = window.findChild<QToolButton*>(u"reopenInHexButton"_s);
    // Must be fatal, since both pointers are dereferenced below.
    ASSERT_TRUE(open && reopen);
    EXPECT_EQ(open->toolTip(), u"Open a file (Ctrl+O)"_s);
    EXPECT_FALSE(open->icon().isNull());
    EXPECT_FALSE(reopen->icon().isNull());
    EXPECT_EQ(reopen->toolTip(), u"Reopen the current file in Hex mode using exact on-disk bytes"_s);
    // isHidden() reads the button's own flag; isVisible() would be false anyway because the test
    // never shows the window.
    EXPECT_TRUE(reopen->isHidden());

    prompter.chosen = { writeFile(folder, "a.txt", "A") };
    open->click();
    EXPECT_EQ(window.windowTitle(), u"a.txt"_s);
    EXPECT_FALSE(reopen->isHidden());

    // Ctrl+O is the window's open row (the end-to-end run presses it).
    EXPECT_EQ(
        ShortcutLayer::row(ShortcutRowId::openFile).keys, QList<QKeySequence> { QKeySequence(u"Ctrl+O"_s) });
    EXPECT_TRUE(window.shortcutLayer().isBound(ShortcutRowId::openFile));
    prompter.chosen = { writeFile(folder, "b.txt", "B") };
    open->click();
    EXPECT_EQ(window.windowTitle(), u"b.txt"_s);
    // Two clicks give exactly two prompts; looking up the shortcut row adds none.
    EXPECT_EQ(prompter.asked, (std::vector<QString> { u"Open File"_s, u"Open File"_s }));

    reopen->click();
    EXPECT_TRUE(controller.view().activeDocument().hexViewEnabled());
    EXPECT_TRUE(reopen->isHidden());
}

TEST(OpenFilesPane, OpenRecentListsTheExistingFilesNewestFirstAndClearMenuEmptiesIt)
{
    const TestSupport::TemporaryFolder folder("quorvane-recent");
    QuorvaneFakes::FakeSettingsStore settings;
    const QUrl first = writeFile(folder, "first.txt", "1");
    const QUrl second = writeFile(folder, "second.txt", "2");
    // Newest first, with gone.txt never created, so the expected menu skips from second.txt to
    // first.txt.
    settings.values.insert(SettingsKeys::recentFiles,
        QStringList { second.toLocalFile(), QString::fromStdString((folder.path() / "gone.txt").string()),
            first.toLocalFile() });
    QObject target;
    std::vector<QUrl> opened;
    int cleared = 0;
    RecentFilesMenuDelegate recent(settings);
    recent.target = &target;
    recent.openAction = [&](const QUrl& file) { opened.push_back(file); };
    recent.clearAction = [&] {
        ++cleared;
        settings.remove(SettingsKeys::recentFiles);
    };
    QMenu& menu = *recent.menu();
    EXPECT_EQ(menu.title(), u"Open Recent"_s);
    emit menu.aboutToShow();
    EXPECT_EQ(itemTexts(menu), (QStringList { u"second.txt"_s, u"first.txt"_s, u"---"_s, u"Clear Menu"_s }));
    EXPECT_EQ(menu.actions()[1]->toolTip(), first.toLocalFile());
    // Index 1 is first.txt, after second.txt at 0.
    menu.actions()[1]->trigger();
    EXPECT_EQ(opened, std::vector<QUrl> { first });

    // Index 3 is Clear Menu, because the separator takes index 2.
    menu.actions()[3]->trigger();
    EXPECT_EQ(cleared, 1);
    // Emitted again so the items are compared after the stored list has been removed.
    emit menu.aboutToShow();
    EXPECT_EQ(itemTexts(menu), QStringList { u"No Recent Files (off)"_s });
}
