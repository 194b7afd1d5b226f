/*
 * Holds the fixed tables behind key names, modifiers, punctuation and escape names, and answers
 * lookups in them. Key and modifier names are served as maps built on first use, the rest by a
 * linear search of small arrays. Typing punctuation takes two steps: the character gives a key
 * name, which keyMap() then turns into a code. Names are compared byte for byte, so callers must
 * lower-case them first.
 */
#include "ZephCore/Keys/KeyTables.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ZephCore {

namespace {

// A row holds no modifier, so names for a shifted character give just the bare key: "leftbrace"
// and "leftbracket" are both 33, and "doublequote" is 39 like "quote". Shift has to come from the
// caller.
struct KeyCode {
    std::string_view name;
    std::uint16_t code;
};

// Virtual key codes of the ANSI layout's key positions.
constexpr KeyCode keyCodes[] = {
    { "a", 0 },
    { "b", 11 },
    { "c", 8 },
    { "d", 2 },
    { "e", 14 },
    { "f", 3 },
    { "g", 5 },
    { "h", 4 },
    { "i", 34 },
    { "j", 38 },
    { "k", 40 },
    { "l", 37 },
    { "m", 46 },
    { "n", 45 },
    { "o", 31 },
    { "p", 35 },
    { "q", 12 },
    { "r", 15 },
    { "s", 1 },
    { "t", 17 },
    { "u", 32 },
    { "v", 9 },
    { "w", 13 },
    { "x", 7 },
    { "y", 16 },
    { "z", 6 },
    { "0", 29 },
    { "1", 18 },
    { "2", 19 },
    { "3", 20 },
    { "4", 21 },
    { "5", 23 },
    { "6", 22 },
    { "7", 26 },
    { "8", 28 },
    { "9", 25 },
    { "f1", 122 },
    { "f2", 120 },
    { "f3", 99 },
    { "f4", 118 },
    { "f5", 96 },
    { "f6", 97 },
    { "f7", 98 },
    { "f8", 100 },
    { "f9", 101 },
    { "f10", 109 },
    { "f11", 103 },
    { "f12", 111 },
    { "f13", 105 },
    { "f14", 107 },
    { "f15", 113 },
    { "f16", 106 },
    { "f17", 64 },
    { "f18", 79 },
    { "f19", 80 },
    { "f20", 90 },
    { "return", 36 },
    { "enter", 36 },
    { "tab", 48 },
    { "space", 49 },
    { "delete", 51 },
    { "backspace", 51 },
    { "escape", 53 },
    { "esc", 53 },
    { "left", 123 },
    { "right", 124 },
    { "down", 125 },
    { "up", 126 },
    { "home", 115 },
    { "pageup", 116 },
    { "forwarddelete", 117 },
    { "end", 119 },
    { "pagedown", 121 },
    { "minus", 27 },
    { "equal", 24 },
    { "leftbracket", 33 },
    { "rightbracket", 30 },
    { "quote", 39 },
    { "apostrophe", 39 },
    { "singlequote", 39 },
    { "semicolon", 41 },
    { "backslash", 42 },
    { "comma", 43 },
    { "slash", 44 },
    { "period", 47 },
    { "grave", 50 },
    { "leftbrace", 33 },
    { "rightbrace", 30 },
    { "doublequote", 39 },
    { "keypad0", 82 },
    { "keypad1", 83 },
    { "keypad2", 84 },
    { "keypad3", 85 },
    { "keypad4", 86 },
    { "keypad5", 87 },
    { "keypad6", 88 },
    { "keypad7", 89 },
    { "keypad8", 91 },
    { "keypad9", 92 },
    { "keypaddecimal", 65 },
    { "keypadmultiply", 67 },
    { "keypadplus", 69 },
    { "keypadclear", 71 },
    { "keypaddivide", 75 },
    { "keypadenter", 76 },
    { "keypadminus", 78 },
    { "keypadequals", 81 },
    { "volumeup", 72 },
    { "volumedown", 73 },
    { "mute", 74 },
};

struct ModifierName {
    std::string_view name;
    KeyModifierFlags flags;
};

// Synonyms share a flag, as "alt" and "option" do. Each flag is a single bit, so they combine with
// a bitwise or: command with shift is 0x100000 | 0x20000 = 0x120000, and each can still be tested
// alone.
constexpr ModifierName modifierNames[] = {
    { "cmd", KeyFlags::command },
    { "command", KeyFlags::command },
    { "ctrl", KeyFlags::control },
    { "control", KeyFlags::control },
    { "alt", KeyFlags::alternate },
    { "option", KeyFlags::alternate },
    { "shift", KeyFlags::shift },
};

using Pair = std::pair<std::string_view, std::string_view>;

// The second column must be a name found in keyCodes, or the second lookup fails. "?" gives
// "slash", which is 44 there; the Shift it needs is implied by this table and not stored. Capital
// letters have no row, so "A" finds nothing here.
constexpr Pair shiftedCharacters[] = {
    { "!", "1" },
    { "@", "2" },
    { "#", "3" },
    { "$", "4" },
    { "%", "5" },
    { "^", "6" },
    { "&", "7" },
    { "*", "8" },
    { "(", "9" },
    { ")", "0" },
    { "_", "minus" },
    { "+", "equal" },
    { "{", "leftbracket" },
    { "}", "rightbracket" },
    { "|", "backslash" },
    { ":", "semicolon" },
    { "\"", "quote" },
    { "<", "comma" },
    { ">", "period" },
    { "?", "slash" },
    { "~", "grave" },
};

// Plain punctuation typed through the key of its name, so "cd .." and URLs come out whole.
constexpr Pair unshiftedCharacters[] = {
    { ".", "period" },
    { ",", "comma" },
    { "/", "slash" },
    { ";", "semicolon" },
    { "'", "quote" },
    { "[", "leftbracket" },
    { "]", "rightbracket" },
    { "-", "minus" },
    { "=", "equal" },
    { "\\", "backslash" },
    { "`", "grave" },
};

// Runs the other way from the two tables above, from name to character, and its names are separate
// from the key names: "equals" is an escape while the key is "equal". "minus" is in both, as the
// text "-" here and as code 27 in keyCodes.
constexpr Pair escapes[] = {
    { "slash", "/" },
    { "backslash", "\\" },
    { "colon", ":" },
    { "semicolon", ";" },
    { "question", "?" },
    { "period", "." },
    { "dot", "." },
    { "comma", "," },
    { "quote", "'" },
    { "singlequote", "'" },
    { "apostrophe", "'" },
    { "doublequote", "\"" },
    { "leftbrace", "{" },
    { "openbrace", "{" },
    { "rightbrace", "}" },
    { "closebrace", "}" },
    { "leftbracket", "[" },
    { "openbracket", "[" },
    { "rightbracket", "]" },
    { "closebracket", "]" },
    { "leftparen", "(" },
    { "openparen", "(" },
    { "rightparen", ")" },
    { "closeparen", ")" },
    { "at", "@" },
    { "hash", "#" },
    { "pound", "#" },
    { "dollar", "$" },
    { "percent", "%" },
    { "caret", "^" },
    { "ampersand", "&" },
    { "and", "&" },
    { "asterisk", "*" },
    { "star", "*" },
    { "equals", "=" },
    { "plus", "+" },
    { "minus", "-" },
    { "dash", "-" },
    { "hyphen", "-" },
    { "underscore", "_" },
    { "pipe", "|" },
    { "tilde", "~" },
    { "backtick", "`" },
    { "grave", "`" },
    { "less", "<" },
    { "lessthan", "<" },
    { "greater", ">" },
    { "greaterthan", ">" },
    { "exclamation", "!" },
    { "bang", "!" },
    { "space", " " },
};

// Taking the array by reference keeps its size in the type, so one function serves tables of
// different lengths. The result views a string literal in the table, not `key`, so it stays valid
// after the caller's text is gone.
template <std::size_t Size>
std::optional<std::string_view> lookUp(const Pair (&table)[Size], std::string_view key)
{
    // The first matching row wins, so a repeated key further down would never be reached. An empty
    // key matches no row.
    const auto found
        = std::find_if(std::begin(table), std::end(table), [&](const Pair& row) { return row.first == key; });
    if (found == std::end(table))
        return std::nullopt;
    return found->second;
}

} // namespace

const std::map<std::string, std::uint16_t, std::less<>>& keyMap()
{
    // Built by the first call and kept until the program ends, so callers may hold the reference.
    // Initialisation of a local static is thread-safe, and the map is const afterwards, so
    // concurrent lookups need no lock.
    static const auto map = [] {
        std::map<std::string, std::uint16_t, std::less<>> built;
        // emplace builds the std::string key from the view, a conversion that is explicit and so
        // not done by a plain insert of a pair. It also leaves an existing entry alone: if a name
        // were listed twice, the earlier row would count.
        for (const KeyCode& key : keyCodes)
            built.emplace(key.name, key.code);
        return built;
    }();
    return map;
}

const std::map<std::string, KeyModifierFlags, std::less<>>& modifierMap()
{
    // Built once in the same way as keyMap(). std::less<> in the type lets find() take a
    // string_view without making a std::string for it.
    static const auto map = [] {
        std::map<std::string, KeyModifierFlags, std::less<>> built;
        for (const ModifierName& modifier : modifierNames)
            built.emplace(modifier.name, modifier.flags);
        return built;
    }();
    return map;
}

std::optional<std::string_view> shiftedKeyName(std::string_view character)
{
    return lookUp(shiftedCharacters, character);
}

std::optional<std::string_view> unshiftedKeyName(std::string_view character)
{
    // Nothing here does not mean the character cannot be typed: letters, digits and the space have
    // no row, since this covers only punctuation.
    return lookUp(unshiftedCharacters, character);
}

std::optional<std::string_view> escapeCharacter(std::string_view name)
{
    return lookUp(escapes, name);
}

} // namespace ZephCore
