#pragma once

#include "Quorvane/Core/InvocationError.h"
#include "Quorvane/Core/InvocationPayload.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace Quorvane {

// Turns the process arguments into the launch's payload, reading the files and standard input
// they name. Runs once, before the application exists.
namespace InvocationParser {

using StandardInputReader = std::function<std::vector<std::uint8_t>()>;

// A launch file this large (16 MiB) or larger is left for the window to read in the background.
constexpr qint64 deferredLoadSize = 16 * 1024 * 1024;

// The process's standard input, read to its end; blocks until it ends.
std::vector<std::uint8_t> readStandardInputToEnd();

// `arguments` starts with the program path. Throws InvocationError; `--help` anywhere before a
// bad option throws helpRequested. `standardInput` is called at most once.
InvocationPayload parse(const QStringList& arguments,
                        const StandardInputReader& standardInput = readStandardInputToEnd);

// Whether any argument after the program path is exactly "--version" or "-v"; the entry point
// asks this before parsing, so the banner wins over help and over bad options.
bool requestsVersion(const QStringList& arguments);

// 48 lines without a final line break; the entry point adds one.
QString usageText();

} // namespace InvocationParser

} // namespace Quorvane
