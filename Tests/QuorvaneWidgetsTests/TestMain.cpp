#include "Quorvane/Panes/PreviewWebView.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Widget tests draw offscreen; the end-to-end tests start the program on the real display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Quorvane::PreviewWebView::registerScheme();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
