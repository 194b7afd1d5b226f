#include "Quorvane/Core/QuorvaneApp.h"
#include "Quorvane/Panes/PreviewWebView.h"
#include "Quorvane/Panes/QuorvaneWindowApplication.h"
#include "Platform/X11/X11Clipboard.h"

#include <QFile>

#include <iostream>

int main(int argc, char** argv)
{
    // Window placement, stay-on-top and reading other windows need the X11 platform (XWayland
    // on a Wayland desktop).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // The preview's page scheme must be known before the application object exists.
    Quorvane::PreviewWebView::registerScheme();

    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QFile::decodeName(argv[index]));

    Platform::X11Clipboard clipboard;
    Quorvane::QuorvaneWindowApplication application(argc, argv);
    Quorvane::QuorvaneApp::Process process{std::cout, std::cerr, Quorvane::InvocationParser::readStandardInputToEnd,
                                           clipboard, application};
    return Quorvane::QuorvaneApp::main(arguments, process);
}
