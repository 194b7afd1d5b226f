#include "Platform/LargeBuffer.h"
#include "Platform/SocketPeerCredentials.h"
#include "Platform/StandardOutput.h"
#include "Platform/X11/X11Clipboard.h"
#include "Quorvane/Core/Settings/SettingsKeys.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Shell/QuorvaneApp.h"
#include "Quorvane/Panes/QuorvaneWindowApplication.h"
#include "Quorvane/Panes/WebEngineModule.h"

#include <QFile>

#include <iostream>

int main(int argc, char** argv)
{
    // Made first: an output closed at the start gets /dev/null before any file can take its number.
    Platform::StandardOutput output;

    Platform::keepLargeBuffersOnHeap();

    // Window placement, stay-on-top and reading other windows need the X11 platform (XWayland
    // on a Wayland desktop).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // No Qt::AA_ShareOpenGLContexts here: with it the application object makes an OpenGL context,
    // and so maps the OpenGL driver, at every launch. The context the web engine's views share is
    // made when its library is loaded, at the first page (WebEngineModuleLoader).

    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QFile::decodeName(argv[index]));

    Platform::X11Clipboard clipboard;
    const Platform::SocketPeerCredentials peers;
    Quorvane::QuorvaneWindowApplication application(argc, argv, clipboard, peers);
    // A long file's text goes in once the web engine is up: started later, its fork of this
    // process would copy the page tables of all the text's memory while the window waits.
    Quorvane::WebEngineModuleLoader::startEngineBeforeLongTexts();
    Quorvane::QuorvaneApp::Process process { output.stream(), std::cerr,
        Quorvane::InvocationParser::readStandardInputToEnd, clipboard, application, peers };
    const Quorvane::IniSettingsStore settings;
    process.launchDefaults = Quorvane::InvocationParser::LaunchDefaults::read(
        settings.value(Quorvane::SettingsKeys::defaultMode),
        settings.value(Quorvane::SettingsKeys::defaultOutput));
    const int status = Quorvane::QuorvaneApp::main(arguments, process);
    // Text that never reached the caller is no result: the status of a window that returned none.
    return output.close(status, 1, std::cerr);
}
