#include "KorvidKit/Korvid.h"

#include "PrivateDesktop.h"
#include "SessionBus.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

// Last: it brings Xlib, whose None, Bool and Status are macros.
#include "RootScreenshot.h"

namespace {

// Waits for the event loop to deliver `done`, at most `ms`.
template <typename Ready> bool waitFor(Ready ready, int ms)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready())
            loop.quit();
    });
    deadline.start(ms);
    poll.start(20);
    loop.exec();
    return ready();
}

QVariant evaluate(QWebEngineView& view, const QString& script)
{
    QVariant result;
    bool done = false;
    view.page()->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    waitFor([&] { return done; }, 10'000);
    return result;
}

// Each check gives the number of offending elements.
const char* const checks[][2] = {
    { "unresolved links",
        "[...document.querySelectorAll('a[href^=\"#\"]')].filter(a => "
        "!document.getElementById(a.getAttribute('href').slice(1))).length" },
    { "undecoded images", "[...document.images].filter(i => !i.complete || i.naturalWidth === 0).length" },
    { "script links",
        "[...document.querySelectorAll('[href]')].filter(a => "
        "/^\\s*(javascript|vbscript|data):/i.test(a.getAttribute('href'))).length" },
};

} // namespace

TEST(OneNotePageInWebView, FixturesLoadWithWorkingLinksAndImages)
{
    for (const char* name : { "testOneNote.one", "testOneNote2016.one", "testOneNoteEmbeddedWordDoc.one" }) {
        SCOPED_TRACE(name);
        const std::string html = KorvidKit::Korvid::render(
            std::string(ZEPH_FIXTURES) + "/onenote/" + name, KorvidKit::OutputFormat::html);
        QWebEngineView view;
        view.resize(1200, 900);
        view.show();
        bool loaded = false;
        bool ok = false;
        QObject::connect(&view, &QWebEngineView::loadFinished, &view, [&](bool success) {
            loaded = true;
            ok = success;
        });
        view.setHtml(QString::fromStdString(html), QUrl(QStringLiteral("about:blank")));
        ASSERT_TRUE(waitFor([&] { return loaded; }, 30'000));
        ASSERT_TRUE(ok);
        // Images decode asynchronously after the load.
        waitFor([] { return false; }, 500);
        EXPECT_EQ(
            evaluate(view, QStringLiteral("document.querySelectorAll('section.page').length > 0")).toBool(),
            true);
        EXPECT_GT(evaluate(view, QStringLiteral("document.images.length")).toInt()
                + evaluate(view, QStringLiteral("document.querySelectorAll('p.para').length")).toInt(),
            0);
        for (const auto& check : checks)
            EXPECT_EQ(evaluate(view, QString::fromUtf8(check[1])).toInt(), 0) << check[0];
        TestSupport::saveRootScreenshot(
            QStringLiteral(ONENOTE_SCREENSHOT_DIR "/") + QString::fromUtf8(name) + QStringLiteral(".png"));
    }
}

// Under the sanitizers: Qt WebEngine's own Chromium frees some objects by a base type and keeps
// allocations to the end. The page's own code is checked by KorvidKitTests.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

int main(int argc, char** argv)
{
    // A desktop of the test's own, with a window manager, as a person's would be.
    std::unique_ptr<TestSupport::PrivateDesktop> desktop = std::make_unique<TestSupport::PrivateDesktop>();
    if (desktop->available())
        qputenv("DISPLAY", QByteArray::fromStdString(desktop->displayName()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    TestSupport::keepSessionBusFromAutolaunching();
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    return result;
}
