/*
 * Checks the built-in transforms through the shared registry, from the registration table to
 * ranking, lookup and default options. Each test takes its transforms from
 * TransformRegistry::shared(), so none may leave a new entry behind: the exact table and the count
 * in the lookup test would no longer hold. Expected rankings are compared by display name, while
 * the table and the lookups also pin ids.
 */
#include "TransformCases.h"

using namespace ZephCore;
using namespace ZephCore::TransformCases;

TEST(BuiltinTransforms, AllTwentyOneAreRegisteredInOrder)
{
    using enum TextKind;
    // Built from allTextKinds, so a kind added there also becomes expected of the transforms that
    // take all kinds.
    const TextKindSet all(allTextKinds.begin(), allTextKinds.end());
    TextKindSet allButBase64 = all;
    allButBase64.erase(base64);
    struct Row {
        std::string id;
        std::string name;
        TextKindSet kinds;
        TextKind output;
    };
    const Row table[] = {
        { "auto", "Auto", all, unknown },
        { "rot13", "ROT-13", all, plain },
        { "rot18", "ROT-18", all, plain },
        { "json.beautify", "JSON Beautify", { json, plain, unknown }, json },
        { "json.minify", "JSON Minify", { json, plain, unknown }, json },
        { "xml.beautify", "XML Beautify", { xml, html, plain, unknown }, xml },
        { "html.escape", "HTML Escape", allButBase64, plain },
        { "html.unescape", "HTML Unescape", { html, xml, plain, unknown }, plain },
        { "url.encode", "URL Encode", { plain, url, unknown }, url },
        { "url.decode", "URL Decode", { url, plain, unknown }, plain },
        { "url.removeQuery", "Remove Query", { url, plain, unknown }, url },
        { "base64.encode", "Base64 Encode", allButBase64, base64 },
        { "base64.decode", "Base64 Decode", { base64, plain, unknown }, plain },
        { "text.uppercase", "Uppercase", { plain, markdown, url, unknown }, plain },
        { "text.lowercase", "Lowercase", { plain, markdown, url, unknown }, plain },
        { "text.trim", "Trim", { plain, markdown, url, unknown }, plain },
        { "lines.trim", "Trim Lines", { plain, markdown, unknown }, plain },
        { "lines.sort", "Sort Lines", { plain, markdown, unknown }, plain },
        { "lines.unique", "Unique Lines", { plain, markdown, unknown }, plain },
        { "lines.sortUnique", "Sort Unique Lines", { plain, markdown, unknown }, plain },
        { "ascii", "ASCII (extract strings)", all, plain },
    };
    const std::vector<TransformPointer> registered = TransformRegistry::shared().all();
    // This has to stop the test on a mismatch, because the loop below indexes the table by the
    // registry's size and would read past its end.
    ASSERT_EQ(registered.size(), std::size(table));
    for (std::size_t i = 0; i < registered.size(); ++i) {
        SCOPED_TRACE(table[i].id);
        EXPECT_EQ(registered[i]->id(), table[i].id);
        EXPECT_EQ(registered[i]->displayName(), table[i].name);
        EXPECT_EQ(registered[i]->inputKinds(), table[i].kinds);
        EXPECT_EQ(registered[i]->outputKind(), table[i].output);
    }
}

TEST(BuiltinTransforms, RankingOfHelloAndTheModeBonus)
{
    const TransformRegistry& registry = TransformRegistry::shared();
    // These names stand in byte order, upper case before lower: "ROT-18" precedes "Remove Query"
    // because "O" sorts before "e". Transforms that refuse the text are absent, such as Base64
    // Decode, since five characters are not whole groups of four. Auto is absent too, although it
    // accepts text that is not blank.
    const std::vector<std::string> hello { "ASCII (extract strings)", "Base64 Encode", "HTML Escape",
        "HTML Unescape", "Lowercase", "ROT-13", "ROT-18", "Remove Query", "Trim", "Trim Lines", "URL Decode",
        "URL Encode", "Uppercase" };
    EXPECT_EQ(names(registry.ranked("hello")), hello);
    // Each transform in this list takes the kind unknown, so a bonus for it would lift them all
    // alike and leave the order unchanged.
    EXPECT_EQ(names(registry.ranked("hello", TextKind::unknown)), hello);
    // Mode json: the transforms that list json gain 5 ("rot13" does, "url.encode" does not).
    EXPECT_EQ(names(registry.ranked("hello", TextKind::json)),
        (std::vector<std::string> { "ASCII (extract strings)", "Base64 Encode", "HTML Escape", "ROT-13",
            "ROT-18", "HTML Unescape", "Lowercase", "Remove Query", "Trim", "Trim Lines", "URL Decode",
            "URL Encode", "Uppercase" }));
}

TEST(BuiltinTransforms, EmptyTextRanksNothing)
{
    EXPECT_TRUE(TransformRegistry::shared().ranked("").empty());
    for (const TransformPointer& transform : TransformRegistry::shared().all()) {
        SCOPED_TRACE(transform->id());
        // These count lines before anything else, and an empty text has no second line, so their
        // reason differs from that of the other transforms.
        const bool lineSorting = transform->id() == "lines.sort" || transform->id() == "lines.unique"
            || transform->id() == "lines.sortUnique";
        EXPECT_EQ(describe(transform->canApply("")), lineSorting ? "Only one line." : "Empty input.");
    }
}

TEST(BuiltinTransforms, RegistryLookups)
{
    TransformRegistry& registry = TransformRegistry::shared();
    registry.registerTransform(nullptr);
    registry.registerTransform(registry.all().back()); // a repeated id is ignored
    EXPECT_EQ(registry.all().size(), 21u);
    // Ids match by exact case, unlike the command name below, which is found despite its capitals,
    // leading spaces and trailing tab.
    EXPECT_EQ(registry.byId("JSON.BEAUTIFY"), nullptr);
    EXPECT_EQ(registry.byId("lines.sortUnique")->displayName(), "Sort Unique Lines");
    EXPECT_EQ(TransformRegistry::transformForKeysCommand("  SORT UNIQUE LINES\t")->id(), "lines.sortUnique");
    for (const auto& [alias, id] : TransformRegistry::keysCommandAliases()) {
        SCOPED_TRACE(alias);
        // An alias pointing at an id that is not registered would give null here.
        EXPECT_NE(TransformRegistry::transformForKeysCommand(alias), nullptr);
    }
}

TEST(BuiltinTransforms, ConvenienceCallUsesDefaultOptions)
{
    // Turns a refusal into text, so a transform that throws is compared by its message instead of
    // ending the loop. Both returns must be std::string for the lambda's return type to be
    // deduced.
    const auto outcome = [](auto&& call) {
        try {
            return call();
        } catch (const TransformError& error) {
            return std::string("error: ") + error.what();
        }
    };
    // Unsorted keys give the JSON transforms something to change, while XML Beautify and Base64
    // Decode refuse this text and so take the error path.
    const std::string text = "{\"b\": [1, 2], \"a\": \"text with words\"}\n";
    for (const TransformPointer& transform : TransformRegistry::shared().all()) {
        SCOPED_TRACE(transform->id());
        EXPECT_EQ(outcome([&] { return transform->transform(text); }), outcome([&] {
            // The options are given by position, so reordering the fields of TransformOptions
            // would change what is compared.
            return transform->transform(text, { 2, 2, true });
        }));
    }
}
