#include "LeakSuppressions.h"
#include "SessionBus.h"

#include "Quorvane/WebEngine/PreviewWebView.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <unistd.h>

// Shown markdown and html windows start Qt WebEngine, whose caches live until the process exits;
// leaks are still caught in every other library.
extern "C" const char* __lsan_default_suppressions()
{
    return leakSuppressions;
}

int main(int argc, char** argv)
{
    // Widget tests draw offscreen; the end-to-end tests start the program on the real display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestSupport::keepSessionBusFromAutolaunching();
    // A shown markdown or html window starts the web engine, whose sandbox refuses to run as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    Quorvane::PreviewWebView::registerScheme();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
