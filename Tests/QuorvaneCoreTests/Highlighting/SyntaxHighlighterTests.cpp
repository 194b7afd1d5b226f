/*
 * Checks the colour roles that the highlighter gives to short texts. The table tests go through
 * expectCases, which has rolesOf turn the runs from highlight into a string with one letter per
 * UTF-16 unit and compares that string with the row. The other tests call highlight, rules,
 * compiled and paint directly: they cover the on/off switch, patterns that do not compile, and
 * random texts on which two forms of the rules may differ on white space alone.
 */
#include "Quorvane/Core/Highlighting/SyntaxHighlighter.h"

#include "QtPrinting.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <gtest/gtest.h>

#include <random>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using SyntaxHighlighter::ColorRole;

namespace {

// One letter per UTF-16 unit, so a table row shows the colours under its text.
char letterOf(ColorRole role)
{
    // The role's numeric value is the index here, so the letters must stay in the order of the
    // ColorRole enumerators. A role inserted in the middle needs its letter at the same place, or
    // the later roles show as the wrong letters.
    static constexpr char letters[] = ".psnkKtavchClT";
    return letters[static_cast<int>(role)];
}

std::string rolesOf(const QString& text, AppMode mode, bool enabled = true)
{
    // Units that no run covers keep the dot, which is also the letter of the label role, so a gap
    // between runs and a run of label colour look the same.
    std::string shown(static_cast<std::size_t>(text.size()), '.');
    for (const SyntaxHighlighter::Run& run : SyntaxHighlighter::highlight(text, mode, enabled))
        for (qsizetype index = run.location; index < run.location + run.length; ++index)
            shown[static_cast<std::size_t>(index)] = letterOf(run.role);
    return shown;
}

// The expected string needs exactly one letter per UTF-16 unit of the text, line breaks included.
struct Case {
    AppMode mode;
    QString text;
    std::string expected; // . label p punctuation s string n number k keyword K key t tag
                          // a attribute name v attribute value c comment h heading C code l link T token
};

void expectCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.mode).toStdString() + ": " + c.text.toStdString());
        EXPECT_EQ(rolesOf(c.text, c.mode), c.expected);
    }
}

} // namespace

TEST(SyntaxHighlighter, DataAndMarkupModesColourByRuleOrder)
{
    // Rules can paint inside what another rule has matched. In "b, c" the comma is p while the
    // letters and quotes stay s, and in "a 1" the digit is n. The digit of x1 stays a label, since
    // it belongs to a word. Likewise a="b" inside a markup comment keeps its attribute colours.
    expectCases({
        { AppMode::json, uR"({"a": "b, c"})"_s, "pKKKp.sspsssp" },
        { AppMode::json, uR"([-1.5e+3, x1, "a 1", true])"_s, "pnnnnnnnp...p.sssnsp.kkkkp" },
        { AppMode::json, u"{\"k\"\n  :null}"_s, "pKKK...pkkkkp" },
        { AppMode::xml, uR"(<svg:rect a="1"/>)"_s, "ptttttttt.a.vvvpp" },
        { AppMode::html, u"x=y / z"_s, "a...p.." },
        { AppMode::svg, u"<!-- a=\"b\" -->"_s, "pccccacvvvcccp" },
        { AppMode::markdown, u"## Title"_s, "hhhhhhhh" },
        { AppMode::markdown, u"a*b*c"_s, "....." },
        { AppMode::markdown, u"x *word* y"_s, "..TTTTTT.." },
        { AppMode::markdown, u"1. item"_s, "ppp...." },
        { AppMode::markdown, u"```\n# in\n```"_s, "CCCChhhhCCCC" },
        { AppMode::markdown, u"`**a**` [t](u)"_s, "CTTTTTC.llllll" },
        { AppMode::mermaid, u"graph TD"_s, "hhhhhhhh" },
        { AppMode::mermaid, u"A[Start 1] --> B(End)"_s, "KKKKKKKKnK.TTT.KKKKKK" },
        { AppMode::mermaid, u"A((Mermaid))"_s, "KKKKKKKKKKKK" },
        { AppMode::mermaid, u"A --> B"_s, "..TTT.." },
        { AppMode::mermaid, u"%%{init: 'x'}%%"_s, "kkkkkkkkkssskkk" },
    });
}

TEST(SyntaxHighlighter, KeysScriptsColourTokensAliasesAndPauses)
{
    // Aliases are matched by case: { json beautify } is a keyword even with blanks inside the
    // braces, but {JSON beautify} is an ordinary token. A pause needs digits to be coloured as a
    // number. Braces neither nest nor cross a line, so in {insert {tab} x} only {tab} is coloured.
    expectCases({
        { AppMode::zephkeys, u"{ctrl+c}{pause 100}{grab}{ json beautify }x{put}"_s,
            "TTTTTTTTnnnnnnnnnnnTTTTTTkkkkkkkkkkkkkkkkk.TTTTT" },
        { AppMode::zephkeys, u"{JSON beautify}"_s, "TTTTTTTTTTTTTTT" },
        { AppMode::zephkeys, u"{trim}{trim lines}"_s, "kkkkkkkkkkkkkkkkkk" },
        { AppMode::zephkeys, u"{pause}{pause x}"_s, "TTTTTTTTTTTTTTTT" },
        { AppMode::zephkeys, u"{insert {tab} x}"_s, "........TTTTT..." },
        { AppMode::zephkeys, u"{a\nb}"_s, "....." },
    });
    // Every alias of the table is a keyword between braces, whatever its characters.
    for (const auto& [alias, transform] : ZephCore::TransformRegistry::keysCommandAliases()) {
        // The token's size is taken after the conversion to QString, so the expected string is as
        // long as what rolesOf returns.
        const QString token = u"{"_s + QString::fromStdString(alias) + u"}"_s;
        EXPECT_EQ(rolesOf(token, AppMode::zephkeys), std::string(static_cast<std::size_t>(token.size()), 'k'))
            << alias;
    }
}

TEST(SyntaxHighlighter, ProgrammingModesColourCommentsStringsKeywordsNumbersPunctuation)
{
    // Keywords are coloured inside comments and strings too, as the "if" rows show. In 1.5e3 the
    // point is punctuation between two number parts, and 2E3 with a capital E is no number. In
    // shell a backslash does not escape the closing single quote, but it does escape a double
    // quote.
    expectCases({
        { AppMode::javascript, u"interface X"_s, "..........." },
        { AppMode::typescript, u"interface X"_s, "kkkkkkkkk.." },
        { AppMode::javascript, u"1.5e3 2E3"_s, "npnnn...." },
        { AppMode::javascript, u"`a${b}`"_s, "ssspsps" },
        { AppMode::javascript, u"// a if\n// b\nx"_s, "ccccckk.cccc.." },
        { AppMode::go, u"// a\n// go\n`x\ny`"_s, "cccc.ccckk.sssss" },
        { AppMode::swift, u"f(a[0]) {}"_s, ".p.pnpp.pp" },
        { AppMode::python, u"x = \"\"\"a\nif\"\"\""_s, "....ssssskksss" },
        { AppMode::python, u"d[1.5]"_s, ".pnpnp" },
        { AppMode::shell, u"export A=1 # c"_s, "aaaaaaaa...ccc" },
        { AppMode::shell, u"'a\\' \"b\\\"c\""_s, "ssss.ssssss" },
        { AppMode::shell, u"$# ${x} $y"_s, ".ccKpKpcKK" },
        { AppMode::shell, u"if [ -f x ]; then"_s, "kk.p......pp.kkkk" },
    });
}

TEST(SyntaxHighlighter, ConfigurationModes)
{
    // Where a comment starts depends on the mode. In toml the # inside "v#1" starts none, and the
    // blank before the real # is coloured with it; in ini the # of x#y does start one. The yaml
    // words are keywords in lower case only, even as a key: "on" is k, "True" stays a label.
    expectCases({
        { AppMode::yaml, u"key: 1"_s, "KKK..n" },
        { AppMode::yaml, u"on: yes\nb: True"_s, "kk..kkk.K......" },
        { AppMode::yaml, u"\"k\": v"_s, "sss..." },
        { AppMode::yaml, u"- a: b"_s, "pp...." },
        { AppMode::toml, u"[a]\n[[b]]"_s, "hhh.hhhhh" },
        { AppMode::toml, u"k = \"v#1\" # c"_s, "K...sssnscccc" },
        { AppMode::ini, u"a=1 ; c\nb=x#y"_s, "K...ccc.K..cc" },
        { AppMode::ini, u"[s]\nk: \"on\""_s, "hhh.K..skks" },
    });
}

TEST(SyntaxHighlighter, OffsetsAreUtf16AndLineBreaksAreTheExactText)
{
    // The emoji is a surrogate pair, so it takes two letters: ["😀" gives p, then four s.
    expectCases({
        { AppMode::json, u"[\"😀\", 1]"_s, "pssssp.np" },
        { AppMode::markdown, u"😀 **b**"_s, "...TTTTT" },
        // "$" ends a line before CR LF, a lone CR and U+2028 alike.
        { AppMode::javascript, u"//a\r\nx//b\rx//c\u2028x"_s, "ccc...ccc..ccc.." },
        { AppMode::yaml, u"a: 1\r\n\r\nb: 2\rc: 3"_s, "K..n....K..n.K..n" },
    });
}

TEST(SyntaxHighlighter, ModesWithoutRulesAndTheSwitchLeaveTheLabelColour)
{
    const QString text = uR"({"a": [1, true]} // x)"_s;
    // These modes give no runs at all, even with highlighting switched on.
    for (const AppMode mode : { AppMode::automatic, AppMode::plain, AppMode::ascii })
        EXPECT_TRUE(SyntaxHighlighter::highlight(text, mode, true).empty()) << rawValue(mode).toStdString();
    for (const AppMode mode : allAppModes)
        EXPECT_TRUE(SyntaxHighlighter::highlight(text, mode, false).empty()) << rawValue(mode).toStdString();
    EXPECT_TRUE(SyntaxHighlighter::highlight(QString(), AppMode::json, true).empty());
    // The three markup modes share one rule set.
    EXPECT_EQ(SyntaxHighlighter::rules(AppMode::xml), SyntaxHighlighter::rules(AppMode::svg));
    EXPECT_EQ(SyntaxHighlighter::rules(AppMode::xml), SyntaxHighlighter::rules(AppMode::html));
}

TEST(SyntaxHighlighter, EveryPatternCompiles)
{
    for (const AppMode mode : allAppModes) {
        // paint skips a pattern that does not compile, so a slip in a rule would show merely as a
        // missing colour. Here it fails with the mode and the pattern named.
        for (const auto& rules :
            { SyntaxHighlighter::rules(mode), SyntaxHighlighter::rulesWithLiteralBlanks(mode) }) {
            for (const SyntaxHighlighter::Rule& rule : rules)
                EXPECT_NE(SyntaxHighlighter::compiled(rule.pattern, rule.multiline), nullptr)
                    << rawValue(mode).toStdString() << ": " << rule.pattern.toStdString();
        }
    }
    // An unclosed bracket must give null, which shows that the check above is able to fail.
    EXPECT_EQ(SyntaxHighlighter::compiled(u"[a"_s), nullptr);
}

TEST(SyntaxHighlighter, APatternThatFailsToCompileIsSkipped)
{
    // The middle pattern has an unclosed group. Its letter b stays a label while c is still
    // coloured, so a bad rule does not stop the ones after it.
    const std::vector<SyntaxHighlighter::Rule> rules { { u"a"_s, ColorRole::stringColor },
        { u"(b"_s, ColorRole::numberColor }, { u"c"_s, ColorRole::keyColor } };
    const std::vector<ColorRole> roles = SyntaxHighlighter::paint(u"abc"_s, rules);
    EXPECT_EQ(roles, (std::vector { ColorRole::stringColor, ColorRole::labelColor, ColorRole::keyColor }));
}

// Leading blanks that stop at line ends, tried only at line starts with more than blanks, change
// the colour of nothing but white space.
TEST(SyntaxHighlighter, LineBoundLeadingBlanksAgreeWithTheLiteralRules)
{
    // The pieces mix line ends, other white space and the characters that the rules look for at
    // line starts, so that random joins put blank runs before and between them.
    const QString pieces[] = { u" "_s, u"\t"_s, u"\n"_s, u"\r\n"_s, u"\r"_s, u"\u2028"_s, u"\u2029"_s,
        u"\u0085"_s, u"\f"_s, u"\x0B"_s, u"\u00A0"_s, u"-"_s, u"*"_s, u"+"_s, u">"_s, u"?"_s, u"#"_s, u"%%"_s,
        u"["_s, u"]"_s, u"="_s, u":"_s, u"1"_s, u"."_s, u"a"_s, u"key"_s, u"export "_s, u"graph"_s, u"\""_s,
        u"'"_s, u";"_s };
    // The fixed seed makes a failing text come up again on the next run with the same standard
    // library.
    std::mt19937 random(22);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 60);
    int changed = 0;
    for (int round = 0; round < 400; ++round) {
        QString text;
        for (int piece = length(random); piece > 0; --piece)
            text += pieces[pick(random)];
        for (const AppMode mode : { AppMode::yaml, AppMode::toml, AppMode::ini, AppMode::shell,
                 AppMode::markdown, AppMode::mermaid }) {
            // Both calls return one role per UTF-16 unit, so the same index can be compared in
            // each.
            const auto mended = SyntaxHighlighter::paint(text, SyntaxHighlighter::rules(mode));
            const auto literal
                = SyntaxHighlighter::paint(text, SyntaxHighlighter::rulesWithLiteralBlanks(mode));
            for (qsizetype index = 0; index < text.size(); ++index) {
                const auto at = static_cast<std::size_t>(index);
                if (mended[at] == literal[at])
                    continue;
                ++changed;
                EXPECT_TRUE(text[index].isSpace())
                    << rawValue(mode).toStdString() << " at " << index << " of " << text.toStdString();
            }
        }
    }
    EXPECT_GT(changed, 0); // the texts do reach the runs of blank lines the rewrite is about
}
