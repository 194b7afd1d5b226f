/*
 * Carries a launch from its arguments to an exit code, in stages that can each end it: the version
 * banner, parsing, handing over to a running instance, and at last the window. Parsing comes
 * before the choice of instance because that choice needs the payload. The window's result then
 * decides whether text goes to the clipboard and standard output. All streams, the clipboard and
 * the application come in through one Process, so nothing here touches global state directly.
 */
#include "Quorvane/Core/Shell/QuorvaneApp.h"

#include "Platform/Clipboard.h"
#include "Quorvane/Core/Shell/QuorvaneLaunchForwarder.h"
#include "Quorvane/Core/Shell/QuorvaneVersion.h"

#include <QByteArray>

namespace Quorvane::QuorvaneApp {

namespace {

// Writes by byte count, so a null character inside the text does not cut the output short.
void write(std::ostream& stream, const QByteArray& bytes)
{
    stream.write(bytes.constData(), bytes.size());
}

// A run that ends without a result counts as Cancelled, so it prints nothing and exits with 1.
int runApp(const InvocationPayload& payload, bool servesForwardedOpens, Process& process)
{
    const std::optional<QuorvaneResult> result = process.application.run(payload, servesForwardedOpens);
    return emitResult(result.value_or(QuorvaneResult { QuorvaneResult::Cancelled {} }), process);
}

int emitText(const QString& text, Process& process)
{
    const QByteArray utf8 = text.toUtf8();
    // A clipboard failure is held back until the text is written, so the caller still gets it on
    // standard output.
    std::optional<std::string> clipboardFailure;
    try {
        process.clipboard.setText(utf8.toStdString());
    } catch (const Platform::ClipboardError& error) {
        clipboardFailure = error.what();
    }
    write(process.standardOutput, utf8 + '\n');
    process.standardOutput.flush();
    // The launcher pastes from the clipboard: success here would paste whatever it held before.
    if (clipboardFailure) {
        process.standardError << "Error: " << *clipboardFailure << std::endl;
        return 1;
    }
    return 0;
}

} // namespace

int main(const QStringList& arguments, Process& process)
{
    // Answered before parsing, which may block reading standard input to its end.
    if (InvocationParser::requestsVersion(arguments)) {
        process.standardOutput << QuorvaneVersion::banner() << '\n';
        process.standardOutput.flush();
        return 0;
    }
    InvocationPayload payload;
    try {
        payload = InvocationParser::parse(arguments, process.standardInput, process.launchDefaults);
    } catch (const InvocationError& error) {
        if (error.kind() == InvocationError::Case::helpRequested) {
            write(process.standardOutput, InvocationParser::usageText().toUtf8() + '\n');
            process.standardOutput.flush();
            return 0;
        }
        write(process.standardError, "Error: " + error.description().toUtf8() + "\n\n");
        write(process.standardError, InvocationParser::usageText().toUtf8() + '\n');
        // Flushed before the alert, which can wait for the user while a terminal or pipe already
        // shows the error.
        process.standardError.flush();
        if (shouldShowLaunchAlert(error))
            process.application.showLaunchErrorAlert(error);
        return 2;
    }
    // The lock, when this launch takes it, is held until the process ends: past the session save.
    const QuorvaneLaunchForwarder::LaunchChoice choice
        = QuorvaneLaunchForwarder::chooseRunningInstance(payload, process.peerCredentials);
    if (choice.role == QuorvaneLaunchForwarder::LaunchRole::forwarded)
        return 0;
    return runApp(payload, choice.role == QuorvaneLaunchForwarder::LaunchRole::runningInstance, process);
}

bool shouldShowLaunchAlert(const InvocationError& error)
{
    switch (error.kind()) {
    case InvocationError::Case::fileNotFound:
    case InvocationError::Case::pathIsDirectory:
    case InvocationError::Case::unreadableFile:
        return true;
    default:
        return false;
    }
}

int emitResult(const QuorvaneResult& result, Process& process)
{
    if (const auto* copy = std::get_if<QuorvaneResult::Copy>(&result.value))
        return emitText(copy->text, process);
    if (const auto* pasteBack = std::get_if<QuorvaneResult::PasteBack>(&result.value))
        return emitText(pasteBack->text, process);
    if (std::holds_alternative<QuorvaneResult::ViewOnly>(result.value))
        return 0;
    // Reached by Cancelled: only a copy, a paste back or a view-only end can give 0.
    return 1;
}

} // namespace Quorvane::QuorvaneApp
