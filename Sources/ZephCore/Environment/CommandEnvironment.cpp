/*
 * Writes text to the environment's output and error streams.
 */
#include "ZephCore/Environment/CommandEnvironment.h"

#include <ostream>

namespace ZephCore {

namespace {

void writeWhole(std::ostream& stream, std::string_view text)
{
    // The length is passed explicitly, so embedded null characters are written too and no
    // terminator is needed.
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.flush();
}

} // namespace

void CommandEnvironment::writeOutput(std::string_view text) const
{
    writeWhole(standardOutput, text);
}

void CommandEnvironment::writeError(std::string_view text) const
{
    writeWhole(standardError, text);
}

} // namespace ZephCore
