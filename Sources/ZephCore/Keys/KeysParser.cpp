/*
 * Turns a key string into a list of actions, working on user-perceived characters instead of
 * bytes. parseKeysString walks the string from left to right: a character outside braces becomes a
 * key press through typedCharacter, and the text of a braced group goes whole to bracedCommand.
 * That function tries fixed words, prefixed commands, transform aliases and last a key
 * combination, and the first match wins, so the order of its tests is part of the behaviour.
 * Actions collect in a local list, so when an exception is thrown the caller receives none of
 * them.
 */
#include "ZephCore/Keys/KeysParser.h"

#include "Platform/Ascii.h"
#include "Platform/Unicode.h"
#include "ZephCore/Keys/KeyTables.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <charconv>
#include <optional>

namespace ZephCore {

namespace {

// The user-perceived characters of a text, as views into it.
class Characters {
public:
    explicit Characters(std::string_view text)
        : text_(text)
        , bounds_(Platform::graphemeBoundaries(text))
    {
    }

    // The boundaries include both ends of the text, so three offsets enclose two characters. The
    // list must hold at least one offset, or the subtraction would wrap around.
    std::size_t count() const { return bounds_.size() - 1; }
    std::string_view at(std::size_t index) const
    {
        return text_.substr(bounds_[index], bounds_[index + 1] - bounds_[index]);
    }
    // The characters from `first` up to, not including, `last`.
    std::string_view between(std::size_t first, std::size_t last) const
    {
        return text_.substr(bounds_[first], bounds_[last] - bounds_[first]);
    }

private:
    // A view, so the string must outlive this object and the pieces taken from it.
    std::string_view text_;
    std::vector<std::size_t> bounds_;
};

// `written` begins with the lower-case ASCII `prefix` in any case, and the prefix ends on a
// character boundary (a combining mark after its last space makes another character).
std::optional<std::string_view> restAfterPrefix(std::string_view written, std::string_view prefix)
{
    if (written.size() < prefix.size())
        return std::nullopt;
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        if (Platform::asciiLower(written[index]) != prefix[index])
            return std::nullopt;
    }
    // The prefix is ASCII with one byte to a character, so its size also serves as the number of
    // characters to take. If the last of them carries a mark, those characters span more bytes and
    // the sizes differ.
    if (Platform::graphemePrefix(written, static_cast<std::int64_t>(prefix.size())).size() != prefix.size())
        return std::nullopt;
    return written.substr(prefix.size());
}

// An optional sign, then ASCII digits, within the 64-bit range.
std::optional<std::int64_t> decimalInteger(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    // One sign at most has been removed by now, so "+5" passes while "+" and "+-5" are refused.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Parse with the sign in place, so the most negative value fits.
    const std::string signedText = (negative ? "-" : "") + std::string(text);
    std::int64_t value = 0;
    const auto [end, error]
        = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    // Digits alone do not ensure a fit: 9223372036854775808 is one past the largest value and
    // comes back as an error.
    if (error != std::errc() || end != signedText.data() + signedText.size())
        return std::nullopt;
    return value;
}

// Modifier pieces add up in the flags, and the last piece that is no modifier is taken as the key.
// Lookups use the token as given, so the caller passes it lower-cased.
KeyAction keyCombination(const std::string& token)
{
    const Characters characters(token);
    KeyModifierFlags flags = 0;
    std::optional<std::string_view> keyName;
    std::size_t pieceStart = 0;
    // The loop runs one step past the last character to close the final piece, which has no plus
    // after it. In "a+b" index 1 closes "a" and index 3 closes "b".
    for (std::size_t index = 0; index <= characters.count(); ++index) {
        if (index < characters.count() && characters.at(index) != "+")
            continue;
        const std::string_view piece = characters.between(pieceStart, index);
        pieceStart = index + 1;
        // Leading, trailing and doubled plus signs leave empty pieces, which are skipped; a token
        // of "+" alone therefore ends with no key name and throws below.
        if (piece.empty())
            continue;
        const auto modifier = modifierMap().find(piece);
        if (modifier != modifierMap().end())
            flags |= modifier->second;
        else
            keyName = piece;
    }
    if (!keyName)
        throw KeysParseError::unknownKeyName(token);
    const auto key = keyMap().find(*keyName);
    if (key == keyMap().end())
        throw KeysParseError::unknownKeyName(token);
    // These three stand for the shifted characters the key-name help promises.
    if (*keyName == "leftbrace" || *keyName == "rightbrace" || *keyName == "doublequote")
        flags |= KeyFlags::shift;
    return { KeyAction::TypeKey { key->second, flags } };
}

// `written` is the text between a pair of braces, as the user wrote it.
KeyAction bracedCommand(std::string_view written)
{
    const std::string token = Platform::lowercased(written);
    if (token == "grab")
        return { KeyAction::GrabClipboard {} };
    if (token == "put")
        return { KeyAction::PutToClipboard {} };
    if (token == "paste")
        return { KeyAction::PasteBuffer {} };
    // Insert and trim texts keep the case the user wrote; only the command word is matched
    // without regard to case.
    if (const auto text = restAfterPrefix(written, "insert before "))
        return { KeyAction::InsertBefore { expandEscapeSequences(*text) } };
    if (const auto text = restAfterPrefix(written, "insert after "))
        return { KeyAction::InsertAfter { expandEscapeSequences(*text) } };
    if (const auto text = restAfterPrefix(written, "trim before "))
        return { KeyAction::TrimBefore { expandEscapeSequences(*text) } };
    if (const auto text = restAfterPrefix(written, "trim after "))
        return { KeyAction::TrimAfter { expandEscapeSequences(*text) } };
    // Matched against the lower-cased token, unlike the texts above, since a number has no case to
    // keep. The argument is a view into that token, so the error below copies it.
    if (const auto rest = restAfterPrefix(token, "pause ")) {
        const std::string_view argument = Platform::trimmedHorizontalWhitespace(*rest);
        // The limit of 4294967 milliseconds makes 4294967000 microseconds, which fits below
        // 4294967295; one millisecond more would make 4294968000 and not fit.
        const std::optional<std::int64_t> milliseconds = decimalInteger(argument);
        // A longer wait cannot be held by the sleep; rejecting it beats overflowing.
        if (!milliseconds || *milliseconds > longestPauseMilliseconds)
            throw KeysParseError::invalidPauseValue(std::string(argument));
        return { KeyAction::Pause { *milliseconds } };
    }
    // Aliases come before key combinations, so a word found in both tables runs the transform.
    const auto& aliases = TransformRegistry::keysCommandAliases();
    const auto alias = aliases.find(token);
    if (alias != aliases.end())
        return { KeyAction::TransformBuffer { alias->second, token } };
    return keyCombination(token);
}

// True for a character made of exactly one scalar that is an uppercase letter; a capital with a
// separate combining mark leaves bytes over and fails. The character must not be empty.
bool isUppercaseLetter(std::string_view character)
{
    std::size_t index = 0;
    const char32_t first = Platform::nextScalar(character, index);
    return index == character.size()
        && Platform::generalCategory(first) == Platform::GeneralCategory::uppercaseLetter;
}

// The key press that types one character outside braces, or nothing when no key types it.
std::optional<KeyAction> typedCharacter(std::string_view character)
{
    std::string name = character == " " ? std::string("space") : Platform::lowercased(character);
    KeyModifierFlags flags = 0;
    // The shifted table is asked first because its name already stands for the unshifted key.
    // Otherwise the lower-cased character is the name, shift comes from its being a capital, and
    // the unshifted table may replace the name.
    if (const auto shifted = shiftedKeyName(character)) {
        name = *shifted;
        flags = KeyFlags::shift;
    } else {
        if (isUppercaseLetter(character))
            flags = KeyFlags::shift;
        if (const auto plain = unshiftedKeyName(character))
            name = *plain;
    }
    // When the derived name has no key, the character as written gets a second try, with the flags
    // already chosen.
    auto key = keyMap().find(name);
    if (key == keyMap().end())
        key = keyMap().find(character);
    if (key == keyMap().end())
        return std::nullopt;
    return KeyAction { KeyAction::TypeKey { key->second, flags } };
}

} // namespace

std::vector<KeyAction> parseKeysString(std::string_view keys)
{
    std::vector<KeyAction> actions;
    const Characters characters(keys);
    std::size_t index = 0;
    while (index < characters.count()) {
        if (characters.at(index) != "{") {
            // A character that no key types is dropped without an error, whereas an unknown name
            // inside braces throws.
            if (std::optional<KeyAction> action = typedCharacter(characters.at(index)))
                actions.push_back(std::move(*action));
            ++index;
            continue;
        }
        // Counting depth lets a command contain escapes: "{insert before {slash}}" reaches
        // bracedCommand as "insert before {slash}", not cut at the first closing brace.
        std::size_t depth = 1;
        std::size_t close = index + 1;
        for (; close < characters.count(); ++close) {
            const std::string_view character = characters.at(close);
            if (character == "{")
                ++depth;
            else if (character == "}" && --depth == 0)
                break;
        }
        if (close == characters.count())
            throw KeysParseError::unclosedBrace();
        actions.push_back(bracedCommand(characters.between(index + 1, close)));
        index = close + 1;
    }
    return actions;
}

std::string expandEscapeSequences(std::string_view text)
{
    std::string expanded;
    const Characters characters(text);
    std::size_t index = 0;
    while (index < characters.count()) {
        const std::string_view character = characters.at(index);
        std::size_t close = index + 1;
        if (character == "{") {
            // Escapes do not nest, so the name runs to the first closing brace.
            while (close < characters.count() && characters.at(close) != "}")
                ++close;
        }
        // Without a closing brace the opening one is copied alone and scanning resumes right after
        // it, so "{ab" comes out unchanged.
        if (character != "{" || close == characters.count()) {
            expanded += character;
            ++index;
            continue;
        }
        const std::string_view name = characters.between(index + 1, close);
        // The lookup ignores case, but an unknown name is put back in the user's spelling.
        // Replaced text is not scanned again.
        if (const auto escaped = escapeCharacter(Platform::lowercased(name)))
            expanded += *escaped;
        else
            expanded.append("{").append(name).append("}");
        index = close + 1;
    }
    return expanded;
}

} // namespace ZephCore
