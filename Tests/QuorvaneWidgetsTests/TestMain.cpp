#include "Quorvane/Panes/PreviewWebView.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <unistd.h>

int main(int argc, char** argv)
{
    // Widget tests draw offscreen; the end-to-end tests start the program on the real display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A shown markdown or html window starts the web engine, whose sandbox refuses to run as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    Quorvane::PreviewWebView::registerScheme();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
