/*
 * Moves text between the clipboard and the process's standard streams, with an empty or absent
 * clipboard text printing nothing.
 */
#include "ZephCore/Commands/ClipboardCommands.h"

#include "Platform/Clipboard.h"
#include "Platform/Unicode.h"

#include <istream>
#include <iterator>

namespace ZephCore {

void handlePaste(const std::vector<std::string>&, CommandEnvironment& environment)
{
    const std::optional<std::string> text = environment.clipboard.text();
    if (text && !text->empty())
        environment.writeOutput(*text);
}

void handleCopy(const std::vector<std::string>&, CommandEnvironment& environment)
{
    // Reads raw bytes up to the end of input. Unlike formatted extraction, this iterator keeps
    // spaces and line breaks.
    std::string input(std::istreambuf_iterator<char>(environment.standardInput), {});
    if (input.empty() || !Platform::isValidUtf8(input))
        environment.clipboard.clear();
    else
        environment.clipboard.setText(std::move(input));
}

} // namespace ZephCore
