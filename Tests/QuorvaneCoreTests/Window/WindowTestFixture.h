#pragma once

// A window controller over fake services, shared by the tests of the controller and its command classes.
// The names live in their own namespace, which the test files open.

#include "FakeEditorPorts.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Shell/InvocationParser.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"
#include "QuorvaneTestSupport.h"

#include "Platform/FileSystem.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace WindowTesting {

using namespace Quorvane;
using namespace Qt::StringLiterals;

// Records a confirmation as its message and informative text, a text field with its starting text,
// and a save panel as its title and proposed file.
inline QString transcript(const QuorvaneFakes::Prompt& prompt)
{
    using Kind = QuorvaneFakes::Prompt::Kind;
    switch (prompt.kind) {
    case Kind::confirm:
        return prompt.message + u" | "_s + prompt.informativeText;
    case Kind::text:
        return prompt.message + u" | "_s + prompt.informativeText + u" | "_s + prompt.text;
    case Kind::saveLocation:
        return prompt.message + u" | "_s + prompt.proposed.fileName();
    default:
        return {};
    }
}

struct FakePrompter : QuorvaneFakes::FakePrompter {
    FakePrompter()
        : QuorvaneFakes::FakePrompter(transcript)
    {
    }
};

struct FakeLauncher : QuorvaneFakes::FakeProcessLauncher {
    FakeLauncher() { executable = u"/opt/quorvane"_s; }
};

inline InvocationPayload payloadWith(QString text, OutputBehavior behavior = OutputBehavior::pasteBack)
{
    InvocationPayload payload;
    payload.sourceText = std::move(text);
    payload.outputBehavior = behavior;
    payload.invocationSource = InvocationSource::payload;
    payload.ephemeralSession = true;
    payload.launchedViaCLI = true;
    return payload;
}

inline InvocationPayload parsedLaunch(const QStringList& arguments, std::string_view standardInput = {})
{
    return InvocationParser::parse(
        QStringList { u"quorvane"_s } + arguments, [&] { return QuorvaneTesting::bytesOf(standardInput); });
}

// A launch of `path` whose text was read already, as the launch hands it over.
inline InvocationPayload fileLaunch(
    const std::filesystem::path& path, QString text, DecodedTextEncoding encoding, std::string_view rawBytes)
{
    InvocationPayload payload = payloadWith(std::move(text));
    payload.invocationSource = InvocationSource::file;
    payload.sourceFileURL = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    payload.sourceTextEncoding = encoding;
    payload.sourceTextRawBytes = QuorvaneTesting::bytesOf(rawBytes);
    return payload;
}

inline std::string fileText(const std::filesystem::path& path)
{
    return Platform::readFileText(path);
}

struct Window {
    explicit Window(InvocationPayload payload)
        : controller(std::move(payload), bus, settings, sessions, prompter, launcher)
    {
    }

    const QuorvaneDocumentState& tab() const { return controller.view().activeDocument(); }

    CommandBus bus;
    QuorvaneTesting::FakeSettingsStore settings;
    QuorvaneTesting::FakeSessionStore sessions;
    FakePrompter prompter;
    FakeLauncher launcher;
    DocumentWindowController controller;
};

} // namespace WindowTesting
