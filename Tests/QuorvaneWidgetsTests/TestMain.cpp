#include "LeakSuppressions.h"
#include "SessionBus.h"

#include "Quorvane/WebEngine/PreviewWebView.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

// Shown markdown and html windows start Qt WebEngine, whose caches live until the process exits;
// leaks are still caught in every other library.
extern "C" const char* __lsan_default_suppressions()
{
    return leakSuppressions;
}

// Libraries stay loaded until the process exits. A GL driver (and what it pulls in) keeps buffers
// in its own globals; once unloaded, the leak check at exit finds them unreachable and reports
// them as leaks from an unknown module. Whether such a library gets unloaded depends on the
// machine's desktop stack, so the check here must not: kept loaded, those buffers stay reachable,
// and a real leak is still reported, named by its library.
extern "C" int dlclose(void*) noexcept
{
    return 0;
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
