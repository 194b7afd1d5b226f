#include "TransformCases.h"

using namespace ZephCore;
using namespace ZephCore::TransformCases;

TEST(EncodingTransforms, Verdicts)
{
    const VerdictCase cases[] = {
        {"html.escape", "", "Empty input."},
        {"html.escape", "a 'quote'", "likely"},
        {"html.escape", "plain", "possible"},
        {"html.unescape", "", "Empty input."},
        {"html.unescape", "a &amp; b", "likely"},
        {"html.unescape", "a < b", "possible"},
        {"url.encode", " ", "possible"},
        {"url.decode", "100%", "likely"},
        {"url.decode", "abc", "possible"},
        {"url.removeQuery", "", "Empty input."},
        {"url.removeQuery", "https://x/?a=1", "likely"},
        {"base64.encode", "", "Empty input."},
        {"base64.decode", "SGVs\nbG8g d29y bGQ=", "primary"},
        {"base64.decode", " \r\n ", "Empty input."},
        {"base64.decode", "SGVsbG", "Length not a multiple of 4."},
        {"base64.decode", "SGVs\tbG8=", "Length not a multiple of 4."},
        {"base64.decode", "SGV*", "Contains characters outside the Base64 alphabet."},
        // Four characters (an accent joins its letter) but five bytes: the alphabet test decides.
        {"base64.decode", "SGVe\u0301", "Contains characters outside the Base64 alphabet."},
        {"base64.decode", "/w==", "Does not decode to valid UTF-8."},
        {"base64.decode", "S=VG", "Does not decode to valid UTF-8."},
    };
    expectVerdicts(cases);
}

TEST(EncodingTransforms, Outputs)
{
    const OutputCase cases[] = {
        {"html.escape", "<a href=\"x\">Tom & Jerry's</a>", "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;"},
        {"html.escape", "nothing special", "nothing special"},
        // A combining mark on a quote must not let the quote through unescaped.
        {"html.escape", "\"\u0301", "&quot;\u0301"},
        {"html.unescape", "&amp;lt;", "&lt;"},
        {"html.unescape", "&AMP; &amp &", "&AMP; &amp &"},
        {"html.unescape", "&lt;&gt;&quot;&apos;&nbsp;", "<>\"'\u00A0"},
        {"html.unescape", "&#65;&#x41;&#X41;&#0;", std::string("AAA\0", 4)},
        {"html.unescape", "&#xD800; &#x110000; &#x10FFFF; &#1114111;", "&#xD800; &#x110000; &#x10FFFF; &#1114111;"},
        {"html.unescape", "&#x1F600; &#128512; &#1234567;", "\U0001F600 \U0001F600 &#1234567;"},
        {"html.unescape", "&#; &#x; &#+65; &a&amp;", "&#; &#x; &#+65; &a&"},
        // A ";" that a combining mark joins is another character, not the terminator.
        {"html.unescape", "&amp;\u0301 &lt;", "&amp;\u0301 <"},
        {"url.encode", "a b/c", "a%20b%2Fc"},
        {"url.encode", "-._~é", "-._~%C3%A9"},
        {"url.decode", "a%20b%2fc+d%C3%A9", "a b/c+dé"},
        {"url.removeQuery", "https://x/p?a=1?b#frag", "https://x/p"},
        {"url.removeQuery", "no query", "no query"},
        {"base64.encode", "", ""},
        {"base64.encode", "a", "YQ=="},
        {"base64.encode", "ab", "YWI="},
        {"base64.encode", "Hello, wörld", "SGVsbG8sIHfDtnJsZA=="},
        {"base64.decode", "SGVsbG8s\r\nIHfDtnJs ZA==", "Hello, wörld"},
    };
    expectOutputs(cases);
}

TEST(EncodingTransforms, Failures)
{
    const auto invalid = TransformError::Case::invalidInput;
    const FailureCase cases[] = {
        {"url.encode", "\xFF", invalid, "Could not URL-encode input."},
        {"url.decode", "100%", invalid, "Input contains invalid percent-encoding."},
        {"url.decode", "ok%20then %zz", invalid, "Input contains invalid percent-encoding."},
        {"url.decode", "%C3", invalid, "Input contains invalid percent-encoding."},
        {"base64.encode", "\xC3", invalid, "Input is not valid UTF-8."},
        {"base64.decode", "SGVsbG", invalid, "Invalid Base64 input."},
        {"base64.decode", "SG=s", invalid, "Invalid Base64 input."},
        {"base64.decode", "YQ==YQ==", invalid, "Invalid Base64 input."},
        {"base64.decode", "Y===", invalid, "Invalid Base64 input."},
        {"base64.decode", "SGVs\tbG8=", invalid, "Invalid Base64 input."},
        {"base64.decode", "/w==", invalid, "Decoded bytes are not valid UTF-8."},
    };
    expectFailures(cases);
}

TEST(EncodingTransforms, EscapeThenUnescapeRoundTrips)
{
    const std::string text = "if (a < b && c > 'd') say(\"&amp;\");";
    EXPECT_EQ(builtin("html.unescape").transform(builtin("html.escape").transform(text)), text);
    EXPECT_EQ(builtin("base64.decode").transform(builtin("base64.encode").transform(text)), text);
    EXPECT_EQ(builtin("url.decode").transform(builtin("url.encode").transform(text)), text);
}
