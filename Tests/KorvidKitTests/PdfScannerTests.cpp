/*
 * Feeds the same random bytes to the PDF scanners and to regular expressions, and requires equal
 * results down to offsets and captured text. The regex side works on a UTF-16 copy with one unit
 * per byte, so positions found there index the original text directly. Seeds are fixed and the
 * current text is attached to failures in escaped form, which makes a failing case easy to replay.
 * Captures are views into the round's text, which has to outlive them.
 */
#include "KorvidKit/detail/PdfScanners.h"

#include "Platform/Regex.h"

#include <gtest/gtest.h>

#include <random>

// Each hand-written scanner against the ICU pattern it stands for, on many random short texts over
// an alphabet of the characters and words the patterns care about.
using namespace KorvidKit;
using namespace KorvidKit::detail;

namespace {

// Fragments such as "ob" and "e" produce near misses, "12" gives longer digit runs, and bytes such
// as \x0B, \x1C, \x85 and \xA0 are ones on which definitions of whitespace differ.
const std::vector<std::string> alphabet = {
    "0",
    "1",
    "7",
    "12",
    " ",
    "\t",
    "\r",
    "\n",
    "\x0B",
    "\x0C",
    "\x85",
    "\xA0",
    "\x1C",
    "obj",
    "ob",
    "endobj",
    "e",
    "R",
    "/Info",
    "/Encrypt",
    "/Type",
    "/Metadata",
    "<<",
    ">>",
    "%PDF-",
    ".",
};

// maxTokens limits the pieces drawn, not the characters. Zero pieces is possible, so the empty
// text can come up too.
std::string randomText(std::mt19937& random, std::size_t maxTokens)
{
    std::uniform_int_distribution<std::size_t> count(0, maxTokens);
    std::uniform_int_distribution<std::size_t> token(0, alphabet.size() - 1);
    std::string text;
    for (std::size_t n = count(random); n > 0; --n)
        text += alphabet[token(random)];
    return text;
}

// Going through unsigned char turns byte A0 into unit 00A0; where char is signed, a direct cast
// would sign-extend it to FFA0.
std::u16string utf16(std::string_view latin1)
{
    std::u16string units;
    for (const char c : latin1)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return units;
}

std::string_view group(std::string_view text, const Platform::Regex::Range& range)
{
    return text.substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length));
}

std::size_t endOf(const Platform::Regex::Match& match)
{
    return static_cast<std::size_t>(match.range.location + match.range.length);
}

std::string printable(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

constexpr int textCount = 20000;

} // namespace

TEST(PdfScanners, MatchTheirPatterns)
{
    const Platform::Regex version(R"(%PDF-(\d+\.\d+))");
    const Platform::Regex header(R"((\d+)\s+(\d+)\s+obj)");
    const Platform::Regex complete(R"(\d+\s+\d+\s+obj([\s\S]*?)endobj)");
    const Platform::Regex info(R"(/Info\s+(\d+)\s+(\d+)\s+R)");
    const Platform::Regex encrypt(R"(/Encrypt\s+\d+\s+\d+\s+R)");
    const Platform::Regex metadata(R"(/Type\s*/Metadata)");
    // mt19937 gives the same numbers everywhere, but the standard leaves the distributions to the
    // library, so identical texts are assured only with the same one.
    std::mt19937 random(20240611);
    for (int round = 0; round < textCount; ++round) {
        const std::string text = randomText(random, 24);
        const std::u16string units = utf16(text);
        SCOPED_TRACE(printable(text));

        // groups[0] is the first parenthesised capture, not the whole match: for "%PDF-1.7" it is
        // "1.7".
        const auto versionMatch = version.firstMatch(units);
        EXPECT_EQ(headerVersion(text),
            versionMatch ? std::optional(group(text, versionMatch->groups[0])) : std::nullopt);

        const auto headers = header.allMatches(units);
        EXPECT_EQ(countObjectHeaders(text), headers.size());
        // The start may fall inside a digit run or at the very end: in "12 0 obj" from 1, both
        // sides must report number "2".
        const std::size_t from = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
        const auto fromMatch = header.firstMatch(units, static_cast<std::int64_t>(from));
        const auto found = nextObjectHeader(text, from);
        ASSERT_EQ(found.has_value(), fromMatch.has_value()) << "from " << from;
        if (found) {
            EXPECT_EQ(found->start, static_cast<std::size_t>(fromMatch->range.location));
            EXPECT_EQ(found->end, endOf(*fromMatch));
            EXPECT_EQ(found->key.number, group(text, fromMatch->groups[0]));
            EXPECT_EQ(found->key.generation, group(text, fromMatch->groups[1]));
        }

        std::vector<std::pair<std::size_t, std::string_view>> objects;
        // Resuming at the end of the previous object mirrors how allMatches steps over
        // non-overlapping matches.
        for (auto object = nextCompleteObject(text, 0); object;
             object = nextCompleteObject(text, object->end))
            objects.emplace_back(object->end, object->body);
        std::vector<std::pair<std::size_t, std::string_view>> expectedObjects;
        for (const auto& match : complete.allMatches(units))
            expectedObjects.emplace_back(endOf(match), group(text, match.groups[0]));
        EXPECT_EQ(objects, expectedObjects);

        const auto infoMatches = info.allMatches(units);
        const auto reference = lastInfoReference(text);
        ASSERT_EQ(reference.has_value(), !infoMatches.empty());
        if (reference) {
            EXPECT_EQ(reference->number, group(text, infoMatches.back().groups[0]));
            EXPECT_EQ(reference->generation, group(text, infoMatches.back().groups[1]));
        }

        EXPECT_EQ(hasEncryptReference(text), encrypt.containsMatch(units));
        EXPECT_EQ(hasMetadataType(text), metadata.containsMatch(units));
    }
}

TEST(PdfScanners, HeaderIndexGivesTheFirstMatchWithTheLookbehind)
{
    std::mt19937 random(7);
    const Platform::Regex header(R"((\d+)\s+(\d+)\s+obj)");
    for (int round = 0; round < textCount / 4; ++round) {
        const std::string text = randomText(random, 40);
        const std::u16string units = utf16(text);
        SCOPED_TRACE(printable(text));
        // Keys of every header the pattern finds, including ones that start inside a digit run,
        // plus a few that name nothing.
        std::vector<ObjectKey> keys = { { "1", "0" }, { "12", "7" }, { "01", "0" } };
        // Trying each offset makes "12 0 obj" yield the keys 12 0 and 2 0. The second belongs in
        // the index only if a header with plain 2 occurs elsewhere. Neighbouring offsets repeat
        // keys, so the index is also given duplicates.
        for (std::size_t from = 0; from <= text.size(); ++from) {
            if (const auto match = header.firstMatch(units, static_cast<std::int64_t>(from)))
                keys.push_back({ group(text, match->groups[0]), group(text, match->groups[1]) });
        }
        const ObjectKeyMap<std::size_t> ends = firstHeaderEnds(text, keys);
        for (const ObjectKey& key : keys) {
            // The lookbehind refuses a number that is the tail of a longer one. Keys are digits
            // only, so they need no escaping, and 01 and 1 stay distinct because their text is
            // compared.
            const Platform::Regex exact("(?<![0-9])" + std::string(key.number) + R"(\s+)"
                + std::string(key.generation) + R"(\s+obj)");
            const auto match = exact.firstMatch(units);
            const auto found = ends.find(key);
            ASSERT_EQ(found != ends.end(), match.has_value()) << key.number << " " << key.generation;
            if (match) {
                EXPECT_EQ(found->second, endOf(*match));
            }
        }
    }
}

TEST(PdfScanners, ReferenceValueMatchesItsPattern)
{
    // In ICU, $ also matches before a line terminator at the very end, so "1 0 R" followed by a
    // line break still counts as a reference.
    const Platform::Regex pattern(R"(^\d+\s+\d+\s+R$)");
    const std::vector<std::string> pieces
        = { "1", "42", " ", "\t", "\r", "\n", "\x0B", "\x0C", "\x85", "\xA0", "\x1C", "R", "\r\n", "x" };
    std::mt19937 random(99);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 7);
    for (int round = 0; round < textCount; ++round) {
        // On even rounds this value only supplies a tail of size % 3 bytes: five random bytes
        // leave two, enough for a trailing "\r\n".
        std::string value;
        for (int n = count(random); n > 0; --n)
            value += pieces[piece(random)];
        // Most random values fail early; some are built to reach the final "R".
        if (round % 2 == 0)
            value = "1" + pieces[piece(random)] + "0" + pieces[piece(random)] + "R"
                + value.substr(0, value.size() % 3);
        SCOPED_TRACE(printable(value));
        EXPECT_EQ(isReferenceValue(value), pattern.containsMatch(utf16(value)));
    }
}
