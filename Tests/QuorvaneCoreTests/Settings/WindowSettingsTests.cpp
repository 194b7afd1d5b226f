/*
 * Checks the stored window settings, the list of recent files and the choice of a window position.
 * The first two tests run against a real ini file in an isolated home. They use the classes and
 * also touch the store directly, so the stored form is pinned along with the value read back. The
 * placement test needs no store: it passes in screens, points and frames and compares the frame
 * that comes out.
 */
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Settings/SettingsKeys.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Core/Window/WindowPlacement.h"

#include "QtPrinting.h"
#include "QuorvaneTestSupport.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

TEST(WindowSettings, DefaultsAndStoredValuesThroughTheIniFile)
{
    const QuorvaneTesting::IsolatedHome home;
    IniSettingsStore store(QString::fromStdString((home.path() / "settings.ini").string()));
    CommandBus bus;
    WindowSettings settings(store, bus);
    EXPECT_TRUE(settings.alwaysOnTop());
    EXPECT_TRUE(settings.editorWordWrap());
    EXPECT_FALSE(settings.showLineNumbers());
    EXPECT_EQ(settings.savedFrame(), std::nullopt);

    store.setValue(SettingsKeys::alwaysOnTop, false);
    // Text such as YES counts as true, and a value put straight into the store shows at the next
    // read.
    store.setValue(SettingsKeys::showLineNumbers, u"YES"_s);
    EXPECT_FALSE(settings.alwaysOnTop());
    EXPECT_TRUE(settings.showLineNumbers());

    settings.setSavedFrame({ 10.5, -20, 820, 620 });
    EXPECT_EQ(store.value(SettingsKeys::windowFrame)->toString(), u"{{10.5, -20}, {820, 620}}"_s);
    EXPECT_EQ(settings.savedFrame(), (WindowFrame { 10.5, -20, 820, 620 }));
    // A frame of zero size is turned down just like text that holds no frame: both read as no
    // saved frame.
    for (const QString& unreadable : { u"{{0, 0}, {0, 0}}"_s, u"wide"_s, u""_s }) {
        store.setValue(SettingsKeys::windowFrame, unreadable);
        EXPECT_EQ(settings.savedFrame(), std::nullopt);
    }
}

TEST(RecentFiles, NewestFirstOnceAtMostTenAndOnlyExistingOnRead)
{
    const QuorvaneTesting::IsolatedHome home;
    IniSettingsStore store(QString::fromStdString((home.path() / "settings.ini").string()));
    RecentFiles recent(store);
    std::vector<QUrl> files;
    // Twelve adds overfill the list, which leaves f11 down to f2.
    for (int index = 0; index < 12; ++index) {
        const auto path = home.path() / ("f" + std::to_string(index));
        QuorvaneTesting::writeFile(path, "x");
        files.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        recent.add(files.back());
    }
    // Adding f5 again moves it to the front, and the missing file then pushes out f2. The store
    // now holds the missing path, f5, f11 to f6, f4 and f3, which makes ten. Reading skips the
    // missing path and shows nine.
    recent.add(files[5]);
    recent.add(QUrl::fromLocalFile(u"/no/such/file"_s));
    const QStringList stored = store.value(SettingsKeys::recentFiles)->toStringList();
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored[0], u"/no/such/file"_s);
    EXPECT_EQ(stored[1], files[5].toLocalFile());
    EXPECT_EQ(stored.count(files[5].toLocalFile()), 1);
    const std::vector<QUrl> shown = recent.urls();
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0], files[5]);
    EXPECT_EQ(shown[1], files[11]);

    // A number where a list belongs must read as an empty list.
    store.setValue(SettingsKeys::recentFiles, 7);
    EXPECT_TRUE(recent.urls().empty());
}

TEST(WindowPlacement, OriginThenFocusedWindowThenMouseThenSavedFrameThenClampedCentre)
{
    using WindowPlacement::Point;
    const std::vector<PlacementScreen> screens = {
        { { 0, 0, 1920, 1080 }, { 0, 30, 1920, 1050 } },
        { { 1920, 0, 1280, 800 }, { 1920, 0, 1280, 800 } },
    };
    const WindowFrame window { 0, 0, 820, 620 };
    struct Case {
        const char* name;
        std::optional<OriginFrame> origin;
        std::optional<Point> focused;
        std::optional<WindowFrame> saved;
        std::optional<Point> mouse;
        WindowFrame expected;
    };
    // The window is centred in the second rectangle of the chosen screen. On the first screen x =
    // (1920 - 820) / 2 = 550 and y = 30 + (1050 - 620) / 2 = 245; on the second x = 1920 + (1280 -
    // 820) / 2 = 2150 and y = (800 - 620) / 2 = 90. A usable saved frame is taken as it is, with
    // its own size.
    const Case cases[] = {
        { "origin on the second screen", OriginFrame { 2000, 100, 200, 100 }, Point { 10, 10 }, std::nullopt,
            Point { 10, 10 }, { 2150, 90, 820, 620 } },
        { "origin off every screen: the focused window's screen", OriginFrame { -900, 0, 10, 10 },
            Point { 2500, 400 }, std::nullopt, Point { 10, 10 }, { 2150, 90, 820, 620 } },
        { "focused window off every screen: the mouse's screen", std::nullopt, Point { -900, 0 },
            std::nullopt, Point { 10, 10 }, { 550, 245, 820, 620 } },
        { "no mouse: the saved frame shown whole", std::nullopt, std::nullopt,
            WindowFrame { 100, 100, 700, 500 }, std::nullopt, { 100, 100, 700, 500 } },
        { "saved frame off screen: centred on the primary", std::nullopt, std::nullopt,
            WindowFrame { 5000, 0, 700, 500 }, std::nullopt, { 550, 245, 820, 620 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::positionWindow(window, c.origin, c.focused, c.saved, screens, c.mouse),
            c.expected);
    }
    // Too big for the focused window's and the mouse's screen: clamped to the mouse screen's corner.
    EXPECT_EQ(WindowPlacement::positionWindow({ 0, 0, 1500, 900 }, std::nullopt, Point { 2500, 400 },
                  std::nullopt, screens, Point { 2000, 10 }),
        (WindowFrame { 1920, 0, 1500, 900 }));
    // Without a screen there is nothing to place the window on, so the result is empty.
    EXPECT_EQ(
        WindowPlacement::positionWindow(window, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt),
        std::nullopt);
}
