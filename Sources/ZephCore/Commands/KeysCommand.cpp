/*
 * Turns the first argument into key actions and plays them once the argument and trust checks have
 * passed. The whole string is parsed before the executor starts, so a malformed string sends no
 * keys. Parse and keyboard errors are written to standard error and leave as CommandExit, while a
 * missing argument leaves as HelperError.
 */
#include "ZephCore/Commands/KeysCommand.h"

#include "Platform/Keyboard.h"
#include "ZephCore/Commands/HelperError.h"
#include "ZephCore/Environment/AccessibilityTrust.h"
#include "ZephCore/Environment/CommandExit.h"
#include "ZephCore/Keys/KeysExecutor.h"
#include "ZephCore/Keys/KeysParser.h"

namespace ZephCore {

namespace {

std::vector<KeyAction> parsedOrExit(const std::string& keys, const CommandEnvironment& environment)
{
    try {
        return parseKeysString(keys);
    } catch (const KeysParseError& error) {
        switch (error.errorCase()) {
        case KeysParseError::Case::unknownKeyName:
            environment.writeError("Error: Unknown key name: " + error.payload()
                + "\nRun 'zeph help' to see available key names\n");
            throw CommandExit(3);
        case KeysParseError::Case::invalidPauseValue:
            environment.writeError("Error: Invalid pause value: " + error.payload() + "\n");
            throw CommandExit(4);
        case KeysParseError::Case::unclosedBrace:
            environment.writeError("Error: Unclosed brace in keys string\n");
            throw CommandExit(2);
        }
        // Each listed case throws, so this is reached only by a value outside them; the original
        // error then travels on unchanged.
        throw;
    }
}

} // namespace

void handleKeys(const std::vector<std::string>& arguments, CommandEnvironment& environment)
{
    if (arguments.empty())
        throw HelperError::insufficientArguments();
    // Trust comes first: an untrusted run reports that, whatever the string holds.
    if (!ensureAccessibilityTrusted(environment)) {
        // ensureAccessibilityTrusted has already written the cause, so this adds only the
        // command's own line.
        environment.writeError("ERROR: Accessibility permission required to send keystrokes\n");
        throw CommandExit(5);
    }
    // Words after the first come from a shell that split the string; they are ignored.
    const std::vector<KeyAction> actions = parsedOrExit(arguments.front(), environment);
    // Only KeyboardError becomes status 4 here; other exceptions pass to the caller.
    try {
        KeysExecutor(environment).executeKeysActions(actions);
    } catch (const Platform::KeyboardError& error) {
        environment.writeError("Error: " + std::string(error.what()) + "\n");
        throw CommandExit(4);
    }
}

} // namespace ZephCore
