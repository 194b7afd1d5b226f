#include "Platform/Clock.h"
#include "Platform/Gio/GioDesktopApplications.h"
#include "Platform/StandardOutput.h"
#include "Platform/X11/X11Clipboard.h"
#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11InputTrust.h"
#include "Platform/X11/X11Keyboard.h"
#include "Platform/X11/X11Pointer.h"
#include "Platform/X11/X11WindowSystem.h"
#include "ZephCore/Commands/ZephCLI.h"
#include "ZephCore/Environment/CommandEnvironment.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Made first: an output closed at the start gets /dev/null before any file can take its number.
    Platform::StandardOutput output;
    // Unsynchronised streams read standard input in blocks.
    std::ios::sync_with_stdio(false);
    Platform::X11Clipboard clipboard;
    Platform::X11InputTrust inputTrust;
    Platform::X11Keyboard keyboard;
    Platform::SystemClock clock;
    // Each connects to the display on first use, so commands without one still run.
    Platform::X11WindowSystem windows;
    Platform::X11Displays displays;
    Platform::X11Pointer pointer;
    Platform::GioDesktopApplications applications;
    ZephCore::CommandEnvironment environment { output.stream(), std::cerr, std::cin, clipboard };
    environment.inputTrust = &inputTrust;
    environment.keyboard = &keyboard;
    environment.clock = &clock;
    environment.windows = &windows;
    environment.displays = &displays;
    environment.pointer = &pointer;
    environment.applications = &applications;
    const int status = ZephCore::ZephCLI::main(std::vector<std::string>(argv, argv + argc), environment);
    // Output that never arrived fails the command, with the status of a command that failed to run.
    return output.close(status, 1, std::cerr);
}
