#include "TransformCases.h"

#include <gmock/gmock.h>

#include <sys/resource.h>

#include <cstdlib>
#include <optional>

using namespace ZephCore;
using namespace ZephCore::TransformCases;

namespace {

std::string nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

} // namespace

TEST(JsonTransforms, Verdicts)
{
    const VerdictCase cases[] = {
        { "json.beautify", " \n ", "Empty input." },
        { "json.beautify", " {\"a\": [1, 2]} ", "primary" },
        { "json.minify", "[1, /* two */ 2,]", "primary" },
        { "json.beautify", "42", "likely" },
        { "json.beautify", "\"text\"", "likely" },
        { "json.beautify", "// note\n{\"a\": 1}", "likely" },
        { "json.beautify", "{a: 1}", "Not valid JSON." },
        { "json.beautify", "[\"\xFF\"]", "Not valid UTF-8." },
        { "json.beautify", R"(["\uD83D\uDE00"])", "primary" },
        { "json.beautify", R"(["\uD83D"])", "Not valid JSON." },
        { "json.beautify", nested(512), "primary" },
        { "json.beautify", nested(513), "Not valid JSON." },
    };
    expectVerdicts(cases);
}

TEST(JsonTransforms, Outputs)
{
    const OutputCase cases[] = {
        { "json.beautify", "{\"b\": [1, {}], \"a\": \"x/y\", \"c\": []}",
            "{\n  \"a\" : \"x/y\",\n  \"b\" : [\n    1,\n    {}\n  ],\n  \"c\" : []\n}" },
        { "json.beautify", "{\n  // comment\n  \"a\": 1, /* more */\n}", "{\n  \"a\" : 1\n}" },
        { "json.minify", "{ \"b\" : 1, \"a\" : { \"d\": null, \"c\": true } }",
            "{\"a\":{\"c\":true,\"d\":null},\"b\":1}" },
        { "json.minify", "[\"a/b\", \"\\u00e9\\n\\\"\"]", "[\"a/b\",\"é\\n\\\"\"]" },
        // A character beyond U+FFFF written as a surrogate pair.
        { "json.minify", R"(["\uD83D\uDE00", "\ud834\udd1e"])", "[\"😀\",\"𝄞\"]" },
        // Numbers keep their source form, beyond 64-bit integers and double precision.
        { "json.minify",
            "[1.0, -0.5e+10, 12345678901234567890123, 0.1000000000000000000001, -9223372036854775808]",
            "[1.0,-0.5e+10,12345678901234567890123,0.1000000000000000000001,-9223372036854775808]" },
        { "json.minify", "[18446744073709551615, 1E2]", "[18446744073709551615,1E2]" },
        // Of repeated keys the last one stands.
        { "json.minify", "{\"k\": 1, \"a\": 0, \"k\": 2}", "{\"a\":0,\"k\":2}" },
        // Keys sort by code point: upper case before lower case, "é" after "z".
        { "json.minify", "{\"é\": 1, \"z\": 2, \"Z\": 3}", "{\"Z\":3,\"z\":2,\"é\":1}" },
        { "json.beautify", "  42  ", "42" },
        { "json.minify", " \"a, b\" // why\n", "\"a, b\" " },
        { "json.beautify", "[]", "[]" },
    };
    expectOutputs(cases);
}

// nlohmann refuses a number its double cannot hold; the transforms keep such numbers as written.
TEST(JsonTransforms, NumbersPastDoubleKeepTheirText)
{
    const std::string big(10'000, '9');
    const OutputCase cases[] = {
        { "json.minify", "[1e400, -1E+400, 5e-400, {\"k\": 1e400}, 0.5]",
            "[1e400,-1E+400,5e-400,{\"k\":1e400},0.5]" },
        { "json.minify", "[" + big + ", -" + big + ".5, 1, 2.5, \"1e400\"]",
            "[" + big + ",-" + big + ".5,1,2.5,\"1e400\"]" },
        { "json.beautify", "{\"b\": " + big + ", \"a\": [1e400, \"1e400\", 7]}",
            "{\n  \"a\" : [\n    1e400,\n    \"1e400\",\n    7\n  ],\n  \"b\" : " + big + "\n}" },
        { "json.minify", "[1e400, // why\n 2,]", "[1e400,2]" },
        { "json.beautify", " 1e400 ", "1e400" },
    };
    expectOutputs(cases);
    const VerdictCase verdicts[] = {
        { "json.minify", "[1e400]", "primary" },
        { "json.minify", "[1e400, tru]", "Not valid JSON." },
    };
    expectVerdicts(verdicts);
}

TEST(JsonTransforms, BeautifyReindents)
{
    const std::string text = "{\"a\": [1, {\"b\": 2}]}";
    struct Case {
        std::int64_t indent;
        std::string expected;
    };
    const Case cases[] = {
        { 4, "{\n    \"a\" : [\n        1,\n        {\n            \"b\" : 2\n        }\n    ]\n}" },
        { 0, "{\n\"a\" : [\n1,\n{\n\"b\" : 2\n}\n]\n}" },
        { -3, "{\n\"a\" : [\n1,\n{\n\"b\" : 2\n}\n]\n}" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indent);
        EXPECT_EQ(builtin("json.beautify").transform(text, { .jsonIndent = c.indent }), c.expected);
    }
    EXPECT_EQ(builtin("json.beautify").transform("7", { .jsonIndent = 4 }), "7");
}

TEST(JsonTransforms, Failures)
{
    const auto invalid = TransformError::Case::invalidInput;
    const FailureCase cases[] = {
        { "json.beautify", "{a: 1}", invalid,
            "Invalid JSON: parse error at line 1, column 2: syntax error while parsing object key - invalid "
            "literal; last read: '{a'; expected string "
            "literal" },
        { "json.minify", "", invalid,
            "Invalid JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected "
            "end of input; expected '[', '{', or a literal" },
        { "json.minify", "[\"\xC3\"] // \xFF", invalid, "Input is not valid UTF-8." },
        // Half of a surrogate pair alone is refused.
        { "json.minify", R"(["\uDE00"])", invalid,
            R"(Invalid JSON: parse error at line 1, column 8: syntax error while parsing value - invalid string: )"
            R"(surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF; last read: '"\uDE00')" },
        { "json.minify", R"(["\uD83D\u0041"])", invalid,
            R"(Invalid JSON: parse error at line 1, column 14: syntax error while parsing value - invalid string: )"
            R"(surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '"\uD83D\u0041')" },
        // Input an error quotes is cut short.
        { "json.minify", "[" + std::string(10'000, '9') + "e]", invalid,
            "Invalid JSON: parse error at line 1, column 10003: syntax error while parsing value - invalid "
            "number; "
            "expected '+', '-', or digit after exponent; last read: '"
                + std::string(60, '9') + "\u2026'" },
        { "json.minify", "[\"" + std::string(10'000, 'x'), invalid,
            "Invalid JSON: parse error at line 1, column 10003: syntax error while parsing value - invalid "
            "string: "
            "missing closing quote; last read: '\""
                + std::string(59, 'x') + "\u2026'" },
        // After a number kept as text, errors read as on the text given.
        { "json.minify", "[1e400, tru]", invalid,
            "Invalid JSON: parse error at line 1, column 12: syntax error while parsing value - invalid "
            "literal; "
            "last read: '1e400, tru]'" },
        // Deep nesting is refused before it can exhaust the stack.
        { "json.beautify", nested(100000), invalid, "Invalid JSON: nesting is deeper than 512 levels" },
    };
    expectFailures(cases);
    EXPECT_THAT(
        [] { builtin("json.beautify").transform("[[[1]]]", { .jsonIndent = std::int64_t { 1 } << 62 }); },
        testing::ThrowsMessage<TransformError>(testing::StrEq("Indentation is too large.")));
}

TEST(XmlBeautify, Verdicts)
{
    const VerdictCase cases[] = {
        { "xml.beautify", "\n ", "Empty input." },
        { "xml.beautify", "{\"a\": 1}", "Does not begin with '<'." },
        { "xml.beautify", "<a>\xFF</a>", "Not valid UTF-8." },
        { "xml.beautify", "<a><b></a>", "Not well-formed XML." },
        { "xml.beautify", "<br>", "Not well-formed XML." },
        { "xml.beautify", "  <note><to>x</to></note>\n", "primary" },
        { "xml.beautify", "<p>Hello</p>", "primary" },
    };
    expectVerdicts(cases);
}

// The verdict is found without building a tree; it must still say yes exactly when the
// transform (a full read) succeeds.
TEST(XmlBeautify, VerdictAgreesWithTheTransform)
{
    const char* texts[] = {
        "<a><b/>t<![CDATA[x]]><!--c--><?p q?></a>",
        "<!DOCTYPE a [<!ENTITY e \"<b>x</b>\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY e \"<b>\">]><a>&e;</a>",
        "<a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><a>&e;</a>",
        "<a>&#0;</a>",
        "<a>]]></a>",
        "<a x=\"1\" x=\"2\"/>",
        "<a x=\"<\"/>",
        "<p:a/>",
        "<a/><b/>",
        "<a/>text",
        "<a></b>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>",
        // Entities a document type may declare where it is not read, or must declare itself.
        "<!DOCTYPE r SYSTEM \"r.dtd\"><r a=\"&e;\">&f;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"p.ent\"> %p;]><r a=\"&e;\"/>",
        "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE r SYSTEM \"r.dtd\"><r a=\"&e;\"/>",
        "<!DOCTYPE r [<!ATTLIST r a NMTOKEN \"34+\">]><r/>",
    };
    const TextTransform& xml = builtin("xml.beautify");
    for (const char* text : texts) {
        bool transformed = true;
        try {
            xml.transform(text);
        } catch (const TransformError&) {
            transformed = false;
        }
        EXPECT_EQ(xml.canApply(text).isAvailable(), transformed) << text;
    }
}

TEST(XmlBeautify, LeavesATagOfVeryManyAttributesToTheTransform)
{
    // libxml2's check of one tag's attributes costs their square: the verdict, made as the user
    // types, does not run it past a few hundred. Equals signs outside tags do not count.
    const auto attributes = [](int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += " a" + std::to_string(i) + "=\"x\"";
        return out;
    };
    const TextTransform& xml = builtin("xml.beautify");
    EXPECT_EQ(xml.canApply("<a" + attributes(500) + "/>").verdict(), TransformApplicability::Case::primary);
    EXPECT_EQ(xml.canApply("<a" + attributes(600) + "/>").verdict(), TransformApplicability::Case::possible);
    EXPECT_EQ(xml.canApply("<a" + attributes(600) + " a1=\"y\"/>").verdict(),
        TransformApplicability::Case::possible);
    const std::string equalsOutsideTags = "<a><!--" + attributes(600) + "--><![CDATA[" + attributes(600)
        + "]]><?p" + attributes(600) + "?><b c='" + attributes(600) + "'/>" + std::string(600, '=') + "</a>";
    EXPECT_EQ(xml.canApply(equalsOutsideTags).verdict(), TransformApplicability::Case::primary);
}

TEST(XmlBeautify, IndentsElementsAndKeepsText)
{
    const OutputCase cases[] = {
        { "xml.beautify", " <a><b>text</b><c x=\"1\"/></a>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  <b>text</b>\n  <c x=\"1\"/>\n</a>\n" },
        // The text is Unicode already: a declared encoding does not reinterpret its bytes.
        { "xml.beautify", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>é</a>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>é</a>\n" },
        // Short texts live inside their nodes until a reference or a section joins more to them;
        // texts either side of the inline size.
        { "xml.beautify",
            "<!DOCTYPE a [<!ENTITY e \"ent\">]><a><b>x&amp;y</b><c>&#233;t&lt;<!--n--></c>"
            "<d k=\"1&amp;2\" "
            "l=\"\">ab<![CDATA[c]]>d&e;</d><e><f>0123456789abcde</f><f>0123456789abcdef</f></e></a>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE a [<!ENTITY e \"ent\">]>\n<a>\n"
            "  <b>x&amp;y</b>\n  <c>ét&lt;<!--n--></c>\n  <d k=\"1&amp;2\" l=\"\">ab<![CDATA[c]]>d&e;</d>\n"
            "  <e>\n    <f>0123456789abcde</f>\n    <f>0123456789abcdef</f>\n  </e>\n</a>\n" },
        // References to entities of a document type that is not read stay where they stand.
        { "xml.beautify",
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><html><body><p title=\"Fish &amp; "
            "Chips&nbsp;&copy; 2024\">x&nbsp;</p></body></html>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
            "Strict//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<html>\n  <body>\n    <p title=\"Fish "
            "&amp; "
            "Chips&nbsp;&copy; 2024\">x&nbsp;</p>\n  </body>\n</html>\n" },
        { "xml.beautify", "<!DOCTYPE r SYSTEM \"r.dtd\"><r><p title=\"a&e;b\"/></r>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r SYSTEM \"r.dtd\">\n<r>\n  <p "
            "title=\"a&e;b\"/>\n</r>\n" },
        // The document type is written as it stands: parameter-entity references and defaults that
        // do not suit their type included.
        { "xml.beautify", "<!DOCTYPE r [\n<!ENTITY % p SYSTEM \"p.ent\"> %p;\n]><r><a/></r>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r [\n<!ENTITY % p SYSTEM \"p.ent\"> "
            "%p;\n]>\n<r>\n"
            "  <a/>\n</r>\n" },
        // Line ends in the prolog read as XML reads them.
        { "xml.beautify", "<!DOCTYPE r [\r\n<!ENTITY e \"x\">\r]>\r\n<r>&e;</r>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r [\n<!ENTITY e "
            "\"x\">\n]>\n<r>&e;</r>\n" },
        { "xml.beautify",
            "<!-- c --><!DOCTYPE r [<!ATTLIST r a NMTOKEN \"34+\">]><?p x?><r><s/></r><!-- d -->",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n<!DOCTYPE r [<!ATTLIST r a NMTOKEN "
            "\"34+\">]>\n"
            "<?p x?>\n<r>\n  <s/>\n</r>\n<!-- d -->\n" },
        // The content of an element under xml:space="preserve" is left as it is.
        { "xml.beautify", "<r><pre xml:space=\"preserve\"><b>a</b><i>b</i></pre><q><c/></q></r>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n  <pre "
            "xml:space=\"preserve\"><b>a</b><i>b</i></pre>\n"
            "  <q>\n    <c/>\n  </q>\n</r>\n" },
        { "xml.beautify", "<r><p xml:space=\"preserve\"><b><c/></b></p></r>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n  <p "
            "xml:space=\"preserve\"><b><c/></b></p>\n</r>\n" },
        { "xml.beautify",
            "<svg xmlns=\"http://www.w3.org/2000/svg\"><text "
            "xml:space=\"preserve\"><tspan>A</tspan><tspan>B</tspan>"
            "</text></svg>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">\n  <text "
            "xml:space=\"preserve\"><tspan>A</tspan><tspan>B</tspan></text>\n</svg>\n" },
    };
    expectOutputs(cases);
}

// Only XML's white space (space, tab, CR, LF) is trimmed; anything else around the document, a
// NUL included, is refused as libxml2 refuses it.
TEST(XmlBeautify, TrimsOnlyXmlWhiteSpace)
{
    const VerdictCase verdicts[] = {
        { "xml.beautify", "\v<doc/>", "Not well-formed XML." },
        { "xml.beautify", "\f<doc/>", "Not well-formed XML." },
        { "xml.beautify", "<doc/>\v", "Not well-formed XML." },
        { "xml.beautify", "\u00A0<doc/>", "Not well-formed XML." },
        { "xml.beautify", " \t\r\n<doc/>\r\n ", "primary" },
        { "xml.beautify", "\v\f", "Empty input." },
        // libxml2 alone would end the text at a NUL after the root and drop the rest.
        { "xml.beautify", std::string("<a/>\0<b>", 8), "Not well-formed XML." },
    };
    expectVerdicts(verdicts);
    const auto invalid = TransformError::Case::invalidInput;
    const FailureCase failures[] = {
        { "xml.beautify", "\v<doc/>", invalid, "Invalid XML: Start tag expected, '<' not found" },
        { "xml.beautify", "\f<doc/>", invalid, "Invalid XML: Start tag expected, '<' not found" },
        { "xml.beautify", "<doc/>\f", invalid, "Invalid XML: Extra content at the end of the document" },
        { "xml.beautify", std::string("<a/>\0<b>", 8), invalid,
            "Invalid XML: Char 0x0 out of allowed range" },
        { "xml.beautify", std::string("<a>\0</a>", 8), invalid,
            "Invalid XML: Char 0x0 out of allowed range" },
    };
    expectFailures(failures);
    const OutputCase outputs[] = {
        { "xml.beautify", " \n\t<doc/>\r\n  ", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc/>\n" },
        { "xml.beautify", "\n<?xml version=\"1.0\"?><doc/>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc/>\n" },
    };
    expectOutputs(outputs);
}

TEST(XmlBeautify, LoadsNoExternalEntities)
{
    const std::string text = "<!DOCTYPE a [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]><a>&secret;</a>";
    const std::string beautified = builtin("xml.beautify").transform(text);
    EXPECT_NE(beautified.find("&secret;"), std::string::npos) << beautified;
}

TEST(XmlBeautify, Failures)
{
    const auto invalid = TransformError::Case::invalidInput;
    const FailureCase cases[] = {
        { "xml.beautify", "<a><b></a>", invalid,
            "Invalid XML: Opening and ending tag mismatch: b line 1 and a" },
        { "xml.beautify", "<a>\xC3</a>", invalid, "Input is not valid UTF-8." },
        { "xml.beautify", "", invalid, "Invalid XML: Document is empty" },
        // Names libxml2 quotes are cut short.
        { "xml.beautify", "<" + std::string(1'000, 'a') + "></b>", invalid,
            "Invalid XML: Opening and ending tag mismatch: " + std::string(60, 'a') + "\u2026 line 1 and b" },
    };
    expectFailures(cases);
}

namespace {

// Arrays `depth` deep around `count` zeros: pretty-printing gives each zero a line of 2 * depth
// spaces, so the output is about `depth` times the text.
std::string deepZeros(std::size_t depth, std::size_t count)
{
    std::string text(depth, '[');
    for (std::size_t i = 0; i < count; ++i)
        text += i == 0 ? "0" : ",0";
    return text + std::string(depth, ']');
}

std::string manyElements(std::size_t count)
{
    std::string text = "<a>";
    for (std::size_t i = 0; i < count; ++i)
        text += "<b/>";
    return text + "</a>";
}

} // namespace

TEST(StructuredTransforms, OutputLimit)
{
    struct Case {
        std::string id;
        std::string text;
        TransformOptions options;
        std::optional<std::string> message; // none: the transform succeeds
    };
    const std::string deep = deepZeros(500, 100); // about 100 KB when pretty
    const Case cases[] = {
        { "json.beautify", deep, {}, std::nullopt },
        { "json.beautify", deep, { .outputLimit = 64 << 10 }, "The result would be larger than 64 KiB." },
        { "json.beautify", deep, { .outputLimit = 1000 }, "The result would be larger than 1000 bytes." },
        // The re-indented text is measured before it is made.
        { "json.beautify", "[[[1]]]", { .jsonIndent = 100, .outputLimit = 300 },
            "The result would be larger than 300 bytes." },
        { "json.beautify", "[[[1]]]", { .jsonIndent = 100, .outputLimit = 1 << 20 }, std::nullopt },
        { "json.minify", deep, { .outputLimit = 1 << 20 }, std::nullopt },
        { "json.minify", deep, { .outputLimit = 100 }, "The result would be larger than 100 bytes." },
        { "xml.beautify", manyElements(1000), { .outputLimit = 1 << 20 }, std::nullopt },
        { "xml.beautify", manyElements(1000), { .outputLimit = 2 << 10 },
            "The result would be larger than 2 KiB." },
        { "xml.beautify", manyElements(3), { .outputLimit = 10 },
            "The result would be larger than 10 bytes." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " within " + std::to_string(c.options.outputLimit));
        try {
            const std::string result = builtin(c.id).transform(c.text, c.options);
            EXPECT_FALSE(c.message) << "made " << result.size() << " bytes";
            EXPECT_LE(result.size(), c.options.outputLimit);
        } catch (const TransformError& error) {
            ASSERT_TRUE(c.message) << error.what();
            EXPECT_EQ(error.kind(), TransformError::Case::outputTooLarge);
            EXPECT_EQ(error.what(), *c.message);
        }
    }
    EXPECT_STREQ(TransformError::outputTooLarge(defaultTransformOutputLimit).what(),
        "The result would be larger than 256 MiB.");
}

// 1 MiB of zeros 500 deep pretty-prints to about 500 MiB: the writer stops at the limit instead
// of writing that first. Under a CPU limit, in a child process.
TEST(StructuredTransformsDeathTest, HostileNestingStopsAtTheLimit)
{
    const std::string text = deepZeros(500, 512 << 10);
    const auto beautify = [&text] {
        const rlimit limit { 10, 10 };
        setrlimit(RLIMIT_CPU, &limit);
        try {
            builtin("json.beautify").transform(text, { .outputLimit = 4 << 20 });
        } catch (const TransformError& error) {
            std::exit(error.kind() == TransformError::Case::outputTooLarge ? 0 : 2);
        }
        std::exit(1);
    };
    EXPECT_EXIT(beautify(), testing::ExitedWithCode(0), "");
}
