/*
 * Checks the window preferences and the recent-files list against an INI store whose file lies in
 * an isolated home. The tests write raw keys or go through the helpers, then read back through the
 * typed accessors, so key names and stored text forms are pinned along with the values. One
 * settings object is built before the first write and has to see each later change of the store.
 */
#include "Quorvane/Core/WindowSettings.h"

#include "QtPrinting.h"
#include "QuorvaneTestSupport.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

TEST(WindowSettings, DefaultsAndStoredValuesThroughTheIniFile)
{
    const QuorvaneTesting::IsolatedHome home;
    IniSettingsStore store(QString::fromStdString((home.path() / "settings.ini").string()));
    const WindowSettings settings(store);
    EXPECT_TRUE(settings.alwaysOnTop());
    EXPECT_TRUE(settings.editorWordWrap());
    EXPECT_FALSE(settings.showLineNumbers());
    EXPECT_EQ(settings.savedFrame(), std::nullopt);

    store.setValue(u"QuorvaneAlwaysOnTop"_s, false);
    store.setValue(u"QuorvaneShowLineNumbers"_s, u"YES"_s);
    EXPECT_FALSE(settings.alwaysOnTop());
    EXPECT_TRUE(settings.showLineNumbers());

    WindowSettings::saveFrame(store, {10.5, -20, 820, 620});
    EXPECT_EQ(store.value(u"QuorvaneWindowFrame"_s)->toString(), u"{{10.5, -20}, {820, 620}}"_s);
    EXPECT_EQ(settings.savedFrame(), (WindowFrame{10.5, -20, 820, 620}));
    // A frame without area, a text that is no frame and an empty text all read as no saved frame,
    // just as a missing key does.
    for (const QString& unreadable : {u"{{0, 0}, {0, 0}}"_s, u"wide"_s, u""_s}) {
        store.setValue(u"QuorvaneWindowFrame"_s, unreadable);
        EXPECT_EQ(settings.savedFrame(), std::nullopt);
    }
}

TEST(RecentFiles, NewestFirstOnceAtMostTenAndOnlyExistingOnRead)
{
    const QuorvaneTesting::IsolatedHome home;
    IniSettingsStore store(QString::fromStdString((home.path() / "settings.ini").string()));
    RecentFiles recent(store);
    std::vector<QUrl> files;
    for (int index = 0; index < 12; ++index) {
        const auto path = home.path() / ("f" + std::to_string(index));
        QuorvaneTesting::writeFile(path, "x");
        files.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        recent.add(files.back());
    }
    // After f0 to f11 the list holds f11 down to f2. Adding f5 again moves it to the front, and
    // the missing path then goes ahead of it and pushes f2 out.
    recent.add(files[5]);
    recent.add(QUrl::fromLocalFile(u"/no/such/file"_s));
    const QStringList stored = store.value(u"QuorvaneRecentFiles"_s)->toStringList();
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored[0], u"/no/such/file"_s);
    EXPECT_EQ(stored[1], files[5].toLocalFile());
    EXPECT_EQ(stored.count(files[5].toLocalFile()), 1);
    const std::vector<QUrl> shown = recent.urls();
    // Ten are stored but nine shown: the missing path is dropped on reading, not on adding.
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0], files[5]);
    EXPECT_EQ(shown[1], files[11]);

    // A value that is no list of paths gives no files.
    store.setValue(u"QuorvaneRecentFiles"_s, 7);
    EXPECT_TRUE(recent.urls().empty());
}
