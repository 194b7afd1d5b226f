/*
 * Lists, reads, sets and removes named values in config.json. The first word and the argument
 * count choose the action, and each action loads the whole store; set and remove change one entry
 * in memory and save the whole store back. Typed text gets its kind from inferredValue on the way
 * in and is turned back to text by valueText on the way out. Failures handled here go through
 * fail, which ends the command with status 1.
 */
#include "ZephCore/Commands/SettingsCommand.h"

#include "Platform/FileSystem.h"
#include "ZephCore/Commands/DecimalInteger.h"
#include "ZephCore/Environment/CommandExit.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace ZephCore {

namespace {

std::filesystem::path configFile()
{
    return getAppSupportDir("Zeph") / "config.json";
}

// Only `text` is folded, so the second argument must already be lowercase. Folding covers A to Z
// alone and does not depend on the locale.
bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lowercase)
{
    // Equal sizes keep the index below within both texts.
    if (text.size() != lowercase.size())
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowercase[index])
            return false;
    }
    return true;
}

// The whole text as a C-locale floating-point number (decimal or hexadecimal form).
std::optional<double> floatingPoint(std::string_view text)
{
    // strtod would skip leading white space; the text must be the number alone.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    // Made once and kept for the life of the process. The fixed C locale keeps "." as the decimal
    // point, so "1.5" reads in full even where the process's locale uses a comma.
    static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", nullptr);
    // strtod_l needs a terminating null, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    const double value = ::strtod_l(copy.c_str(), &end, cLocale);
    // The number must use up the whole text: "12abc" stops after two of five characters and so
    // stays text.
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    // inf, nan and numbers beyond the double range have no JSON form; they stay text.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// Never returns normally: callers rely on the throw to stop before they use a missing entry or
// save a store.
void fail(const CommandEnvironment& environment, const std::string& message)
{
    environment.writeError(message + "\n");
    throw CommandExit(1);
}

// A file that is there but cannot be read is reported, never taken for an empty store: a write
// from that would replace settings the user still has.
Store load(const std::filesystem::path& file, const CommandEnvironment& environment)
{
    try {
        return loadStore(file);
    } catch (const Platform::FileError& error) {
        fail(environment, "Error: " + std::string(error.what()));
    }
    // Not reached, because fail throws; fail is not marked [[noreturn]], so the function still
    // ends in a return.
    return {};
}

// Catches every std::exception, where load translates only FileError, so a failure to build the
// JSON is reported like a failure to write it.
void save(const Store& store, const std::filesystem::path& file, const CommandEnvironment& environment)
{
    try {
        saveJSON(store, file);
    } catch (const std::exception& error) {
        fail(environment, "Error: " + std::string(error.what()));
    }
}

} // namespace

// The order decides the kind. "42" would also pass as floating point, so integers are tried first
// and it lists as 42 rather than 42.0. "0x10" is no decimal integer and becomes the double 16.0.
Store::Value inferredValue(std::string_view text)
{
    if (equalsIgnoringAsciiCase(text, "true"))
        return true;
    if (equalsIgnoringAsciiCase(text, "false"))
        return false;
    if (const std::optional<std::int64_t> integer = decimalInteger(text))
        return *integer;
    if (const std::optional<double> number = floatingPoint(text))
        return *number;
    return std::string(text);
}

std::string valueText(const Store::Value& value)
{
    return std::visit(
        [](const auto& payload) -> std::string {
            using Payload = std::decay_t<decltype(payload)>;
            // The branches test the exact type held by the variant. The last one passes what
            // remains to iso8601Text; inferredValue never makes such a value, so it can only come
            // from a loaded store.
            if constexpr (std::is_same_v<Payload, bool>)
                return payload ? "true" : "false";
            else if constexpr (std::is_same_v<Payload, std::int64_t>)
                return std::to_string(payload);
            else if constexpr (std::is_same_v<Payload, double>)
                // Shortest round-trip digits; whole values keep ".0", large and small use exponents.
                return nlohmann::json(payload).dump();
            else if constexpr (std::is_same_v<Payload, std::string>)
                return payload;
            else
                return iso8601Text(payload);
        },
        value);
}

void handleSettings(const std::vector<std::string>& arguments, CommandEnvironment& environment)
{
    const std::filesystem::path file = configFile();

    if (arguments.empty()) {
        const Store store = load(file, environment);
        if (store.values.empty()) {
            environment.writeOutput("No settings configured.\n");
            return;
        }
        std::string listing = "Current settings:\n";
        for (const auto& [name, value] : store.values)
            listing += "  " + name + ": " + valueText(value) + "\n";
        environment.writeOutput(listing);
        return;
    }

    const std::string& first = arguments[0];
    // Tested before the argument count; otherwise "--remove browser" would set a setting named
    // "--remove".
    if (first == "--remove") {
        if (arguments.size() < 2)
            fail(environment, "Usage: zeph settings --remove <name>");
        const std::string& name = arguments[1];
        Store store = load(file, environment);
        // erase returns how many entries went. Zero ends the command before save, so the file is
        // not rewritten.
        if (store.values.erase(name) == 0)
            fail(environment, "Setting '" + name + "' not found");
        save(store, file, environment);
        environment.writeOutput("Removed setting: " + name + "\n");
        return;
    }

    if (arguments.size() == 1) {
        const Store store = load(file, environment);
        const auto found = store.values.find(first);
        if (found == store.values.end())
            fail(environment, "Setting '" + first + "' not found");
        environment.writeOutput(valueText(found->second) + "\n");
        return;
    }

    const std::string& typed = arguments[1];
    // Words after the second are ignored. The closing line echoes the text as typed, so "TRUE" is
    // confirmed as TRUE but later reads back as true.
    Store::Value value = inferredValue(typed);
    Store store = load(file, environment);
    store.values.insert_or_assign(first, std::move(value));
    save(store, file, environment);
    environment.writeOutput("Set " + first + " = " + typed + "\n");
}

} // namespace ZephCore
