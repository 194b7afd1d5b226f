#pragma once

#include "Quorvane/Core/Document/InvocationPayload.h"
#include "Quorvane/Core/Document/QuorvaneResult.h"
#include "Quorvane/Core/Shell/InvocationError.h"
#include "Quorvane/Core/Shell/InvocationParser.h"

#include <QStringList>

#include <optional>
#include <ostream>

namespace Platform {
class Clipboard;
class PeerCredentials;
} // namespace Platform

namespace Quorvane {

// The application behind the entry point: the window's side of a launch.
class QuorvaneApplication {
public:
    virtual ~QuorvaneApplication() = default;

    // Creates the application object, serves forwarded opens when the launch is the running
    // instance (`servesForwardedOpens`, ForwardedOpenServer), shows the window and runs until it
    // ends. Returns once the end-of-application work, the session save included, has run; none
    // when the window or its last tab was closed without a result.
    virtual std::optional<QuorvaneResult> run(const InvocationPayload& payload, bool servesForwardedOpens)
        = 0;
    // Shows the alert "Quorvane could not open the file" and waits until it is dismissed.
    // Returns at once when no display can show it: a headless run never blocks here.
    virtual void showLaunchErrorAlert(const InvocationError& error) = 0;
};

// From the process arguments to the exit code: 0 for a returned text, a printed banner or help,
// or a forwarded open; 1 for a cancel or no result; 2 for bad arguments or input.
namespace QuorvaneApp {

// What the entry point reaches outside itself.
struct Process {
    std::ostream& standardOutput;
    std::ostream& standardError;
    InvocationParser::StandardInputReader standardInput;
    Platform::Clipboard& clipboard;
    QuorvaneApplication& application;
    // Tells whether the running instance that would take a forwarded open is this user's.
    const Platform::PeerCredentials& peerCredentials;
    // The stored invocation defaults, for a command line that names no mode or output behaviour.
    InvocationParser::LaunchDefaults launchDefaults {};
};

// `arguments` starts with the program path.
int main(const QStringList& arguments, Process& process);

// The three file errors, which the launch alert shows as well.
bool shouldShowLaunchAlert(const InvocationError& error);

// Copy and Paste Back put the text on the clipboard and, with one line break, on standard output.
int emitResult(const QuorvaneResult& result, Process& process);

} // namespace QuorvaneApp

} // namespace Quorvane
