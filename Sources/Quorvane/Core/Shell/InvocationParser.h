#pragma once

#include "Quorvane/Core/Document/InvocationPayload.h"
#include "Quorvane/Core/Shell/InvocationError.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Quorvane {

// Turns the process arguments into the launch's payload, reading the files and standard input
// they name. Runs once, before the application exists.
namespace InvocationParser {

using StandardInputReader = std::function<std::vector<std::uint8_t>()>;

// The Settings window's invocation defaults, for a command line that names no mode or output
// behaviour. Payloads carry their own and never take them.
struct LaunchDefaults {
    std::optional<QString> mode; // taken as `--mode` would take it
    std::optional<OutputBehavior> outputBehavior;

    bool operator==(const LaunchDefaults&) const = default;

    // "QuorvaneDefaultMode" when it names a mode other than auto, or "hex"; "QuorvaneDefaultOutput"
    // when it is one of the three raw values.
    static LaunchDefaults read(
        const std::optional<QVariant>& storedMode, const std::optional<QVariant>& storedOutput);
};

// A launch file this large (16 MiB) or larger is left for the window to read in the background,
// and opens in the hex view unless a mode was given.
constexpr qint64 deferredLoadSize = 16 * 1024 * 1024;
// From this size (1 MiB) on, reading, decoding and laying out the launch file before the window
// shows would delay the window visibly: such a file is read after the window appears too, but
// keeps the mode the launch would have given it.
constexpr qint64 windowFirstSize = 1024 * 1024;

// The process's standard input, read to its end; blocks until it ends. More than 256 MiB, or a
// failed read, is a Platform::FileError, which parse() reports as an unreadable input.
std::vector<std::uint8_t> readStandardInputToEnd();

// `arguments` starts with the program path. Throws InvocationError; `--help` anywhere before a
// bad option throws helpRequested. `standardInput` is called at most once.
InvocationPayload parse(const QStringList& arguments,
    const StandardInputReader& standardInput = readStandardInputToEnd, const LaunchDefaults& defaults = {});

// Whether any argument after the program path is exactly "--version" or "-v"; the entry point
// asks this before parsing, so the banner wins over help and over bad options.
bool requestsVersion(const QStringList& arguments);

// 48 lines without a final line break; the entry point adds one.
QString usageText();

} // namespace InvocationParser

} // namespace Quorvane
