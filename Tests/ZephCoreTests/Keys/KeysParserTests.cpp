/*
 * Checks how parseKeysString turns a key string into a list of KeyAction values, how it rejects a
 * bad string, and how the escape names inside texts expand. The actions are spelled by describe as
 * one line, so a table row can hold the input beside the expected result. A bad string gives a
 * KeysParseError whose message names the cause, and no list. The last test ties the key table to
 * the escape names, which overlap only in part.
 */
#include "ZephCore/Keys/KeysParser.h"

#include "ZephCore/Keys/KeyTables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ZephCore;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// Joins several lambdas into one visitor, from which std::visit picks the call operator that fits
// the value held. A kind of action that no lambda accepts does not compile, so a new kind has to
// be added to describe.
template <typename... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Lets the handler types be deduced from the braces, since the type of a lambda cannot be written
// out.
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

// A compact spelling of actions: "key 4+shift", "pause 20", "insertBefore[a/]", "grab".
std::string describe(const std::vector<KeyAction>& actions)
{
    std::string text;
    for (const KeyAction& action : actions) {
        if (!text.empty())
            text += ", ";
        text += std::visit(
            Overloaded {
                [](const KeyAction::TypeKey& key) {
                    std::string spelled = "key " + std::to_string(key.keyCode);
                    // Modifiers are spelled in the fixed order cmd, ctrl, alt, shift, whatever
                    // their order in the key string, and expected texts must follow it.
                    if (key.flags & KeyFlags::command)
                        spelled += "+cmd";
                    if (key.flags & KeyFlags::control)
                        spelled += "+ctrl";
                    if (key.flags & KeyFlags::alternate)
                        spelled += "+alt";
                    if (key.flags & KeyFlags::shift)
                        spelled += "+shift";
                    return spelled;
                },
                [](const KeyAction::Pause& pause) { return "pause " + std::to_string(pause.milliseconds); },
                [](const KeyAction::InsertBefore& insert) { return "insertBefore[" + insert.text + "]"; },
                [](const KeyAction::InsertAfter& insert) { return "insertAfter[" + insert.text + "]"; },
                [](const KeyAction::TrimBefore& trim) { return "trimBefore[" + trim.text + "]"; },
                [](const KeyAction::TrimAfter& trim) { return "trimAfter[" + trim.text + "]"; },
                [](const KeyAction::TransformBuffer& transform) {
                    return "transform " + transform.transformId + "[" + transform.displayToken + "]";
                },
                [](const KeyAction::GrabClipboard&) { return std::string("grab"); },
                [](const KeyAction::PutToClipboard&) { return std::string("put"); },
                [](const KeyAction::PasteBuffer&) { return std::string("paste"); },
            },
            action.value);
    }
    return text;
}

} // namespace

TEST(KeysParser, ParsesTextCommandsAndKeys)
{
    struct Case {
        std::string keys;
        std::string actions;
    };
    // The numbers are key codes: 0 is a, 11 is b and 8 is c. A bare capital adds Shift, but names
    // in braces ignore case, so "{A}" is plain key 0. A closing brace with no opening one is typed
    // as a character. Repeated plus signs are passed over, and of two keys in one pair of braces
    // the last counts, so "{cmd+c+v}" presses v (9). Braces nest within a command's text, which is
    // how "{insert after {foo}}" keeps "{foo}".
    const Case cases[] = {
        { "", "" },
        { "Hi", "key 4+shift, key 34" },
        { "a b", "key 0, key 49, key 11" },
        { "!", "key 18+shift" },
        { "}", "key 30+shift" },
        { "abc}", "key 0, key 11, key 8, key 30+shift" },
        // Plain punctuation goes through the key of its name.
        { "cd ../x-y", "key 8, key 2, key 49, key 47, key 47, key 44, key 7, key 27, key 16" },
        // No key types these: a tab, a line feed, an accented letter, an emoji.
        { "a\t\n\xC3\xA9\xF0\x9F\x98\x80"
          "b",
            "key 0, key 11" },
        { "{enter}{ENTER}{return}{keypadenter}", "key 36, key 36, key 36, key 76" },
        { "{A}{shift+a}", "key 0, key 0+shift" },
        { "{cmd+shift+z}", "key 6+cmd+shift" },
        { "{cmd++c}{cmd+c+v}", "key 8+cmd, key 9+cmd" },
        { "{ctrl+alt+delete}{option+f20}", "key 51+ctrl+alt, key 90+alt" },
        { "{leftbrace}{rightbrace}{doublequote}", "key 33+shift, key 30+shift, key 39+shift" },
        { "{pause 500}{pause  +20 }{pause -5}{pause 0}{pause \t7\t}",
            "pause 500, pause 20, pause -5, pause 0, pause 7" },
        { "{pause 4294967}", "pause 4294967" },
        { "{grab}{PUT}{Paste}", "grab, put, paste" },
        { "{insert before a{slash}{slash}b}", "insertBefore[a//b]" },
        { "{insert after {foo}}", "insertAfter[{foo}]" },
        { "{trim after ?}{trim before }", "trimAfter[?], trimBefore[]" },
        // The command word is matched in any case; the text keeps the case the user wrote.
        { "{Insert Before Hello}{TRIM AFTER Foo{DOT}}", "insertBefore[Hello], trimAfter[Foo.]" },
        { "{JSON Beautify}{trim}{trim after x}",
            "transform json.beautify[json beautify], transform text.trim[trim], trimAfter[x]" },
        { "{cmd+c}{grab}{trim after ?}{insert before a{slash}}{paste}",
            "key 8+cmd, grab, trimAfter[?], insertBefore[a/], paste" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(describe(parseKeysString(c.keys)), c.actions);
    }
}

TEST(KeysParser, ErrorsNameTheirCauseAndStopTheWholeString)
{
    struct Case {
        std::string keys;
        std::string printed;
    };
    // The message shows the name in lower case with quotes and backslashes escaped. Spaces count
    // in a key name, so " enter " is unknown, and "{pause}" without a value is read as a key name.
    // The largest pause, 4294967 ms, is 4294967000 microseconds and fits below 2^32 = 4294967296;
    // one more millisecond gives 4294968000 and does not. In "{insert after a{b}" the single
    // closing brace ends the inner pair, which leaves the outer one open.
    const Case cases[] = {
        { "{cmd}", "unknownKeyName(\"cmd\")" },
        { "{}", "unknownKeyName(\"\")" },
        { "{cmd+}", "unknownKeyName(\"cmd+\")" },
        { "{dash}", "unknownKeyName(\"dash\")" },
        { "{pause}", "unknownKeyName(\"pause\")" },
        { "{ enter }", "unknownKeyName(\" enter \")" },
        { "{{enter}}", "unknownKeyName(\"{enter}\")" },
        { "x{Bogus\"\\}y", "unknownKeyName(\"bogus\\\"\\\\\")" },
        { "{pause X}", "invalidPauseValue(\"x\")" },
        { "{pause }", "invalidPauseValue(\"\")" },
        { "{pause 1.5}", "invalidPauseValue(\"1.5\")" },
        { "{pause 99999999999999999999}", "invalidPauseValue(\"99999999999999999999\")" },
        // Beyond what the wait can hold.
        { "{pause 4294968}", "invalidPauseValue(\"4294968\")" },
        { "{abc", "unclosedBrace" },
        { "ok{insert after a{b}", "unclosedBrace" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The call is wrapped in a lambda so that the matcher makes it and catches what it throws.
        EXPECT_THAT([&] { parseKeysString(c.keys); }, ThrowsMessage<KeysParseError>(StrEq(c.printed)));
    }
}

TEST(KeysParser, EscapeSequencesExpandOneLevel)
{
    struct Case {
        std::string text;
        std::string expanded;
    };
    // Unlike the parser, expansion has no errors: an unknown name stays as written, case included,
    // and so does a brace that is never closed. "equals" is an escape name and "equal" is not.
    const Case cases[] = {
        { "", "" },
        { "http:{slash}{SLASH}host{dot}example{slash}", "http://host.example/" },
        { "{leftbrace}x{closebrace}{doublequote}{space}{bang}", "{x}\" !" },
        { "{Unknown}", "{Unknown}" },
        { "a{b", "a{b" },
        { "{equal}{equals}", "{equal}=" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(expandEscapeSequences(c.text), c.expanded);
    }
}

TEST(KeyTables, HoldEveryNameOfTheLanguage)
{
    // Exact sizes, so adding or removing a name in either table means changing the number here.
    EXPECT_EQ(keyMap().size(), 110u);
    EXPECT_EQ(modifierMap().size(), 7u);
    // These names stand for a character only within the text of a command. They are not in the key
    // table, which is why "{dash}" as a key is an unknown name.
    for (const char* name : { "dash", "openbracket", "colon", "openbrace", "bang" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(keyMap().count(name), 0u);
        EXPECT_TRUE(escapeCharacter(name));
    }
}
