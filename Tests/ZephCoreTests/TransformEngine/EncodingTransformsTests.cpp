/*
 * Checks the HTML, URL and Base64 transforms in both directions, first with tables of verdicts,
 * outputs and failures, then with round trips and generated inputs. A verdict and a transform are
 * tested separately because they can differ: "100%" is rated likely for URL decoding, yet decoding
 * it throws. The generated Base64 cases compare the encoder with a simple reference written here,
 * then feed its output, intact or damaged, to the decoder.
 */
#include "Platform/Unicode.h"
#include "TransformCases.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace ZephCore;
using namespace ZephCore::TransformCases;

TEST(EncodingTransforms, Verdicts)
{
    // Base64 decoding skips spaces, CR and LF but not tabs. "SGVs\tbG8=" therefore counts as nine
    // characters and fails the length test, though it would be eight without the tab. "S=VG"
    // passes the length and alphabet tests and is refused only when decoded, under the UTF-8
    // message. "/w==" is well-formed Base64 for the single byte 0xFF, which is not UTF-8.
    const VerdictCase cases[] = {
        { "html.escape", "", "Empty input." },
        { "html.escape", "a 'quote'", "likely" },
        { "html.escape", "plain", "possible" },
        { "html.unescape", "", "Empty input." },
        { "html.unescape", "a &amp; b", "likely" },
        { "html.unescape", "a < b", "possible" },
        { "url.encode", " ", "possible" },
        { "url.decode", "100%", "likely" },
        { "url.decode", "abc", "possible" },
        { "url.removeQuery", "", "Empty input." },
        { "url.removeQuery", "https://x/?a=1", "likely" },
        { "base64.encode", "", "Empty input." },
        { "base64.decode", "SGVs\nbG8g d29y bGQ=", "primary" },
        { "base64.decode", " \r\n ", "Empty input." },
        { "base64.decode", "SGVsbG", "Length not a multiple of 4." },
        { "base64.decode", "SGVs\tbG8=", "Length not a multiple of 4." },
        { "base64.decode", "SGV*", "Contains characters outside the Base64 alphabet." },
        // Four characters (an accent joins its letter) but five bytes: the alphabet test decides.
        { "base64.decode", "SGVe\u0301", "Contains characters outside the Base64 alphabet." },
        { "base64.decode", "/w==", "Does not decode to valid UTF-8." },
        { "base64.decode", "S=VG", "Does not decode to valid UTF-8." },
    };
    expectVerdicts(cases);
}

TEST(EncodingTransforms, Outputs)
{
    // Unescaping makes one pass, so "&amp;lt;" yields "&lt;" and not "<". Entity names are
    // case-sensitive and need their semicolon; whatever is not recognised stays as written, and a
    // stray "&" does not hide the entity after it. The NUL case gives its length because a plain
    // literal would end at the NUL. In URLs "+" is not read as a space, and removing the query
    // drops the fragment too.
    const OutputCase cases[] = {
        { "html.escape", "<a href=\"x\">Tom & Jerry's</a>",
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;" },
        { "html.escape", "nothing special", "nothing special" },
        // A combining mark on a quote must not let the quote through unescaped.
        { "html.escape", "\"\u0301", "&quot;\u0301" },
        { "html.unescape", "&amp;lt;", "&lt;" },
        { "html.unescape", "&AMP; &amp &", "&AMP; &amp &" },
        { "html.unescape", "&lt;&gt;&quot;&apos;&nbsp;", "<>\"'\u00A0" },
        { "html.unescape", "&#65;&#x41;&#X41;&#0;", std::string("AAA\0", 4) },
        { "html.unescape", "&#xD800; &#x110000; &#x10FFFF; &#1114111;",
            "&#xD800; &#x110000; &#x10FFFF; &#1114111;" },
        { "html.unescape", "&#x1F600; &#128512; &#1234567;", "\U0001F600 \U0001F600 &#1234567;" },
        { "html.unescape", "&#; &#x; &#+65; &a&amp;", "&#; &#x; &#+65; &a&" },
        // A combining mark after the ";" does not keep the entity from ending there.
        { "html.unescape", "&amp;\u0301 &lt;\u20DD &#39;\u200D", "&\u0301 <\u20DD '\u200D" },
        { "url.encode", "a b/c", "a%20b%2Fc" },
        { "url.encode", "-._~é", "-._~%C3%A9" },
        { "url.decode", "a%20b%2fc+d%C3%A9", "a b/c+dé" },
        { "url.removeQuery", "https://x/p?a=1?b#frag", "https://x/p" },
        { "url.removeQuery", "no query", "no query" },
        { "base64.encode", "", "" },
        { "base64.encode", "a", "YQ==" },
        { "base64.encode", "ab", "YWI=" },
        { "base64.encode", "Hello, wörld", "SGVsbG8sIHfDtnJsZA==" },
        { "base64.decode", "SGVsbG8s\r\nIHfDtnJs ZA==", "Hello, wörld" },
    };
    expectOutputs(cases);
}

TEST(EncodingTransforms, Failures)
{
    const auto invalid = TransformError::Case::invalidInput;
    // "%C3" is correct percent syntax but decodes to a lone lead byte, so it is refused like
    // broken syntax. Padding may only end the whole input: "YQ==YQ==" fails although each half
    // decodes alone.
    const FailureCase cases[] = {
        { "url.encode", "\xFF", invalid, "Could not URL-encode input." },
        { "url.decode", "100%", invalid, "Input contains invalid percent-encoding." },
        { "url.decode", "ok%20then %zz", invalid, "Input contains invalid percent-encoding." },
        { "url.decode", "%C3", invalid, "Input contains invalid percent-encoding." },
        { "base64.encode", "\xC3", invalid, "Input is not valid UTF-8." },
        { "base64.decode", "SGVsbG", invalid, "Invalid Base64 input." },
        { "base64.decode", "SG=s", invalid, "Invalid Base64 input." },
        { "base64.decode", "YQ==YQ==", invalid, "Invalid Base64 input." },
        { "base64.decode", "Y===", invalid, "Invalid Base64 input." },
        { "base64.decode", "SGVs\tbG8=", invalid, "Invalid Base64 input." },
        { "base64.decode", "/w==", invalid, "Decoded bytes are not valid UTF-8." },
    };
    expectFailures(cases);
}

TEST(EncodingTransforms, EscapeThenUnescapeRoundTrips)
{
    // The text already contains "&amp;", which escapes to "&amp;amp;"; unescaping more than once
    // would turn it into a bare "&".
    const std::string text = "if (a < b && c > 'd') say(\"&amp;\");";
    EXPECT_EQ(builtin("html.unescape").transform(builtin("html.escape").transform(text)), text);
    EXPECT_EQ(builtin("base64.decode").transform(builtin("base64.encode").transform(text)), text);
    EXPECT_EQ(builtin("url.decode").transform(builtin("url.encode").transform(text)), text);
}

// Each escaped sign with a mark or joiner that makes one character with it, before and after.
TEST(EncodingTransforms, HtmlEscapeThenUnescapeRoundTripsAroundJoiningMarks)
{
    const std::string_view signs[] = { "&", "<", ">", "\"", "'" };
    const std::string_view joiners[] = {
        "\u0301", // combining acute
        "\u0301\u0323", // two marks
        "\u20DD", // enclosing circle
        "\u200D", // zero-width joiner
        "\uFE0F", // variation selector
        "\U0001F3FB", // skin-tone modifier
        "\U000E0061", // tag character
    };
    const TextTransform& escape = builtin("html.escape");
    const TextTransform& unescape = builtin("html.unescape");
    for (const std::string_view sign : signs) {
        for (const std::string_view joiner : joiners) {
            // The last text begins like an entity when the sign is "&", and contains "&lt;" for
            // every sign, so text that already looks escaped must also come back unchanged.
            const std::string texts[] = {
                "a" + std::string(sign) + std::string(joiner) + "b",
                std::string(sign) + std::string(joiner),
                "e\u0301" + std::string(sign) + std::string(sign) + std::string(joiner) + ";",
                std::string(sign) + "amp;" + std::string(joiner) + "&lt;" + std::string(joiner),
            };
            for (const std::string& text : texts) {
                SCOPED_TRACE(text);
                EXPECT_EQ(unescape.transform(escape.transform(text)), text);
            }
        }
    }
}

// Every length modulo 3 (encoding) and modulo 4 (decoding), so the whole-group fast path and the
// padded tail meet at each offset, with each kind of padding fault placed after whole groups.
TEST(EncodingTransforms, Base64AtEveryLength)
{
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Plain encoder used as the yardstick. It packs up to three bytes into 24 bits, with zeros for
    // missing ones, and cuts them into four six-bit indexes. A group of n bytes needs n + 1
    // characters and "=" fills the rest: "a" gives 0x610000, indexes 24 and 16, hence "YQ==".
    const auto reference = [&](std::string_view bytes) {
        std::string out;
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            std::uint32_t group = 0;
            const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
            for (std::size_t k = 0; k < 3; ++k)
                group = group << 8 | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
            for (std::size_t k = 0; k < 4; ++k)
                out.push_back(k <= count ? alphabet[(group >> (18 - 6 * k)) & 63] : '=');
        }
        return out;
    };
    const std::string source
        = "The quick brown fox jumps over the lazy dog: 0123456789 \xC3\xA9\xE2\x82\xAC!";
    const TextTransform& encode = builtin("base64.encode");
    const TextTransform& decode = builtin("base64.decode");
    for (std::size_t length = 0; length <= 24; ++length) {
        const std::string text = source.substr(0, length);
        // The encoder refuses invalid UTF-8. Up to 24 bytes the source is plain ASCII, but a range
        // reaching 57 would cut the "é" in two.
        if (!Platform::isValidUtf8(text))
            continue;
        SCOPED_TRACE(length);
        const std::string encoded = encode.transform(text);
        EXPECT_EQ(encoded, reference(text));
        EXPECT_EQ(decode.transform(encoded), text);
        // Skipped characters anywhere, also inside a group.
        std::string spaced;
        // Puts CR LF before some characters and a space after others: "YQ==" becomes "Y \r\nQ==".
        for (std::size_t i = 0; i < encoded.size(); ++i)
            spaced += (i % 3 == 1 ? "\r\n" : "") + encoded.substr(i, 1) + (i % 5 == 0 ? " " : "");
        EXPECT_EQ(decode.transform(spaced), text);
        // Below here at least one group of four exists, which the subtractions from the size rely
        // on; on an empty string they would wrap around.
        if (encoded.empty())
            continue;
        // Each entry must be refused for the encoded text at hand. The second holds only when that
        // text is padded, and it is removed by position below, so it has to stay at index 1.
        std::vector<std::string> broken {
            encoded.substr(0, encoded.size() - 1), // not whole groups
            encoded + "QQ==", // a group after the padded end (or a lone group)
            encoded.substr(0, encoded.size() - 4) + "Q===", // three pads
            encoded.substr(0, encoded.size() - 4) + "Q=Q=", // a character after a pad
            encoded.substr(0, encoded.size() - 2) + "*=", // outside the alphabet
        };
        if (encoded.ends_with('='))
            broken.push_back(encoded + "A"); // anything after the padding
        else
            broken.erase(broken.begin() + 1); // no padding: another group is fine
        for (const std::string& input : broken) {
            SCOPED_TRACE(input);
            EXPECT_THAT([&] { decode.transform(input); },
                testing::ThrowsMessage<TransformError>(testing::StrEq("Invalid Base64 input.")));
        }
    }
}

// The eight-byte ASCII steps of the UTF-8 check meet a bad byte at every offset.
TEST(EncodingTransforms, Base64EncodeFindsBadUtf8AtEveryOffset)
{
    for (std::size_t at = 0; at < 20; ++at) {
        // Twenty bytes make two eight-byte steps and four bytes left over, so the bad byte falls
        // in each step and in the tail.
        std::string text(20, 'a');
        // A lead byte that needs a continuation: an "a" follows it, or at the last offset the text
        // ends.
        text[at] = '\xC3';
        SCOPED_TRACE(at);
        EXPECT_THAT([&] { builtin("base64.encode").transform(text); },
            testing::ThrowsMessage<TransformError>(testing::StrEq("Input is not valid UTF-8.")));
        // The highest ASCII value must still pass, so the check may react only to bytes with the
        // top bit set.
        text[at] = '\x7F';
        EXPECT_NO_THROW(builtin("base64.encode").transform(text));
    }
}
