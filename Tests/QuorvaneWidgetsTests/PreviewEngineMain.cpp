#include "PrivateDesktop.h"
#include "SessionBus.h"

#include "Quorvane/WebEngine/PreviewWebView.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <unistd.h>

// Under the sanitizers, the web engine's own code (not ours) deletes one object through a pointer to
// a smaller type when a page goes, and its libraries keep buffers until the process exits. The
// renderer and pages these tests show are checked for leaks by the core tests.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

// Set once a display is there for the engine; the tests skip without one.
bool previewEngineHasDisplay = false;

// The preview pages run in the real web engine on a desktop of the test's own (Xvfb and openbox).
int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string_view(argv[i]).starts_with("--gtest_list_tests");
    std::unique_ptr<TestSupport::PrivateDesktop> desktop;
    if (!listing) {
        desktop = std::make_unique<TestSupport::PrivateDesktop>();
        if (desktop->available())
            ::setenv("DISPLAY", desktop->displayName().c_str(), 1);
    }
    previewEngineHasDisplay = !listing && ((desktop && desktop->available()) || std::getenv("DISPLAY"));
    qputenv("QT_QPA_PLATFORM", previewEngineHasDisplay ? "xcb" : "offscreen");
    TestSupport::keepSessionBusFromAutolaunching();
    // The engine's sandbox refuses to start as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    testing::InitGoogleTest(&argc, argv);
    Quorvane::PreviewWebView::registerScheme();
    QApplication application(argc, argv);
    // The engine starts as the app starts it, with the previews' profile: pages of a plain view made
    // first would start it without the switches that seal it.
    if (previewEngineHasDisplay)
        Quorvane::PreviewWebView::profile();
    return RUN_ALL_TESTS();
}
