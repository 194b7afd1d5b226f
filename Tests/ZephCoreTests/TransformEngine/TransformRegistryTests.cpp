/*
 * Exercises registration, lookup, ranking and command words of the transform registry. Most tests
 * fill a local registry with stubs whose verdict is fixed, so the order that comes out depends on
 * the registry's scoring and not on real text analysis. The last two tests use the class-wide
 * alias table and the shared instance instead.
 */
#include "TransformCases.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ZephCore;
using ZephCore::TransformCases::names;

namespace {

// Gives the same verdict for any text and returns its input unchanged, which leaves id, name,
// kinds and verdict as the inputs to a ranking.
class StubTransform final : public BuiltinTransform {
public:
    StubTransform(std::string id, std::string name, TextKindSet kinds, TransformApplicability verdict)
        : BuiltinTransform(std::move(id), std::move(name), std::move(kinds), TextKind::plain)
        , verdict_(std::move(verdict))
    {
    }

    TransformApplicability canApply(std::string_view) const override { return verdict_; }
    std::string transform(std::string_view text, const TransformOptions&) const override
    {
        return std::string(text);
    }

private:
    TransformApplicability verdict_;
};

TransformPointer stub(std::string id, std::string name, TextKindSet kinds,
    TransformApplicability verdict = TransformApplicability::possible())
{
    return std::make_shared<StubTransform>(
        std::move(id), std::move(name), std::move(kinds), std::move(verdict));
}

// A stub with this set supports whatever mode a test asks for, so the mode cannot filter it out.
const TextKindSet everyKind(allTextKinds.begin(), allTextKinds.end());

} // namespace

TEST(TransformRegistry, FirstRegistrationOfAnIdWins)
{
    TransformRegistry registry;
    registry.registerTransform(stub("json.beautify", "JSON Beautify", everyKind));
    // The repeated id is ignored without an error: two entries remain of three calls, and the
    // first name survives.
    registry.registerTransform(stub("json.beautify", "Impostor", everyKind));
    registry.registerTransform(stub("rot13", "ROT-13", everyKind));
    ASSERT_EQ(registry.all().size(), 2u);
    EXPECT_EQ(registry.all()[0]->displayName(), "JSON Beautify");
}

TEST(TransformRegistry, ByIdIsExactAndCaseSensitive)
{
    TransformRegistry registry;
    registry.registerTransform(stub("lines.sortUnique", "Sort Unique Lines", everyKind));
    EXPECT_EQ(registry.byId("lines.sortUnique")->displayName(), "Sort Unique Lines");
    EXPECT_EQ(registry.byId("LINES.SORTUNIQUE"), nullptr);
    EXPECT_EQ(registry.byId("lines.sortunique"), nullptr);
}

TEST(TransformRegistry, RankingScoresModeBonusAndTieBreaks)
{
    TransformRegistry registry;
    // Has the highest verdict and supports each kind, yet must be missing from the lists below.
    registry.registerTransform(stub("auto", "Auto", everyKind, TransformApplicability::primary()));
    registry.registerTransform(stub("rot13", "ROT-13", everyKind));
    registry.registerTransform(stub("url.removeQuery", "Remove Query", { TextKind::url, TextKind::plain }));
    registry.registerTransform(
        stub("url.encode", "URL Encode", { TextKind::plain, TextKind::url, TextKind::unknown }));
    // Its likely verdict (rank 3) beats the possible ones (rank 2), so it leads when no mode is
    // set even though the text is not JSON.
    registry.registerTransform(
        stub("json.only", "JSON Only", { TextKind::json }, TransformApplicability::likely()));
    // An unavailable verdict keeps a transform out of the list whatever kinds it supports.
    registry.registerTransform(stub("never", "Never", everyKind, TransformApplicability::unavailable("No.")));

    // Code-point order puts "ROT-13" before "Remove Query"; auto never ranks itself.
    EXPECT_EQ(names(registry.ranked("text")),
        (std::vector<std::string> { "JSON Only", "ROT-13", "Remove Query", "URL Encode" }));
    // Asking for unknown is the same as giving no mode.
    EXPECT_EQ(names(registry.ranked("text", TextKind::unknown)), names(registry.ranked("text")));
    // Mode json: rot13 gains 5, url.encode keeps its base score.
    EXPECT_EQ(names(registry.ranked("text", TextKind::json)),
        (std::vector<std::string> { "JSON Only", "ROT-13", "Remove Query", "URL Encode" }));
    // Mode url: the JSON-only transform is dropped; url transforms gain 5.
    EXPECT_EQ(names(registry.ranked("text", TextKind::url)),
        (std::vector<std::string> { "ROT-13", "Remove Query", "URL Encode" }));
    // Neither url transform lists markdown, but both list plain and stay. The JSON-only one lists
    // neither and is dropped.
    EXPECT_EQ(names(registry.ranked("text", TextKind::markdown)),
        (std::vector<std::string> { "ROT-13", "Remove Query", "URL Encode" }));
}

TEST(TransformRegistry, KeysCommandWordsAreTrimmedAndLowerCased)
{
    // The count is pinned, so adding or removing an alias means changing this number as well.
    EXPECT_EQ(TransformRegistry::keysCommandAliases().size(), 21u);
    const auto& aliases = TransformRegistry::keysCommandAliases();
    EXPECT_EQ(aliases.at("sort unique lines"), "lines.sortUnique");
    EXPECT_EQ(aliases.at("remove query"), "url.removeQuery");
    // Transform ids are not command words: the id "json.beautify" finds nothing here, just like an
    // unknown phrase.
    EXPECT_EQ(TransformRegistry::transformForKeysCommand("json.beautify"), nullptr);
    EXPECT_EQ(TransformRegistry::transformForKeysCommand("no such thing"), nullptr);
}

TEST(TransformRegistry, SharedIsCreatedOnceUnderConcurrentFirstUse)
{
    // Sized before the threads start, so each one writes its own slot without a lock and the
    // vector never reallocates under them. The joins come before the slots are read.
    std::vector<TransformRegistry*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &TransformRegistry::shared(); });
    for (std::thread& thread : threads)
        thread.join();
    for (TransformRegistry* registry : seen)
        EXPECT_EQ(registry, seen.front());
}
