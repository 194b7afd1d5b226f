#include "Quorvane/Core/QuorvaneApp.h"
#include "Platform/X11/X11Clipboard.h"
#include "Platform/X11/X11Display.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include <iostream>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the document window until the app has one: a launch that gets this far ends
// without a result, saying why.
class WindowlessApplication final : public Quorvane::QuorvaneApplication {
public:
    WindowlessApplication(int& argc, char** argv) : argc_(argc), argv_(argv) {}

    std::optional<Quorvane::QuorvaneResult> run(const Quorvane::InvocationPayload&) override
    {
        std::cerr << "Error: this build of Quorvane has no document window" << std::endl;
        return std::nullopt;
    }

    void showLaunchErrorAlert(const Quorvane::InvocationError& error) override
    {
        if (!displayCanShowAlert())
            return;
        QApplication application(argc_, argv_);
        QMessageBox alert(QMessageBox::Critical, u"Quorvane"_s, u"Quorvane could not open the file"_s,
                          QMessageBox::Ok);
        alert.setInformativeText(error.description());
        alert.show();
        alert.raise();
        alert.activateWindow();
        alert.exec();
    }

private:
    // Only a real X display can have someone dismiss the alert; offscreen and headless runs skip it.
    static bool displayCanShowAlert()
    {
        return qEnvironmentVariable("QT_QPA_PLATFORM") == u"xcb" && Platform::canOpenX11Display();
    }

    int& argc_;
    char** argv_;
};

} // namespace

int main(int argc, char** argv)
{
    // Window placement, stay-on-top and reading other windows need the X11 platform (XWayland
    // on a Wayland desktop).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QFile::decodeName(argv[index]));

    Platform::X11Clipboard clipboard;
    WindowlessApplication application(argc, argv);
    Quorvane::QuorvaneApp::Process process{std::cout, std::cerr, Quorvane::InvocationParser::readStandardInputToEnd,
                                           clipboard, application};
    return Quorvane::QuorvaneApp::main(arguments, process);
}
