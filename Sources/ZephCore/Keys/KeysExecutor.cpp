#include "ZephCore/Keys/KeysExecutor.h"

#include "Platform/Clipboard.h"
#include "Platform/Clock.h"
#include "Platform/Keyboard.h"
#include "Platform/Unicode.h"
#include "ZephCore/Environment/AccessibilityTrust.h"
#include "ZephCore/Environment/CommandExit.h"
#include "ZephCore/Keys/KeysParser.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <optional>

namespace ZephCore {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::microseconds keyHold = 1ms; // between key-down and key-up
constexpr std::chrono::microseconds afterKey = 10ms; // after each key-up
constexpr std::chrono::microseconds beforeGrab = 100ms; // lets a copy shortcut reach its owner first

Platform::KeyModifiers modifiersOf(KeyModifierFlags flags)
{
    // Command is the Control key here, as the desktop's own shortcuts use it.
    return { (flags & (KeyFlags::command | KeyFlags::control)) != 0, (flags & KeyFlags::alternate) != 0,
        (flags & KeyFlags::shift) != 0 };
}

struct Match {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// NFC of one character; most text is ASCII, which is its own NFC.
std::string composed(std::string_view character)
{
    return character.size() == 1 ? std::string(character) : Platform::nfc(character);
}

// The first occurrence of `text` in `buffer` that starts and ends on character boundaries,
// counting canonically equivalent spellings as equal; byte offsets into `buffer`.
std::optional<Match> firstOccurrence(std::string_view buffer, std::string_view text)
{
    if (text.empty() || buffer.empty())
        return std::nullopt;
    const std::vector<std::size_t> bounds = Platform::graphemeBoundaries(buffer);
    // The buffer composed character by character, with where each character starts in both.
    std::string normalized;
    std::vector<std::size_t> normalizedStarts;
    normalizedStarts.reserve(bounds.size());
    for (std::size_t index = 0; index + 1 < bounds.size(); ++index) {
        normalizedStarts.push_back(normalized.size());
        normalized += composed(buffer.substr(bounds[index], bounds[index + 1] - bounds[index]));
    }
    normalizedStarts.push_back(normalized.size());

    const std::string needle = Platform::nfc(text);
    for (std::size_t from = 0;; ++from) {
        from = normalized.find(needle, from);
        if (from == std::string::npos)
            return std::nullopt;
        const auto first = std::lower_bound(normalizedStarts.begin(), normalizedStarts.end(), from);
        const auto last = std::lower_bound(first, normalizedStarts.end(), from + needle.size());
        if (*first == from && last != normalizedStarts.end() && *last == from + needle.size())
            return Match { bounds[static_cast<std::size_t>(first - normalizedStarts.begin())],
                bounds[static_cast<std::size_t>(last - normalizedStarts.begin())] };
    }
}

std::string withLineFeedsAsEnter(std::string_view text)
{
    std::string replaced;
    replaced.reserve(text.size());
    for (const char c : text) {
        if (c == '\n')
            replaced += "{enter}";
        else
            replaced += c;
    }
    return replaced;
}

} // namespace

KeysExecutor::KeysExecutor(CommandEnvironment& environment)
    : KeysExecutor(environment, TransformRegistry::shared())
{
}

KeysExecutor::KeysExecutor(CommandEnvironment& environment, const TransformRegistry& registry)
    : environment_(environment)
    , registry_(registry)
{
}

void KeysExecutor::executeKeysActions(const std::vector<KeyAction>& actions)
{
    execute(actions, false);
}

void KeysExecutor::execute(const std::vector<KeyAction>& actions, bool insidePaste)
{
    if (!ensureAccessibilityTrusted(environment_))
        throw CommandExit(5);
    assert(environment_.keyboard && environment_.clock);
    for (const KeyAction& action : actions)
        std::visit([&](const auto& step) { run(step, insidePaste); }, action.value);
}

void KeysExecutor::run(const KeyAction::Pause& pause, bool)
{
    // A negative pause waits nothing.
    environment_.clock->sleepFor(std::chrono::milliseconds(std::max<std::int64_t>(pause.milliseconds, 0)));
}

void KeysExecutor::run(const KeyAction::InsertBefore& insert, bool)
{
    clipboardBuffer_.insert(0, insert.text);
}

void KeysExecutor::run(const KeyAction::InsertAfter& insert, bool)
{
    clipboardBuffer_ += insert.text;
}

void KeysExecutor::run(const KeyAction::TrimBefore& trim, bool)
{
    if (const std::optional<Match> match = firstOccurrence(clipboardBuffer_, trim.text))
        clipboardBuffer_.erase(0, match->end);
}

void KeysExecutor::run(const KeyAction::TrimAfter& trim, bool)
{
    if (const std::optional<Match> match = firstOccurrence(clipboardBuffer_, trim.text))
        clipboardBuffer_.erase(match->begin);
}

void KeysExecutor::run(const KeyAction::TypeKey& key, bool)
{
    const Platform::KeyModifiers modifiers = modifiersOf(key.flags);
    // A key the layout cannot type is skipped.
    if (!environment_.keyboard->pressKey(key.keyCode, modifiers))
        return;
    environment_.clock->sleepFor(keyHold);
    environment_.keyboard->releaseKey(key.keyCode, modifiers);
    environment_.clock->sleepFor(afterKey);
}

void KeysExecutor::run(const KeyAction::TransformBuffer& transform, bool)
{
    const TransformPointer found = registry_.byId(transform.transformId);
    if (!found) {
        environment_.writeError(
            "Error: unknown transform '" + transform.displayToken + "' (id " + transform.transformId + ")\n");
        return;
    }
    try {
        clipboardBuffer_ = found->transform(clipboardBuffer_, TransformOptions {});
    } catch (const std::exception& error) {
        environment_.writeError(
            "Error applying {" + transform.displayToken + "} to buffer: " + error.what() + "\n");
    }
}

void KeysExecutor::run(const KeyAction::GrabClipboard&, bool)
{
    environment_.clock->sleepFor(beforeGrab);
    try {
        clipboardBuffer_ = environment_.clipboard.text().value_or(std::string());
    } catch (const Platform::ClipboardError& error) {
        // The buffer keeps its text: an owner that did not answer is not an empty clipboard.
        environment_.writeError(
            "Error reading the clipboard for {grab}: " + std::string(error.what()) + "\n");
    }
}

void KeysExecutor::run(const KeyAction::PutToClipboard&, bool)
{
    try {
        // Taking the selection replaces whatever it held, so no separate clear is needed.
        environment_.clipboard.setText(clipboardBuffer_);
    } catch (const Platform::ClipboardError& error) {
        environment_.writeError("Error setting the clipboard for {put}: " + std::string(error.what()) + "\n");
    }
}

void KeysExecutor::run(const KeyAction::PasteBuffer&, bool insidePaste)
{
    // The buffer would paste itself again without end.
    if (insidePaste) {
        environment_.writeError("Error: {paste} inside a pasted buffer is skipped\n");
        return;
    }
    std::vector<KeyAction> actions;
    try {
        actions = parseKeysString(withLineFeedsAsEnter(clipboardBuffer_));
    } catch (const KeysParseError& error) {
        environment_.writeError("Error parsing buffer for paste: " + std::string(error.what()) + "\n");
        return;
    }
    execute(actions, true);
}

} // namespace ZephCore
