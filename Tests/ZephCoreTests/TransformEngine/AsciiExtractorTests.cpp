/*
 * Checks how AsciiExtractor finds readable strings in raw bytes, and the suppression patterns,
 * formatting and built-in "ascii" transform that build on it. Inputs are std::string literals with
 * the s suffix, which keeps embedded NULs, and extracted passes them on by size. Expected results
 * pair a byte offset with the text and a UTF-16 flag. The last test needs no table: it compares
 * the extractor with itself at a minimum length of 1, filtered by hand.
 */
#include "ZephCore/TransformEngine/AsciiExtractor.h"

#include "Platform/Unicode.h"
#include "TransformCases.h"

using namespace ZephCore;
using namespace std::string_literals;

namespace {

std::vector<AsciiExtractResult> extracted(const std::string& bytes, const AsciiExtractOptions& options = {})
{
    // Passes the size explicitly, so a NUL inside the input does not end it.
    return AsciiExtractor::extract(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), options);
}

AsciiExtractOptions withAlphaRatio(std::int64_t ratio)
{
    AsciiExtractOptions options;
    options.alphaRatio = ratio;
    return options;
}

// Sets both switches, since the defaults differ: the table shows UTF-8 on and UTF-16 off when
// nothing is set.
AsciiExtractOptions withUtf(bool utf8, bool utf16)
{
    AsciiExtractOptions options;
    options.utf8 = utf8;
    options.utf16 = utf16;
    return options;
}

} // namespace

TEST(AsciiExtractor, ScanTable)
{
    using Results = std::vector<AsciiExtractResult>;
    AsciiExtractOptions ignoringEquals;
    ignoringEquals.ignoreChars = "=";
    // The odd case is on purpose: the term must still find "beta string".
    AsciiExtractOptions searchingBeta;
    searchingBeta.search = { "BeTa" };
    const std::string settings16 = "S\0e\0t\0t\0i\0n\0g\0s\0"s;
    struct Case {
        std::string name;
        std::string bytes;
        AsciiExtractOptions options;
        Results expected;
    };
    // Offsets are byte positions, while the minimum length counts characters: five é take 10 bytes
    // and are still too short, and the six after the NUL are found at 11. Broken sequences end a
    // string and are stepped over whole, so "ghijkl" starts at 6 + 2 = 8 and "mnopqr" at 14 + 3 =
    // 17. A UTF-16 string counts when a zero unit closes it. Its blanks are trimmed but its offset
    // stays at the run's start, whereas " au lait" keeps its leading blank.
    const Case cases[] = {
        { "a plain string", "hello, world\0"s, {}, { { 0, "hello, world", false } } },
        { "too short", "abcde\0"s, {}, {} },
        { "too few alpha bytes", "a;b;c;d;e", {}, {} },
        { "alpha test off", "a;b;c;d;e", withAlphaRatio(0), { { 0, "a;b;c;d;e", false } } },
        { "tab joins, CR ends, LF joins", "col1\tcol2\rline one\nline two\x01", {},
            { { 0, "col1\tcol2", false }, { 10, "line one\nline two", false } } },
        { "UTF-8 off splits a word", "caf\xC3\xA9 au lait", withUtf(false, false),
            { { 5, " au lait", false } } },
        { "UTF-8 on keeps it", "caf\xC3\xA9 au lait", {}, { { 0, "caf\xC3\xA9 au lait", false } } },
        { "minLen counts characters",
            "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\0\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"s,
            withAlphaRatio(0), { { 11, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", false } } },
        { "overlong, surrogate and private-use forms are not printable",
            "abcdef\xC0\xAF"
            "ghijkl\xED\xA0\x80"
            "mnopqr\xEE\x80\x80"
            "stuvwx",
            {},
            { { 0, "abcdef", false }, { 8, "ghijkl", false }, { 17, "mnopqr", false },
                { 26, "stuvwx", false } } },
        { "a truncated sequence ends the string", "complete\xE2\x82", {}, { { 0, "complete", false } } },
        { "UTF-16LE with its NUL", "\x01\x02"s + settings16 + "\0\0"s, withUtf(true, true),
            { { 2, "Settings", true } } },
        { "UTF-16LE ASCII text joins", "Name: "s + settings16 + "\0\0"s, withUtf(true, true),
            { { 0, "Name: Settings", true } } },
        { "UTF-16LE spaces trimmed", " \0 \0"s + settings16 + " \0\0\0"s, withUtf(true, true),
            { { 0, "Settings", true } } },
        { "UTF-16LE without its NUL", "\x01\x02"s + settings16, withUtf(true, true), {} },
        { "UTF-16LE not looked for", "\x01\x02"s + settings16 + "\0\0"s, {}, {} },
        { "ignored characters", "key=value pairs\0"s, ignoringEquals, { { 4, "value pairs", false } } },
        { "search terms", "alpha string\0beta string\0"s, searchingBeta, { { 13, "beta string", false } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extracted(c.bytes, c.options), c.expected);
    }
}

TEST(AsciiExtractor, SuppressionDropsMatchingWords)
{
    AsciiExtractOptions options;
    // The trailing comma adds no pattern, which matters because a pattern with empty text, like
    // the one "*" gives, would match every word.
    options.suppress = AsciiExtractOptions::parseSuppressList("*tmp*, lib*, *.dll, Test,");
    const std::string first = "Load libfoo.dll from /var/MyTmpDir for TEST testing";
    const std::string bytes = first + "\0"s + "tmpfile  name here\0"s;
    // "TEST" goes because it matches exactly, whatever its case, while "testing" stays. A dropped
    // word takes one blank with it, so "tmpfile  name here" keeps the other. The offset still
    // points at the start of the original string: 51 + 1 = 52.
    EXPECT_EQ(extracted(bytes, options),
        (std::vector<AsciiExtractResult> { { 0, "Load from for testing", false },
            { static_cast<std::int64_t>(first.size() + 1), " name here", false } }));
}

TEST(AsciiExtractor, SuppressionPatterns)
{
    using enum AsciiSuppressionMode;
    struct Case {
        std::string pattern;
        std::optional<AsciiSuppression> expected;
    };
    // A star counts at either end of the pattern; inside, as in "a*b", it is an ordinary
    // character. Upper-casing may lengthen the text, as "straße" becomes "STRASSE".
    const Case cases[] = {
        { "*tmp*", AsciiSuppression { contains, "TMP" } },
        { "lib*", AsciiSuppression { prefix, "LIB" } },
        { "*.dll", AsciiSuppression { suffix, ".DLL" } },
        { "Test", AsciiSuppression { exact, "TEST" } },
        { "a*b", AsciiSuppression { exact, "A*B" } },
        { "*", AsciiSuppression { suffix, "" } },
        { "**", AsciiSuppression { contains, "" } },
        { "straße*", AsciiSuppression { prefix, "STRASSE" } },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(AsciiSuppression::parse(c.pattern), c.expected);
    }
    // The words are given in upper case, the form in which a pattern keeps its text.
    EXPECT_TRUE(AsciiSuppression::parse("*")->matches("ANYTHING"));
    EXPECT_FALSE(AsciiSuppression::parse("Test")->matches("TESTING"));
    EXPECT_EQ(AsciiExtractOptions::parseList(" a, ,b ,"), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(AsciiExtractOptions::parseList(""), std::vector<std::string> {});
}

TEST(AsciiExtractor, FormatResults)
{
    const std::vector<AsciiExtractResult> results { { 255, "first", false }, { 4096, "two\nlines", true } };
    // Offsets are padded to eight hexadecimal digits, 255 giving 000000FF. A line break inside a
    // string is kept, so its second line has no offset.
    EXPECT_EQ(AsciiExtractor::formatResults(results, true), "000000FF: first\n00001000: two\nlines\n");
    EXPECT_EQ(AsciiExtractor::formatResults(results, false), "first\ntwo\nlines\n");
    EXPECT_EQ(AsciiExtractor::formatResults({}, true), "");
}

TEST(AsciiExtractor, LongUtf16LookingRunsScanInLinearTime)
{
    std::string bytes;
    // Every "A" looks like the start of a UTF-16 string. Reading to the end again from each of
    // them would take about 200,000 * 200,000 / 2 = 20 billion steps.
    for (int i = 0; i < 200000; ++i)
        bytes += "A\0"s;
    // No zero unit ends the run, so it is not a string, and each "A" alone is too short to count
    // as plain text.
    EXPECT_TRUE(extracted(bytes, withUtf(true, true)).empty());
    EXPECT_EQ(extracted(bytes + "\0\0"s, withUtf(true, true)).size(), 1u);
}

TEST(AsciiExtractor, AsciiTransform)
{
    const TextTransform& ascii = TransformCases::builtin("ascii");
    EXPECT_EQ(TransformCases::describe(ascii.canApply("")), "Empty input.");
    EXPECT_EQ(TransformCases::describe(ascii.canApply("x")), "possible");
    // The transform writes one string per line without offsets and uses the default options, so
    // the UTF-16 input below gives nothing.
    EXPECT_EQ(ascii.transform("first line\rsecond line"), "first line\nsecond line\n");
    EXPECT_EQ(ascii.transform("a;b;c"), "");
    EXPECT_EQ(ascii.transform("\x01\x02"s + "S\0e\0t\0t\0i\0n\0g\0s\0\0\0"s), "");
}

// Stretches too short for a string are passed over before close reading; what is found must be
// exactly what reading every byte finds, on noise full of broken and whole UTF-8 sequences.
TEST(AsciiExtractor, QuickPassFindsWhatCloseReadingFinds)
{
    // A fixed seed repeats the same noise in each run, so a failure can be reproduced. The shift
    // drops the low bits, which repeat after short cycles in this kind of generator.
    std::uint32_t state = 12345;
    const auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    // Whole sequences of two, three and four bytes, a combining mark, a lone lead byte, stray
    // continuation bytes, a cut, an overlong and an out-of-range form: the places where a quick
    // pass could misjudge a boundary.
    const std::string pieces[] = { "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xCC\x81", "\xC3",
        "\x80\x80", "\xE2\x82", "\xC0\xAF", "\xF5\x80\x80\x80", "word", " ", "\t", "\n", "\x7F" };
    std::string noise;
    while (noise.size() < 200000)
        noise += next() % 3 == 0 ? pieces[next() % std::size(pieces)]
                                 : std::string(1, static_cast<char>(next() & 0xFF));
    for (const std::int64_t minLen : { 2, 4, 6, 9 }) {
        for (const bool utf8 : { true, false }) {
            SCOPED_TRACE(testing::Message() << minLen << ' ' << utf8);
            AsciiExtractOptions options = withUtf(utf8, false);
            // Turns off the letter test, which would otherwise hide strings the two readings
            // disagree on.
            options.alphaRatio = 0;
            // At a minimum of 1 no stretch is too short, so nothing is passed over and this run
            // serves as the reference.
            options.minLen = 1;
            std::vector<AsciiExtractResult> expected;
            for (AsciiExtractResult& result : extracted(noise, options)) {
                std::int64_t scalars = 0;
                // Counts the bytes that are not of the form 10xxxxxx, which is one per code point.
                for (const char c : result.text)
                    scalars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
                // A letter with a combining mark is two code points but one character, so the
                // second count decides. It can never exceed the first, which merely spares the
                // costlier count.
                if (scalars >= minLen && Platform::graphemeCount(result.text) >= minLen)
                    expected.push_back(std::move(result));
            }
            options.minLen = minLen;
            const std::vector<AsciiExtractResult> found = extracted(noise, options);
            // Makes sure the comparison below is not between two empty lists.
            EXPECT_GT(found.size(), 10u);
            EXPECT_EQ(found, expected);
        }
    }
}
