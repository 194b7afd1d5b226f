/*
 * Pins down a small expression language over named fields. A text is either evaluated directly or
 * read once into a Program, which can be evaluated in several ways that must agree. Names are
 * looked up through a resolver, mostly the shared table below. Two outcomes must be kept apart: an
 * expression with no value at all, and a value that is Missing. The first table states results by
 * hand, and the later comparisons use the evaluator as their reference.
 */
#include "KorvidKit/Expression.h"

#include <gtest/gtest.h>

#include <map>

using namespace KorvidKit;
using Expression::Missing;
using Expression::Val;

namespace {

Val I(std::int64_t n)
{
    return Val { n };
}
Val S(std::string s)
{
    return Val { std::move(s) };
}
Val B(bool b)
{
    return Val { b };
}

// The transparent comparator lets find() take a string_view without building a string. "ten" is
// text that reads as a number, and "big" and "small" sit at the ends of the 64-bit range, so one
// more step overflows.
const std::map<std::string, ExprValue, std::less<>> fields {
    { "pid", std::int64_t { 256 } },
    { "pusi", std::int64_t { 1 } },
    { "stream_type", std::int64_t { 21 } },
    { "x", std::int64_t { 2 } },
    { "flags", std::int64_t { 6 } },
    { "name", std::string("moov") },
    { "ten", std::string("10") },
    { "big", std::int64_t { INT64_MAX } },
    { "small", std::int64_t { INT64_MIN } },
};

// No value means the name is unknown. The evaluator then takes a bare name as its own text, which
// is why name == moov holds, and a name with "$" as Missing.
std::optional<ExprValue> lookup(std::string_view name)
{
    const auto found = fields.find(name);
    if (found == fields.end())
        return std::nullopt;
    return found->second;
}

} // namespace

// Bit operators bind tighter than comparisons, unlike in C++: flags & 4 > 0 is (6 & 4) > 0, which
// is true, where C++ would work out 6 & 1 = 0. Division truncates towards zero, and overflow gives
// no value instead of wrapping. A negative shift amount reverses the direction, so 8 >> -1 is 16,
// and amounts of 64 or more leave 0, or -1 when a negative number is shifted right.
TEST(Expression, EvaluatesTheLanguage)
{
    struct Case {
        std::string text;
        std::optional<Val> expected;
    };
    // Differs from a Val holding Missing: "$unknown" alone has that value, while "$nope + 1" has
    // none.
    const std::optional<Val> none;
    // Equality compares text forms, and true has the form "1": it equals 1 but not 'true', and
    // '01' differs from 1. An ordering comparison with an unusable operand is false, so "5 <" has
    // a value and "5 == )" has not.
    const Case cases[] = {
        // Conditions of the kind specs carry; a missing $name equals nothing.
        { "pid == $pmt_pid && pusi == 1", B(false) },
        { "pid != $pmt_pid", B(true) },
        { "pid == $pid && pusi == 1", B(true) },
        { "stream_type == 0x15", B(true) },
        { "stream_type in [0x1B, 0x15]", B(true) },
        { "  when:size == 1", B(false) },
        { "when:expr: 3", I(3) },
        { "expr:when: 3", none },
        { "expr: (pid << 30) | (pusi << 15) | x", I((256LL << 30) | (1 << 15) | 2) },
        // Hexadecimal and decimal literals.
        { "0x", none },
        { "0xZ", none },
        { "0x8000000000000000", none },
        { "0x7FFFFFFFFFFFFFFF", I(INT64_MAX) },
        { "9223372036854775807", I(INT64_MAX) },
        { "9223372036854775808", none },
        { "12ab", none },
        { "\u0661", none },
        // Operators and literals.
        { "a = 1", none },
        { "'say \"hi\"' == \"say \\\"hi\\\"\"", none },
        { "'say \"hi\"'", S("say \"hi\"") },
        { "\"it's\"", S("it's") },
        { "'a\\b'", S("a\\b") },
        { "'open", none },
        { "a.b", none },
        { "a:b", none },
        // Membership.
        { "x in [1, 2, 3,]", B(true) },
        { "x in [1 2 3]", B(true) },
        { "x in []", B(false) },
        { "x in [1, 2", none },
        { "x in 1", none },
        { "x in [1, 'q' + 1]", none },
        { "$nope in [1]", B(false) },
        // Comparisons turn non-numbers into false, not into no value.
        { "5 < )", B(false) },
        { "5 <", B(false) },
        { "5 == )", none },
        { "5 <= 5", B(true) },
        { "'abc' > 1", B(false) },
        { "ten >= 10", B(true) },
        { "flags & 4 > 0", B(true) },
        { "x == 3 & 2", B(true) },
        // Equality by text form.
        { "1 == '1'", B(true) },
        { "(1 == 1) == 1", B(true) },
        { "(1 == 1) == 'true'", B(false) },
        { "'01' == 1", B(false) },
        { "'abc' == abc", B(true) },
        { "name == moov", B(true) },
        { "'\u00e9' == 'e\u0301'", B(true) },
        // Checked 64-bit arithmetic.
        { "-7 / 2", I(-3) },
        { "-7 % 2", I(-1) },
        { "7 / 0", none },
        { "7 % 0", none },
        { "9223372036854775807 + 1", none },
        { "big * 2", none },
        { "small - 1", none },
        { "small / -1", none },
        { "small % -1", none },
        { "-small", none },
        { "--5", I(5) },
        { "- - -5", I(-5) },
        { "1 - 2 - 3", I(-4) },
        { "2 + 3 * 4", I(14) },
        { "'10' + 5", I(15) },
        { "'+10' + 5", I(15) },
        { "'ten' + 5", none },
        { "$nope + 1", none },
        // Shifts take signed amounts.
        { "1 << 64", I(0) },
        { "1 << 63", I(INT64_MIN) },
        { "-8 >> 70", I(-1) },
        { "8 >> 70", I(0) },
        { "8 >> -1", I(16) },
        { "8 << -2", I(2) },
        { "-8 >> 1", I(-4) },
        { "1 << small", I(0) },
        // Negation and truthiness.
        { "!''", B(true) },
        { "!0", B(true) },
        { "!$unknown", B(true) },
        { "!!'x'", B(true) },
        { "$unknown", Val { Missing {} } },
        { "$unknown || 1", B(true) },
        { "0 || (1", none },
        // Structure.
        { "(1 + 2", none },
        { "1 2", none },
        { "", none },
        { "when:", none },
        { "   ", none },
        { "in", none },
        { "a<<b", none },
        { "1< <2", none },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Expression::value(c.text, lookup), c.expected);
    }
}

TEST(Expression, ConversionsAndReadings)
{
    // The lowest integer must be read together with its sign, since its positive counterpart does
    // not fit in 64 bits.
    EXPECT_EQ(S("-9223372036854775808").asInt(), INT64_MIN);
    EXPECT_EQ(S("-9223372036854775809").asInt(), std::nullopt);
    // Only one optional sign followed by digits counts as an integer; spaces, points and exponents
    // are refused.
    for (const char* text : { "", "+", "1.0", " 1", "+-1", "1e3" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(S(text).asInt(), std::nullopt);
    }
    EXPECT_EQ(B(true).asInt(), 1);
    // Missing is neither true nor false here, although "!$unknown" evaluates to true.
    EXPECT_EQ(Val { Missing {} }.asBool(), std::nullopt);

    EXPECT_TRUE(Expression::boolean("pusi", lookup));
    // An expression with no value reads as false, so callers of boolean() cannot tell a broken
    // text from a failed condition.
    EXPECT_FALSE(Expression::boolean("pid ==", lookup));
    EXPECT_EQ(Expression::integer("ten", lookup), 10);
    EXPECT_EQ(Expression::integer("name", lookup), std::nullopt);
    // An empty resolver will do because the text has no names; the true result reads as 1.
    EXPECT_EQ(Expression::integer("1 == 1", {}), 1);
}

TEST(Expression, ResolvesEveryIdentifierLeftToRightWithoutShortCircuit)
{
    std::vector<std::string> asked;
    // Answering 0 for each name settles "a && $b" at its first operand, so the presence of "b" in
    // the list proves that the second is still looked up. Names arrive without their "$".
    const Expression::Resolver resolve = [&](std::string_view name) -> std::optional<ExprValue> {
        asked.emplace_back(name);
        return std::int64_t { 0 };
    };
    EXPECT_EQ(Expression::value("a && $b || c == d in [e, f]", resolve), B(false));
    EXPECT_EQ(asked, (std::vector<std::string> { "a", "b", "c", "d", "e", "f" }));
}

TEST(Expression, DeepNestingHasNoValueInsteadOfExhaustingTheStack)
{
    const auto nested
        = [](std::size_t depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
    EXPECT_EQ(Expression::value(nested(100), {}), I(1));
    EXPECT_EQ(Expression::value(nested(20000), {}), std::nullopt);
    // An ordering comparison normally turns an operand without a value into false, but nesting
    // that is too deep takes the value from the whole expression.
    EXPECT_EQ(Expression::value("0 < " + nested(20000), {}), std::nullopt);
    // Runs of prefix operators are not held to the nesting limit. An odd number of "!" turns 1
    // into false; the even number of "-" below gives 1 back.
    EXPECT_EQ(Expression::value(std::string(20001, '!') + "1", {}), B(false));
    EXPECT_EQ(Expression::value(std::string(20000, '-') + "1", {}), I(1));
}

// A text read once into a tree gives what the token-by-token evaluator gives: the language's
// cases, texts whose operands have no value part-way, and chains too long for the tree.
TEST(Expression, ProgramsAgreeWithTheEvaluator)
{
    // Adds 1 five thousand times, giving a flat text of 20001 characters with no parentheses.
    const std::string chain = [] {
        std::string text = "1";
        for (int i = 0; i < 5000; ++i)
            text += " + 1";
        return text;
    }();
    // big + 1 overflows and so has no value; it appears on each side of an ordering comparison and
    // under equality, which treat such operands differently.
    const std::string texts[] = {
        "pid == $pmt_pid && pusi == 1",
        "afc == 2 || afc == 3",
        "stream_type in [0x1B, 0x15]",
        "x in [1, name, 2",
        "expr: (pid << 30) | (pusi << 15) | x",
        "big + 1 < 3",
        "3 < big + 1",
        "(big + 1) == 0",
        "name < 3 == 0",
        "ten * 2 >= 20",
        "-small",
        "!!name && -x < 0",
        "1 / 0 || 1",
        "x % 0",
        "name - 1",
        "$missing == $missing",
        "'a' == \"a\"",
        "pid <",
        "(1 + 2",
        "1 2",
        "",
        "  when:expr: pusi",
        chain,
        std::string(300, '-') + "x",
    };
    for (const std::string& text : texts) {
        // Shortened because the chain would flood a failure report.
        SCOPED_TRACE(text.substr(0, 60));
        const Expression::Program program(text);
        // Evaluates the same Program more than once, so evaluation must leave nothing behind that
        // changes a later result.
        EXPECT_EQ(program.evaluate(lookup), program.evaluateStepwise(lookup));
        EXPECT_EQ(program.evaluate(lookup), Expression::value(text, lookup));
    }
}

// Conditions and integers worked out on integers alone, asking for names by their place in
// names(), read as the evaluator reads them; a condition may stop at an "&&" whose first operand
// fails, whatever the rest would give.
TEST(Expression, IntegerReadingsByNameIndexAgreeWithTheEvaluator)
{
    // Stopping early is only sound where the failed "&&" settles the whole condition. In "!(0 && 1
    // / 0)" an inner false would be turned into true by the negation, and the answer must still
    // match the evaluator, which works out 1 / 0 as well.
    const std::string texts[] = {
        "pid == $pmt_pid && pusi == 1",
        "pid == 256 && $pmt_pid",
        "$missing && 1 / 0",
        "0 && name",
        "pusi && x && flags == 6",
        "pusi && (x && 1 / 0)",
        "!(0 && 1 / 0)",
        "0 || 1 / 0",
        "1 && name",
        "afc == 2 || afc == 3",
        "stream_type in [0x1B, 0x15]",
        "(pid << 30) | (pusi << 15) | x",
        "big + 1 < 3",
        "-small",
        "x % 0",
        "$missing == $missing",
        "ten * 2 >= 20",
        "pid <",
        "",
    };
    using Found = Expression::IntegerLookup::Found;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Expression::Program program(text);
        const std::span<const std::string_view> names = program.names();
        // The index is a place in names(), whose entries have no "$", so they can go straight to
        // lookup. The answer has three forms: nothing for an unknown name, integer with its
        // number, and other for a value that exists but is not an integer, such as the text in
        // "ten".
        const auto byIndex = [&](std::size_t index) -> Expression::IntegerLookup {
            const std::optional<ExprValue> value = lookup(names[index]);
            if (!value)
                return { Found::nothing };
            const auto* number = std::get_if<std::int64_t>(&*value);
            return number ? Expression::IntegerLookup { Found::integer, *number }
                          : Expression::IntegerLookup { Found::other };
        };
        const std::optional<Val> general = program.evaluate(lookup);
        // No value and a value that is neither true nor false, such as Missing, both count as a
        // failed condition.
        EXPECT_EQ(program.conditionByIndex(byIndex, lookup), general && general->asBool().value_or(false));
        // Here the same two situations stay without a value instead of becoming 0.
        EXPECT_EQ(program.integerByIndex(byIndex, lookup), general ? general->asInt() : std::nullopt);
    }
    // Each name once, without its "$", in the order first written.
    const Expression::Program program("pid == $pmt_pid && pusi == 1 || $pid == pmt_pid");
    // Five uses make three entries, because a name with and without "$" shares one place. The span
    // is copied into a vector so that the two lists can be compared.
    EXPECT_EQ(std::vector<std::string_view>(program.names().begin(), program.names().end()),
        (std::vector<std::string_view> { "pid", "pmt_pid", "pusi" }));
}
