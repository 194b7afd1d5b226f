#include "Platform/Regex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Platform::Regex;
using Platform::RegexError;

TEST(Regex, MatchesReportUtf16RangesAndGroups)
{
    const Regex regex(std::string_view("(\\w+)@(x)?"));
    const std::u16string text = u"😀 ab@ cd@x";
    const auto matches = regex.allMatches(text);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].range, (Regex::Range { 3, 3 }));
    EXPECT_EQ(matches[0].groups[0], (Regex::Range { 3, 2 }));
    EXPECT_EQ(matches[0].groups[1].location, -1);
    EXPECT_EQ(matches[1].groups[1], (Regex::Range { 10, 1 }));
}

TEST(Regex, LookbehindAndOptionsWork)
{
    EXPECT_TRUE(Regex(std::string_view("(?<=a)b")).containsMatch(u"ab"));
    EXPECT_FALSE(Regex(std::string_view("(?<=a)b")).containsMatch(u"cb"));
    EXPECT_TRUE(Regex(std::string_view("^B$"), Regex::caseInsensitive | Regex::anchorsMatchLines)
                    .containsMatch(u"a\nb\nc"));
}

TEST(Regex, TemplatesExpandGroupsAndEscapes)
{
    const Regex regex(std::string_view("(a)(b)"));
    EXPECT_EQ(regex.replacingMatches(u"xaby", u"[$2$1$0\\$1$3]"), u"x[baab$1]y");
    EXPECT_EQ(regex.replacingMatches(u"ab", u"$12"), u"a2");
}

TEST(Regex, EmptyMatchesAdvance)
{
    EXPECT_EQ(Regex(std::string_view("x*")).replacingMatches(u"abc", u"-"), u"-a-b-c-");
}

TEST(Regex, LongInputDoesNotExhaustTheStack)
{
    const std::u16string text(2'000'000, u'a');
    const auto match = Regex(std::string_view("(a|b)*c?")).firstMatch(text);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->range.length, 2'000'000);
}

TEST(Regex, InvalidPatternThrows)
{
    EXPECT_THROW(Regex(std::string_view("(")), RegexError);
}

TEST(Regex, VisitorSeesTheSameRangesAsAllMatches)
{
    const Regex regex(std::string_view("(?m)^a*$"));
    const std::u16string text = u"aa\r\n\r\n😀\u2028a";
    std::vector<Regex::Range> visited;
    regex.visitMatches(text, [&visited](const Regex::Range& range) { visited.push_back(range); });
    std::vector<Regex::Range> expected;
    for (const Regex::Match& match : regex.allMatches(text))
        expected.push_back(match.range);
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(visited.size(), 3u);
}

// A run with a work budget finds what an unbounded one finds, and one that would rescan the text
// from every start stops at the budget, keeping the matches found before it.
TEST(Regex, VisitWithinABudgetStopsARescanningPattern)
{
    const Platform::Regex link(std::u16string_view(u"\\[[^\\]\\n]+\\]\\([^)\\n]+\\)"));
    const std::u16string ordinary = u"[a](b) text [c](d)";
    std::vector<Platform::Regex::Range> unbounded;
    std::vector<Platform::Regex::Range> bounded;
    link.visitMatches(ordinary, [&](const Platform::Regex::Range& range) { unbounded.push_back(range); });
    const std::int64_t used = link.visitMatchesWithin(
        ordinary, 4, [&](const Platform::Regex::Range& range) { bounded.push_back(range); });
    EXPECT_LE(used, 4);
    EXPECT_EQ(bounded, unbounded);
    EXPECT_EQ(bounded.size(), 2u);

    // Tens of seconds of work unbounded.
    std::u16string hostile = u"[a](b) " + std::u16string(200000, u'[') + u"]x](y)";
    bounded.clear();
    EXPECT_GT(link.visitMatchesWithin(
                  hostile, 8, [&](const Platform::Regex::Range& range) { bounded.push_back(range); }),
        8);
    EXPECT_EQ(bounded, (std::vector<Platform::Regex::Range> { { 0, 6 } }));
}

// A run limit set on the pattern bounds every run over all its attempts and throws, where each
// attempt alone stays within the attempt's limit; a budget given to the run itself still answers
// with the units used instead.
TEST(Regex, RunLimitBoundsAllTheAttemptsOfARun)
{
    Platform::Regex lookAhead(std::u16string_view(u"a(?=a*b)"));
    lookAhead.setLimits(1000, 0, 8);
    EXPECT_EQ(lookAhead.allMatches(u"aab").size(), 2u);
    const std::u16string hostile = std::u16string(100000, u'a') + u"b";
    EXPECT_THROW(lookAhead.allMatches(hostile), Platform::RegexLimitError);
    EXPECT_THROW(
        lookAhead.visitMatches(hostile, [](const Platform::Regex::Range&) {}), Platform::RegexLimitError);
    EXPECT_THROW(lookAhead.replacingMatches(hostile, u"x"), Platform::RegexLimitError);
    EXPECT_GT(lookAhead.visitMatchesWithin(hostile, 4, [](const Platform::Regex::Range&) {}), 4);
}

// A walk gives up a start position past the attempt's limit and goes on to a later match, and
// paused, goes on from where it was.
TEST(Regex, WalkSkipsAPositionPastItsLimitAndGoesOnAfterAPause)
{
    using Step = Platform::Regex::Walk::Step;
    const Platform::Regex lookAhead(std::u16string_view(u"(?=(a|aa)*c)a|b"));
    const std::u16string text = std::u16string(40, u'a') + u"b";
    Platform::Regex::Walk walk(lookAhead, text, 1);
    std::vector<std::int64_t> gaveUp;
    std::vector<Platform::Regex::Range> found;
    for (Step step = walk.next([] { return false; }); step != Step::done;
         step = walk.next([] { return false; })) {
        if (step == Step::gaveUp)
            gaveUp.push_back(walk.gaveUpAt());
        else if (step == Step::match)
            found.push_back(walk.range());
    }
    ASSERT_FALSE(gaveUp.empty());
    EXPECT_EQ(gaveUp.front(), 0);
    EXPECT_EQ(found, (std::vector<Platform::Regex::Range> { { 40, 1 } }));

    const Platform::Regex digit(std::u16string_view(u"\\d"));
    const std::u16string far = std::u16string(10'000, u'x') + u"1";
    Platform::Regex::Walk paced(digit, far, 1);
    EXPECT_EQ(paced.next([] { return true; }), Step::paused);
    EXPECT_EQ(paced.next([] { return false; }), Step::match);
    EXPECT_EQ(paced.range(), (Platform::Regex::Range { 10'000, 1 }));
    EXPECT_EQ(paced.next([] { return false; }), Step::done);
}
