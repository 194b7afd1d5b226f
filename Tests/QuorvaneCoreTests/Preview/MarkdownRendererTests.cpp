/*
 * Pins down the HTML the Markdown renderer gives, character for character, so a change in
 * rendering shows up here as a changed expectation. Most tests hand pairs of source and result to
 * a shared helper that renders whole documents; the inline tests call the inline renderer directly
 * and so see no paragraph around the result. Further tests call single steps on their own: setting
 * SVG elements aside, sanitizing them, reading list markers, and making slugs and anchors. The
 * last part holds a small tag scanner that reads markup by a browser's rules; it is tested first
 * and then used to show that hostile text yields no event handler. The tests share no state and
 * can run in any order.
 */
#include "Quorvane/Core/Preview/MarkdownRenderer.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// One source text and the whole output expected for it. The document tests compare it with toHTML,
// InlineEdgeCases with renderInline, so whether the html field holds the enclosing block tags
// depends on the test that uses it.
struct Golden {
    QString markdown;
    QString html;
};

// Compares the complete document, so a missing final newline fails as well. The check is an
// EXPECT, which lets the remaining pairs run after a mismatch, and the trace names the source text
// that failed.
void expectGoldens(std::initializer_list<Golden> goldens)
{
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(golden.markdown.toStdString());
        EXPECT_EQ(MarkdownRenderer::toHTML(golden.markdown), golden.html);
    }
}

// Renders without any block structure: no paragraph tags, no headings or lists. The second
// argument stays empty, and a reference such as [^note] then comes out in its unresolved form,
// <sup>[^note]</sup>.
QString inlineHTML(const QString& text)
{
    return MarkdownRenderer::renderInline(text, {});
}

} // namespace

// Lines of only spaces and tabs count as blank, so they give no empty paragraph.
TEST(MarkdownRenderer, EmptyAndBlankTextsGiveNothing)
{
    expectGoldens({
        { u""_s, u""_s },
        { u"\n \n\t\n"_s, u""_s },
    });
}

// A marker is one to six "#" and then a space; a tab does not do. Closing hashes stay in the text
// but leave no trace in the id. A single "=" or "-" is enough for an underline, and the underline
// is tried before the list: "- item" over "---" is a heading whose id is "item". A title with
// nothing to build a slug from gets no id attribute, and equal titles share one id, with no number
// added.
TEST(MarkdownRenderer, Headings)
{
    expectGoldens({
        { u"# Title ##"_s, u"<h1 id=\"title\">Title ##</h1>\n"_s },
        { u"###### Six"_s, u"<h6 id=\"six\">Six</h6>\n"_s },
        { u"####### seven"_s, u"<p>####### seven</p>\n"_s },
        { u"#x"_s, u"<p>#x</p>\n"_s },
        { u"#\ttab"_s, u"<p>#\ttab</p>\n"_s },
        { u"##"_s, u"<p>##</p>\n"_s },
        { u"## Hello *World*"_s, u"<h2 id=\"hello-world\">Hello <em>World</em></h2>\n"_s },
        { u"# !!!"_s, u"<h1>!!!</h1>\n"_s },
        { u"# Version 1.2 \u00DCber"_s, u"<h1 id=\"version-1-2-\u00FCber\">Version 1.2 \u00DCber</h1>\n"_s },
        { u"Title\n="_s, u"<h1 id=\"title\">Title</h1>\n"_s },
        { u"Sub title\n-"_s, u"<h2 id=\"sub-title\">Sub title</h2>\n"_s },
        { u"- item\n---"_s, u"<h2 id=\"item\">- item</h2>\n"_s },
        { u"# A\n# A"_s, u"<h1 id=\"a\">A</h1>\n<h1 id=\"a\">A</h1>\n"_s },
    });
}

// A rule is exactly three marks, with blanks allowed around them; four hyphens are plain text. An
// underline works only right below a first line, so after "Para" and "line" the "---" is one more
// line of the paragraph. Two blanks at a line's end give a break, even on the last line. Headings,
// quotes, SVG, fences and lists end a paragraph without a blank line, but a line with pipes does
// not.
TEST(MarkdownRenderer, RulesAndParagraphs)
{
    expectGoldens({
        { u"---"_s, u"<hr>\n"_s },
        { u"  ***  \n___"_s, u"<hr>\n<hr>\n"_s },
        { u"----"_s, u"<p>----</p>\n"_s },
        { u"Para\nline\n---"_s, u"<p>Para\nline\n---</p>\n"_s },
        { u"one  \ntwo\nthree  "_s, u"<p>one<br>\ntwo\nthree<br></p>\n"_s },
        { u"a\n# h"_s, u"<p>a</p>\n<h1 id=\"h\">h</h1>\n"_s },
        { u"a\n> q"_s, u"<p>a</p>\n<blockquote>q</blockquote>\n"_s },
        { u"a\n<svg></svg>"_s, u"<p>a</p>\n<div class=\"markdown-svg\">\n<svg/>\n</div>\n"_s },
        { u"a\n```\nx\n```"_s, u"<p>a</p>\n<pre><code>x\n</code></pre>\n"_s },
        { u"a\n* b"_s, u"<p>a</p>\n<ul>\n<li>b</li>\n</ul>\n"_s },
        { u"a\n| b | c |"_s, u"<p>a\n| b | c |</p>\n"_s },
    });
}

// The second line makes the table: it needs three hyphens or more in a cell and as many cells as
// the header, or both lines stay a paragraph. Outer pipes are optional. Body rows are fitted to
// the header's width: with two columns "| 1 | 2 | 3 |" loses its 3, and with three columns "1|2"
// gains an empty cell. A row of one cell ends the table, even a table of one column, and a table
// without rows gets no tbody.
TEST(MarkdownRenderer, Tables)
{
    expectGoldens({
        { u"| A | B |\n|:---|:---:|\n| 1 | 2 | 3 |\n| x |"_s,
            u"<table>\n<thead><tr><th style=\"text-align:left\">A</th><th "
            u"style=\"text-align:center\">B</th></tr>"
            u"</thead>\n<tbody>\n<tr><td style=\"text-align:left\">1</td><td "
            u"style=\"text-align:center\">2</td></tr>\n"
            u"</tbody>\n</table>\n<p>| x |</p>\n"_s },
        { u"a|b|c\n---|---:|---\n1|2"_s,
            u"<table>\n<thead><tr><th>a</th><th "
            u"style=\"text-align:right\">b</th><th>c</th></tr></thead>\n<tbody>\n"
            u"<tr><td>1</td><td style=\"text-align:right\">2</td><td></td></tr>\n</tbody>\n</table>\n"_s },
        { u"| a | b |\n| -- | -- |"_s, u"<p>| a | b |\n| -- | -- |</p>\n"_s },
        { u"| a | b |\n| --- |"_s, u"<p>| a | b |\n| --- |</p>\n"_s },
        { u"| a |\n| --- |\n| b |"_s,
            u"<table>\n<thead><tr><th>a</th></tr></thead>\n</table>\n<p>| b |</p>\n"_s },
        { u"| *x* | `y` |\n| --- | --- |\n| a&b | |"_s,
            u"<table>\n<thead><tr><th><em>x</em></th><th><code>y</code></th></tr></thead>\n<tbody>\n"
            u"<tr><td>a&amp;b</td><td></td></tr>\n</tbody>\n</table>\n"_s },
    });
}

// A checkbox counts only with something after it, so "- [x]" alone keeps its brackets as text. Any
// number or single letter with a dot and a blank starts an ordered item, which is why "J. Smith
// wrote" becomes a list; the numbers themselves are dropped, so a list from 3 gets no start
// attribute. A blank line between items does not split a list, but a change from bullets to
// numbers does. Indented text joins the item above after a break, and unindented text ends the
// list.
TEST(MarkdownRenderer, Lists)
{
    expectGoldens({
        { u"- [x] done\n- [ ] todo\n- [X] Big\n- [x]"_s,
            u"<ul>\n<li class=\"task-item\"><input type=\"checkbox\" disabled checked> done</li>\n"
            u"<li class=\"task-item\"><input type=\"checkbox\" disabled> todo</li>\n"
            u"<li class=\"task-item\"><input type=\"checkbox\" disabled checked> Big</li>\n"
            u"<li>[x]</li>\n</ul>\n"_s },
        { u"- a\n  - b\n    more\n\n- c"_s,
            u"<ul>\n<li>a<ul>\n<li>b<br>more</li>\n</ul>\n</li>\n<li>c</li>\n</ul>\n"_s },
        { u"* a\n\n\n* b"_s, u"<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"_s },
        { u"3. three\nb. bee\n10. ten"_s, u"<ol>\n<li>three</li>\n<li>bee</li>\n<li>ten</li>\n</ol>\n"_s },
        { u"J. Smith wrote"_s, u"<ol>\n<li>Smith wrote</li>\n</ol>\n"_s },
        { u"- a\n1. b"_s, u"<ul>\n<li>a</li>\n</ul>\n<ol>\n<li>b</li>\n</ol>\n"_s },
        { u"- a\ncontinued?"_s, u"<ul>\n<li>a</li>\n</ul>\n<p>continued?</p>\n"_s },
        { u"+ a\n\tdeeper"_s, u"<ul>\n<li>a<br>deeper</li>\n</ul>\n"_s },
        { u"1. one\n   1. sub\n2. two"_s,
            u"<ol>\n<li>one<ol>\n<li>sub</li>\n</ol>\n</li>\n<li>two</li>\n</ol>\n"_s },
        { u"-a"_s, u"<p>-a</p>\n"_s },
        { u"ab. c"_s, u"<p>ab. c</p>\n"_s },
    });
}

// A quote runs on through lines without a marker until a blank line. Its content gets no block
// parsing, so "#" and "-" inside show as text. The marker needs the blank after ">".
TEST(MarkdownRenderer, BlockQuotes)
{
    expectGoldens({
        { u"> one\ntwo\n> three\n\nafter"_s, u"<blockquote>one\ntwo\nthree</blockquote>\n<p>after</p>\n"_s },
        { u"> # not heading\n> - nor list"_s, u"<blockquote># not heading\n- nor list</blockquote>\n"_s },
        { u">no blank"_s, u"<p>&gt;no blank</p>\n"_s },
    });
}

// A fence closes only with its own character, so backticks inside "~~~" are code, yet three
// backticks close a fence opened with four. Without a closing fence the code runs to the end of
// the text. The name after the fence goes into a class attribute and must be escaped there, quotes
// included. Mermaid is recognised in any case and loses the blank lines around the diagram.
TEST(MarkdownRenderer, Fences)
{
    expectGoldens({
        { u"~~~\ncode\n```\nmore\n~~~\nafter"_s,
            u"<pre><code>code\n```\nmore\n</code></pre>\n<p>after</p>\n"_s },
        { u"```js\nlet a = 1 < 2;\n\n# no heading"_s,
            u"<pre><code class=\"language-js\">let a = 1 &lt; 2;\n\n# no heading\n</code></pre>\n"_s },
        { u"```Mermaid\n\ngraph TD\n  A-->B\n\n```"_s,
            u"<pre class=\"mermaid\">graph TD\n  A--&gt;B</pre>\n"_s },
        { u"~~~mmd\npie\n~~~"_s, u"<pre class=\"mermaid\">pie</pre>\n"_s },
        { u"```Swift Code\n  x\n```"_s, u"<pre><code class=\"language-Swift Code\">  x\n</code></pre>\n"_s },
        { u"````\nx\n```\ny"_s, u"<pre><code>x\n</code></pre>\n<p>y</p>\n"_s },
        { u"```\"><b>\n```"_s, u"<pre><code class=\"language-&quot;&gt;&lt;b&gt;\"></code></pre>\n"_s },
    });
}

// Three outcomes: an accepted element is written out inside a div; a closed but refused one falls
// back to a paragraph of escaped source; one that never closes becomes an error box. The message
// names the tag left unfinished if there is one, otherwise the svg block. The error box takes in
// the rest of the document, so "text" after the blank line does not appear, and no newline follows
// it.
TEST(MarkdownRenderer, RawSVGBlocks)
{
    expectGoldens({
        { u"<svg width=\"10\"><rect/></svg>"_s,
            u"<div class=\"markdown-svg\">\n<svg width=\"10\"><rect/></svg>\n</div>\n"_s },
        { u"  <SVG>\n<circle r=\"1\"/>\n</SVG>  \nafter"_s,
            u"<div class=\"markdown-svg\">\n<svg>\n<circle r=\"1\"/>\n</svg>\n</div>\n<p>after</p>\n"_s },
        // Read as XML: an end tag of another case is no end tag.
        { u"<SVG><g/></svg>"_s, u"<p>&lt;SVG&gt;&lt;g/&gt;&lt;/svg&gt;</p>\n"_s },
        { u"<svg onload=\"x()\"></svg>"_s, u"<p>&lt;svg onload=&quot;x()&quot;&gt;&lt;/svg&gt;</p>\n"_s },
        { u"<svg><script>x</script>\n</svg>"_s,
            u"<p>&lt;svg&gt;&lt;script&gt;x&lt;/script&gt;\n&lt;/svg&gt;</p>\n"_s },
        { u"<svg>\n<rect width=\"1\""_s,
            u"<div class=\"markdown-render-error\">\n<strong>SVG render error</strong>\n<div>The "
            u"&lt;rect&gt; tag was "
            u"started but never completed before the end of the file.</div>\n</div>"_s },
        { u"<svg>\n<rect/>\n\ntext"_s,
            u"<div class=\"markdown-render-error\">\n<strong>SVG render error</strong>\n<div>The &lt;svg&gt; "
            u"block was "
            u"started but never closed with &lt;/svg&gt; before the end of the file.</div>\n</div>"_s },
    });
}

// Definitions are taken out of the text and listed in the order they first appear. A repeated
// label replaces the text but keeps its place, so [^1] is still first with "Replaced". The number
// shown is the place in that list, not the order of use: [^!?] shows 3 because [^] was defined
// between them. A label with a blank can be defined but never referred to, hence "[^n b]" stays as
// typed. A reference without a definition keeps its brackets and gets no link.
TEST(MarkdownRenderer, Footnotes)
{
    expectGoldens({
        { u"See[^1], [^x] and [^!?] and [^n b].\n\n[^1]: First\n  more\n[^]: Empty label\n[^!?]: Punct\n"
          u"[^1]: Replaced"_s,
            u"<p>See<sup id=\"fnref-1\"><a href=\"#fn-1\">1</a></sup>, <sup>[^x]</sup> and "
            u"<sup id=\"fnref---\"><a href=\"#fn---\">3</a></sup> and [^n b].</p>\n"
            u"<section class=\"footnotes\">\n<hr>\n<ol>\n"
            u"<li id=\"fn-1\">Replaced <a class=\"footnote-backref\" "
            u"href=\"#fnref-1\">\u21A9\uFE0E</a></li>\n"
            u"<li id=\"fn-note\">Empty label <a class=\"footnote-backref\" "
            u"href=\"#fnref-note\">\u21A9\uFE0E</a></li>\n"
            u"<li id=\"fn---\">Punct <a class=\"footnote-backref\" href=\"#fnref---\">\u21A9\uFE0E</a></li>\n"
            u"</ol>\n</section>\n"_s },
        { u"[^a]: *one*\n  two\n\tthree\nfour\n[^x]\n[^y]:"_s,
            u"<p>four\n<sup>[^x]</sup></p>\n<section class=\"footnotes\">\n<hr>\n<ol>\n"
            u"<li id=\"fn-a\"><em>one</em><br>two<br>three <a class=\"footnote-backref\" "
            u"href=\"#fnref-a\">\u21A9\uFE0E</a>"
            u"</li>\n<li id=\"fn-y\"> <a class=\"footnote-backref\" href=\"#fnref-y\">\u21A9\uFE0E</a></li>\n"
            u"</ol>\n</section>\n"_s },
        { u"x[^a&b]\n\n[^a&b]: amp\n[^two words]: w"_s,
            u"<p>x<sup id=\"fnref-a-b\"><a href=\"#fn-a-b\">1</a></sup></p>\n"
            u"<section class=\"footnotes\">\n<hr>\n<ol>\n"
            u"<li id=\"fn-a-b\">amp <a class=\"footnote-backref\" href=\"#fnref-a-b\">\u21A9\uFE0E</a></li>\n"
            u"<li id=\"fn-two-words\">w <a class=\"footnote-backref\" "
            u"href=\"#fnref-two-words\">\u21A9\uFE0E</a></li>\n"
            u"</ol>\n</section>\n"_s },
    });
}

// Lines split at the line feed alone, so the carriage return stays as the last character of each
// line. Headings and list items carry it along in their text. Lines that must match as a whole do
// not match: "---" is no rule, the delimiter row makes no table, and a line with only the carriage
// return is not blank, so it opens a paragraph.
TEST(MarkdownRenderer, CarriageReturnLineFeedDocument)
{
    expectGoldens({
        { u"# T\r\n\r\n---\r\n- a\r\n"_s,
            u"<h1 id=\"t\">T\r</h1>\n<p>\r\n---\r</p>\n<ul>\n<li>a\r</li>\n</ul>\n"_s },
        { u"| a | b |\r\n| --- | --- |\r\n"_s, u"<p>| a | b |\r\n| --- | --- |\r</p>\n"_s },
    });
}

// The two differ in how they treat other characters. An anchor turns each into its own hyphen, so
// "!?." gives three, and falls back to "note" when the label is empty. A slug lowers the case,
// merges runs into one hyphen and trims the ends, which can leave nothing, as with "--".
TEST(MarkdownRenderer, FootnoteAnchorsAndSlugs)
{
    EXPECT_EQ(MarkdownRenderer::footnoteAnchorID(u"two words"), u"two-words"_s);
    EXPECT_EQ(MarkdownRenderer::footnoteAnchorID(u"!?."), u"---"_s);
    EXPECT_EQ(MarkdownRenderer::footnoteAnchorID(u""), u"note"_s);
    // The last character is a digit outside the basic plane, stored as two UTF-16 units. It
    // survives only when the label is read by code point; unit by unit it would turn into two
    // hyphens.
    EXPECT_EQ(MarkdownRenderer::footnoteAnchorID(u"a_b-c\U0001D7D8"), u"a_b-c\U0001D7D8"_s);
    EXPECT_EQ(MarkdownRenderer::slug(u"  Hello,  World! "), u"hello-world"_s);
    EXPECT_EQ(MarkdownRenderer::slug(u"--"), u""_s);
}

// A code span does not shield its content: emphasis and addresses inside it are still marked up.
// Bold may cross a line break, but single-star emphasis and strikethrough may not, and marks
// inside a word such as 2*3*4 do nothing. A target with a blank in it makes no link. An address
// used as link text is linked again, which puts one anchor inside another. An address right after
// a single quote is left alone, unlike one after a double quote or angle bracket.
TEST(MarkdownRenderer, InlineEdgeCases)
{
    const std::initializer_list<Golden> cases {
        { u"a & b < c > d \"q\" 'x'"_s, u"a &amp; b &lt; c &gt; d &quot;q&quot; 'x'"_s },
        { u"`*x* http://a.b`"_s, u"<code><em>x</em> <a href=\"http://a.b\">http://a.b</a></code>"_s },
        { u"2*3*4 and snake_case_name"_s, u"2*3*4 and snake_case_name"_s },
        { u"**bold\nstill**"_s, u"<strong>bold\nstill</strong>"_s },
        { u"*a\nb*"_s, u"*a\nb*"_s },
        { u"~~a~~ ~~b\nc~~"_s, u"<del>a</del> ~~b\nc~~"_s },
        { u"__strong__ and _em_"_s, u"<strong>strong</strong> and <em>em</em>"_s },
        { u"![alt](http://x/a.png) [t](http://y)"_s,
            u"<img src=\"http://x/a.png\" alt=\"alt\"> <a href=\"http://y\">t</a>"_s },
        { u"![](a.png)"_s, u"<img src=\"a.png\" alt=\"\">"_s },
        { u"[http://a.io](http://a.io)"_s,
            u"<a href=\"http://a.io\"><a href=\"http://a.io\">http://a.io</a></a>"_s },
        { u"[a](b c) [a](b \"t\")"_s, u"[a](b c) [a](b &quot;t&quot;)"_s },
        // An address stops at a quote or an angle bracket, which the escaped text spells as entities.
        { u"say \"http://q.io\" now"_s, u"say &quot;<a href=\"http://q.io\">http://q.io</a>&quot; now"_s },
        { u"<http://q.io/a>b 'https://r.io'"_s,
            u"&lt;<a href=\"http://q.io/a\">http://q.io/a</a>&gt;b 'https://r.io'"_s },
        { u"go https://a.b/c?d=1&e now"_s,
            u"go <a href=\"https://a.b/c?d=1&amp;e\">https://a.b/c?d=1&amp;e</a> now"_s },
        { u"a <svg><g/></svg> b <SVG></SVG> c"_s,
            u"a <span class=\"markdown-svg\"><svg><g/></svg></span> b <span class=\"markdown-svg\"><svg/></span> c"_s },
        { u"QUORVANERAWSVG0TOKEN <svg></svg>"_s,
            u"QUORVANERAWSVG0TOKEN <span class=\"markdown-svg\"><svg/></span>"_s },
        { u"x <svg onload=\"a()\"></svg> <svg>ok</svg>"_s,
            u"x &lt;svg onload=&quot;a()&quot;&gt;&lt;/svg&gt; <span class=\"markdown-svg\"><svg>ok</svg></span>"_s },
        { u"[^note]"_s, u"<sup>[^note]</sup>"_s },
    };
    // expectGoldens does not fit here, since it renders whole documents and would put a paragraph
    // around each result.
    for (const Golden& golden : cases) {
        SCOPED_TRACE(golden.markdown.toStdString());
        EXPECT_EQ(inlineHTML(golden.markdown), golden.html);
    }
}

TEST(MarkdownRenderer, SafeSVGElementsGetTokensNoSourceCanHold)
{
    // The element in the middle has a handler and is refused, so it stays in the text as written
    // and takes up no token.
    const QString source = u"a <svg>1</svg> <svg onclick=\"x\"></svg> <svg>2</svg>"_s;
    const MarkdownRenderer::RawSVGPlaceholders placeholders
        = MarkdownRenderer::extractRawSVGPlaceholders(source);
    // This has to be an ASSERT: the lines below index the first two entries, which must not happen
    // when fewer were found.
    ASSERT_EQ(placeholders.svgs.size(), 2u);
    const auto& [first, firstSVG] = placeholders.svgs[0];
    const auto& [second, secondSVG] = placeholders.svgs[1];
    // Apart from the tokens the text is unchanged, and the entries follow the order of the source.
    // Putting each element back where its token stands relies on both.
    EXPECT_EQ(placeholders.text, u"a "_s + first + u" <svg onclick=\"x\"></svg> "_s + second);
    EXPECT_EQ(firstSVG, u"<svg>1</svg>"_s);
    EXPECT_EQ(secondSVG, u"<svg>2</svg>"_s);
    EXPECT_NE(first, second);
    // Drawn afresh for every text: a token seen once cannot be written into the next.
    EXPECT_NE(MarkdownRenderer::extractRawSVGPlaceholders(source).svgs[0].first, first);
    // The token is framed by two private-use characters, so its ends can be told from the text
    // around it.
    EXPECT_TRUE(first.startsWith(QChar(0xE000)) && first.endsWith(QChar(0xE001)));
    // A copy of a token from an earlier text is only text.
    EXPECT_EQ(inlineHTML(first + u" <svg>3</svg>"_s),
        first + u" <span class=\"markdown-svg\"><svg>3</svg></span>"_s);
}

// Escaping the title and the three javascript: fixes.
TEST(MarkdownRenderer, ScriptLinkAndImageTargetsStayText)
{
    // Browsers drop control characters and blanks ahead of a scheme, so U+0001 and U+001F before
    // "javascript:" must not hide it, and neither may its case. The check is for the scheme
    // itself, not for words that resemble it: "java-script:" still makes a link, and a data: image
    // is kept.
    expectGoldens({
        { u"[x](javascript:alert(1))"_s, u"<p>[x](javascript:alert(1))</p>\n"_s },
        { u"[x](JavaScript:alert)"_s, u"<p>[x](JavaScript:alert)</p>\n"_s },
        { u"[x](\u0001\u001Fjavascript:alert)"_s, u"<p>[x](\u0001\u001Fjavascript:alert)</p>\n"_s },
        { u"![i](javascript:x)"_s, u"<p>![i](javascript:x)</p>\n"_s },
        { u"![d](data:image/png;base64,AAA=)"_s,
            u"<p><img src=\"data:image/png;base64,AAA=\" alt=\"d\"></p>\n"_s },
        { u"[x](java-script:y)"_s, u"<p><a href=\"java-script:y\">x</a></p>\n"_s },
    });
}

// Raw SVG is read as XML and written out from the tree: drawings come out in one spelling, and
// anything but drawing elements, their presentation attributes and web or in-page links is refused.
TEST(MarkdownRenderer, SanitizedRawSVGKeepsOnlyDrawings)
{
    struct Case {
        QString svg;
        // The exact text written for an accepted drawing, or nullopt for a refused one. Comparing
        // the optional as a whole tests both the decision and the spelling.
        std::optional<QString> written;
    };
    // The check must work on decoded values: "&#106;ava&#x09;script&#58;x" hides its scheme until
    // the references are read. Animations need their own rule, because animating href could give a
    // link a target after its own attribute passed. An accepted "\r\n" comes out as "\n", since
    // reading XML normalises line ends. "&nbsp;" is refused because XML does not define it, and
    // U+017F because case folding would turn it into an "s" and let it pass for svg.
    const Case cases[] = {
        // Accepted, re-serialised: namespaces dropped, names in SVG's case, comments gone, childless
        // elements closed at once, text and values escaped once whatever the source wrote.
        { u"\n <svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
          "viewBox=\"0 0 10 10\"><defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"></stop>"
          "</linearGradient></defs><!-- note --><rect width=\"10\" height=\"10\" fill=\"url(#g)\"/>"
          "<use xlink:href=\"#g\"/></svg>\n"_s,
            u"<svg viewBox=\"0 0 10 10\"><defs><linearGradient id=\"g\"><stop offset=\"0\" "
            u"stop-color=\"red\"/>"
            "</linearGradient></defs><rect width=\"10\" height=\"10\" fill=\"url(#g)\"/><use xlink:href=\"#g\"/></svg>"_s },
        { u"<SVG VIEWBOX=\"0 0 1 1\"><LINEARGRADIENT/><use xlink:href=\"#a\"/></SVG>"_s,
            u"<svg viewBox=\"0 0 1 1\"><linearGradient/><use xlink:href=\"#a\"/></svg>"_s },
        { u"<svg><text x=\"1\">a &lt; b &amp; &#x3C;c&gt; \"q\"</text><title>t &lt;i&gt;</title></svg>"_s,
            u"<svg><text x=\"1\">a &lt; b &amp; &lt;c&gt; &quot;q&quot;</text><title>t &lt;i&gt;</title></svg>"_s },
        { u"<svg><![CDATA[</svg><img src=x onerror=alert(1)>]]></svg>"_s,
            u"<svg>&lt;/svg&gt;&lt;img src=x onerror=alert(1)&gt;</svg>"_s },
        { u"<svg><a href=\" https://x/?a=1&amp;b=&#34;2&#34;\"><rect/></a><a href=\"#top\">t</a></svg>"_s,
            u"<svg><a href=\" https://x/?a=1&amp;b=&quot;2&quot;\"><rect/></a><a href=\"#top\">t</a></svg>"_s },
        { u"<svg>\r\n<rect style=\"fill:red\"><animate attributeName=\"opacity\" from=\"0\" to=\"1\" "
          u"dur=\"1s\"/>"
          "</rect>\r\n</svg>"_s,
            u"<svg>\n<rect style=\"fill:red\"><animate attributeName=\"opacity\" from=\"0\" to=\"1\" "
            u"dur=\"1s\"/>"
            "</rect>\n</svg>"_s },
        // A foreign element lets the HTML parser out of SVG: the frame's script runs at once.
        { u"<svg><p><iframe srcdoc=\"&lt;script&gt;parent.document.body.innerHTML='PWNED'&lt;/script&gt;\">"
          "</iframe></p></svg>"_s,
            std::nullopt },
        { u"<svg><p><iframe src=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\"></iframe></p></svg>"_s,
            std::nullopt },
        // Scripts, handlers, foreign content and style sheets.
        { u"<svg><script>x</script></svg>"_s, std::nullopt },
        { u"<svg onload=\"x()\"/>"_s, std::nullopt },
        { u"<svg><rect ONCLICK=\"x()\"/></svg>"_s, std::nullopt },
        { u"<svg><foreignObject><div xmlns=\"http://www.w3.org/1999/xhtml\"/></foreignObject></svg>"_s,
            std::nullopt },
        { u"<svg><html:p xmlns:html=\"http://www.w3.org/1999/xhtml\"/></svg>"_s, std::nullopt },
        { u"<svg><style>body { display: none }</style></svg>"_s, std::nullopt },
        { u"<svg><title><g/></title></svg>"_s, std::nullopt },
        { u"<svg><x:rect/></svg>"_s, std::nullopt },
        { u"<svg><rect data-x=\"1\"/></svg>"_s, std::nullopt },
        { u"<svg><a target=\"_blank\" href=\"https://x\"/></svg>"_s, std::nullopt },
        // Links anywhere but the web or the page, however the scheme is spelt.
        { u"<svg><a href=\"JAVASCRIPT:x\"/></svg>"_s, std::nullopt },
        { u"<svg><a href=\"&#106;ava&#x09;script&#58;x\">x</a></svg>"_s, std::nullopt },
        { u"<svg><a href=\" \tjav&#10;ascript:x\">x</a></svg>"_s, std::nullopt },
        { u"<svg xmlns:l=\"http://www.w3.org/1999/xlink\"><a l:href=\"data:text/html,x\"/></svg>"_s,
            std::nullopt },
        { u"<svg><image href=\"file:///etc/hostname\"/></svg>"_s, std::nullopt },
        { u"<svg><a href=\"//example.com/\"/></svg>"_s, std::nullopt },
        { u"<svg><a href=\"\"/></svg>"_s, std::nullopt },
        { u"<svg><a><set attributeName=\"href\" to=\"javascript:x\"/></a></svg>"_s, std::nullopt },
        { u"<svg><a><animate attributeName=\"XLINK:HREF\" values=\"javascript:x\"/></a></svg>"_s,
            std::nullopt },
        // Not XML, or more than one SVG element.
        { u"<svg><rect width=10></svg>"_s, std::nullopt },
        { u"<svg>&nbsp;</svg>"_s, std::nullopt },
        { u"<svg>< SCRIPT >x</svg>"_s, std::nullopt },
        { u"<svg/onload=alert(1)></svg>"_s, std::nullopt },
        { u"<svg width=\"1\"onload=\"alert(1)\"></svg>"_s, std::nullopt },
        { u"<svg></svg><svg></svg>"_s, std::nullopt },
        { u"<svg>"_s, std::nullopt },
        { u"x<svg></svg>"_s, std::nullopt },
        { u"<\u017Fvg></svg>"_s, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.svg.toStdString());
        EXPECT_EQ(MarkdownRenderer::sanitizedRawSVG(c.svg), c.written);
    }
}

// A refused SVG shows as its escaped source, as a block and inline alike.
TEST(MarkdownRenderer, RefusedRawSVGShowsAsText)
{
    // An iframe inside a p would leave SVG for HTML, so the whole element is refused, not just the
    // foreign part.
    const QString attack
        = u"<svg><p><iframe srcdoc=\"&lt;script&gt;parent.document.body.innerHTML='PWNED'&lt;/script&gt;\">"
          "</iframe></p></svg>"_s;
    // The source's own "&lt;" becomes "&amp;lt;". Without this second escaping the page would show
    // "<" where the author typed an entity.
    const QString escaped
        = u"&lt;svg&gt;&lt;p&gt;&lt;iframe srcdoc=&quot;&amp;lt;script&amp;gt;parent.document.body"
          ".innerHTML='PWNED'&amp;lt;/script&amp;gt;&quot;&gt;&lt;/iframe&gt;&lt;/p&gt;&lt;/svg&gt;"_s;
    EXPECT_EQ(MarkdownRenderer::toHTML(attack), u"<p>"_s + escaped + u"</p>\n"_s);
    // Refusing one element must not affect the next: the small drawing after it is still set aside
    // and shown.
    EXPECT_EQ(inlineHTML(u"a "_s + attack + u" <svg><g/></svg>"_s),
        u"a "_s + escaped + u" <span class=\"markdown-svg\"><svg><g/></svg></span>"_s);
    // HTML takes a "/" after the tag name as a separator, which would make onload an attribute.
    // XML does not, so the element is refused and escaped.
    EXPECT_EQ(MarkdownRenderer::toHTML(u"<svg/onload=alert(1)></svg>"),
        u"<p>&lt;svg/onload=alert(1)&gt;&lt;/svg&gt;</p>\n"_s);
}

// Each start tag pairs with the first end tag after it (an inner SVG element cuts its outer one
// short, which then is no XML); start tags without one stay text. Many of them in one block used
// to make the search quadratic.
TEST(MarkdownRenderer, SetAsidePairsEachStartTagWithTheNextEndTag)
{
    EXPECT_EQ(inlineHTML(u"<svg>a</svg> <svg b"_s),
        u"<span class=\"markdown-svg\"><svg>a</svg></span> &lt;svg b"_s);
    // The outer start tag takes the inner end tag, and "<svg><svg>x</svg>" is not well formed. The
    // search then goes on behind that piece, so the inner element is not tried by itself and the
    // left-over end tag is text too.
    EXPECT_EQ(inlineHTML(u"<svg><svg>x</svg></svg>"_s), u"&lt;svg&gt;&lt;svg&gt;x&lt;/svg&gt;&lt;/svg&gt;"_s);
    // The tag name has to end after "svg"; a longer name that merely begins with it starts no
    // element.
    EXPECT_EQ(inlineHTML(u"<svgx></svg>"_s), u"&lt;svgx&gt;&lt;/svg&gt;"_s);

    // Forty thousand start tags make 200,000 characters, enough for a search that rescans the rest
    // of the text at each tag to become very slow.
    QString many;
    QString expected;
    for (int i = 0; i < 40000; ++i) {
        many += u"<svg "_s;
        expected += u"&lt;svg "_s;
    }
    // Here the only end tag stands behind all the start tags, so it is far away from the first
    // one, and what lies between is no XML.
    EXPECT_EQ(inlineHTML(many + u"</svg>"_s), expected + u"&lt;/svg&gt;"_s);
    // Here the only end tag stands before the open ones. Each of them has nothing to find, the
    // case where searching anew to the end of the text costs the most.
    EXPECT_EQ(
        inlineHTML(u"<svg></svg>"_s + many), u"<span class=\"markdown-svg\"><svg/></span>"_s + expected);
}

TEST(MarkdownRenderer, ListTokens)
{
    using MarkdownRenderer::ListKind;
    using MarkdownRenderer::ListTask;
    using MarkdownRenderer::ListToken;
    // The indentation is 4 for the tab, 1 for the blank and 1 for the no-break space, which makes
    // 6.
    EXPECT_EQ(MarkdownRenderer::parseListToken(u"\t \u00A0- x"), (ListToken { 6, ListKind::ul, u"x"_s, {} }));
    // U+0663 is an Arabic-Indic digit: numbers in markers are not limited to 0 to 9.
    EXPECT_EQ(MarkdownRenderer::parseListToken(u"\u0663. x"), (ListToken { 0, ListKind::ol, u"x"_s, {} }));
    // The blank after the brackets is enough to make this a task, with empty text. The token's own
    // text still holds the brackets, and the task carries what follows them.
    EXPECT_EQ(MarkdownRenderer::parseListToken(u"* [ ] "),
        (ListToken { 0, ListKind::ul, u"[ ] "_s, ListTask { false, u""_s } }));
    EXPECT_EQ(MarkdownRenderer::parseListToken(u"1.x"), std::nullopt);
    // With the blank the marker stands even though no text follows. The next case, without it, is
    // no list item at all.
    EXPECT_EQ(MarkdownRenderer::parseListToken(u"a. "), (ListToken { 0, ListKind::ol, u""_s, {} }));
    EXPECT_EQ(MarkdownRenderer::parseListToken(u"a."), std::nullopt);
    // Two tabs at 4 each and one blank give 9; counting stops at the first character that is not a
    // blank.
    EXPECT_EQ(MarkdownRenderer::indentationWidth(u"\t\t x"), 9);
}

namespace {

// Just the blanks HTML itself knows. QChar::isSpace also accepts others, such as the no-break
// space, and would end names and values where a browser reads on.
bool isHTMLSpace(QChar unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\f' || unit == u'\r';
}

// A browser opens a tag only when an ASCII letter follows "<" or "</"; before anything else the
// bracket is text.
bool isASCIILetter(QChar unit)
{
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

// The attribute names of every tag in the markup, as a browser's tokenizer reads them: a value
// ends only at its own quote (or, unquoted, at a blank or ">"), and a quote that ends one early
// starts the next attribute right there. Text of script and style elements is skipped.
QStringList attributeNames(QStringView html)
{
    // Names come in document order, in lower case and with repeats kept, so callers can compare
    // the list directly.
    QStringList names;
    // The one cursor for the whole scan. It only moves forward, which is what makes the nested
    // loops end on any input, unfinished tags included.
    qsizetype at = 0;
    const qsizetype size = html.size();
    // A "/" inside a tag separates attributes just as a blank does, so "<svg/onload=x>" has an
    // attribute named onload.
    const auto skipSpaces = [&] {
        while (at < size && (isHTMLSpace(html[at]) || html[at] == u'/'))
            ++at;
    };
    while ((at = html.indexOf(u'<', at)) >= 0) {
        ++at;
        // Tags inside a comment do not count, so the scan jumps to its end. Searching from the "!"
        // lets "<!-->" close at once, as it does in a browser. Stepping one past the match leaves
        // "->", which has no "<" and so opens nothing.
        if (at < size && html[at] == u'!') {
            const bool comment = html.sliced(at).startsWith(u"!--");
            const qsizetype end = comment ? html.indexOf(u"-->", at) : html.indexOf(u'>', at);
            at = end < 0 ? size : end + 1;
            continue;
        }
        // End tags go through the same attribute loop, so a name written in one is reported too.
        if (at < size && html[at] == u'/')
            ++at;
        // The cursor already stands behind the "<", so going on loses nothing: in "<<b>" the
        // second bracket is found next and opens the tag.
        if (at >= size || !isASCIILetter(html[at]))
            continue;
        const qsizetype nameStart = at;
        while (at < size && !isHTMLSpace(html[at]) && html[at] != u'/' && html[at] != u'>')
            ++at;
        const QString tag = html.sliced(nameStart, at - nameStart).toString().toLower();
        for (;;) {
            skipSpaces();
            if (at >= size || html[at] == u'>')
                break;
            // The character here is no blank, "/" or ">", so taking it unseen gives a name of at
            // least one character and keeps the loop moving.
            const qsizetype attributeStart = at;
            ++at; // a first "=" belongs to the name
            while (at < size && !isHTMLSpace(html[at]) && html[at] != u'/' && html[at] != u'>'
                && html[at] != u'=')
                ++at;
            names.append(html.sliced(attributeStart, at - attributeStart).toString().toLower());
            while (at < size && isHTMLSpace(html[at]))
                ++at;
            // An attribute without a value. The cursor already stands at the next name or at the
            // end of the tag, so nothing more is to be skipped.
            if (at >= size || html[at] != u'=')
                continue;
            ++at;
            while (at < size && isHTMLSpace(html[at]))
                ++at;
            // Only the same kind of quote ends the value, and a ">" inside it does not end the
            // tag. No blank is needed afterwards: in src="x"alt='y' the name alt starts right
            // behind the quote. A quote that never closes takes in the rest of the text.
            if (at < size && (html[at] == u'"' || html[at] == u'\'')) {
                const qsizetype close = html.indexOf(html[at], at + 1);
                at = close < 0 ? size : close + 1;
            } else {
                // Without quotes a "/" belongs to the value, so in href=a/b=c the whole of "a/b=c"
                // is the value and no attribute b appears.
                while (at < size && !isHTMLSpace(html[at]) && html[at] != u'>')
                    ++at;
            }
        }
        ++at;
        if (tag == u"script" || tag == u"style") {
            const qsizetype end = html.indexOf(u"</"_s + tag, at, Qt::CaseInsensitive);
            at = end < 0 ? size : end;
        }
    }
    return names;
}

// Takes in every name that starts with "on", whether or not a browser knows such an event, so it
// can report too much rather than miss one. Names arrive in lower case, hence ONCLICK is found as
// well.
QStringList eventHandlers(QStringView html)
{
    QStringList handlers;
    for (const QString& name : attributeNames(html)) {
        if (name.startsWith(u"on"))
            handlers.append(name);
    }
    return handlers;
}

} // namespace

// The scanner is checked by itself first: if it overlooked handlers, the test that expects none
// would pass without proving anything.
TEST(MarkdownRenderer, AttributeScanReadsTagsAsABrowserDoes)
{
    // "<b</p>" is a tag "b<" with an attribute "p".
    EXPECT_EQ(attributeNames(u"<p>a<b</p><img src=\"x\"alt='y' data-z=w onerror=f()>"),
        (QStringList { u"p"_s, u"src"_s, u"alt"_s, u"data-z"_s, u"onerror"_s }));
    // The src value ends at the quote after "id=", so it is just "<svg id=". What follows is read
    // as the attributes a, onerror and b", which is how an element put back inside a quoted value
    // would free its handler.
    EXPECT_EQ(eventHandlers(u"<img src=\"<svg id=\"a onerror='x' b\"/>\" alt=\"i\">"),
        QStringList { u"onerror"_s });
    EXPECT_EQ(
        eventHandlers(u"<!-- <img onerror=x> --><script>'<img onload=y>'</script><code>onclick=z</code>"),
        QStringList());
}

// Text the author wrote where a set-aside SVG element or an address lands inside a tag: in every
// block form, nothing comes out as an event handler.
TEST(MarkdownRenderer, HostileTextMakesNoEventHandler)
{
    // Uses single quotes outside and entities inside, so the text holds no double quote and can
    // sit within a double-quoted attribute.
    const QString handler = u"onerror='document.body.style.background=&quot;red&quot;'"_s;
    // Read where it stands, the element has a single id whose value contains the handler text.
    // Placed inside another double-quoted attribute, the quote after "id=" would end that
    // attribute and leave onerror as a real one.
    const QString svg = u"<svg id=\"a "_s + handler + u" b\"></svg>"_s;
    const QString inlineForms[] = {
        // A copy of the stand-in the renderer once used, beside an SVG element whose attribute would
        // close the one it was put back into.
        u"Look "_s + svg + u" here ![i](QUORVANERAWSVG0TOKEN)"_s,
        u"Look "_s + svg + u" here [l](QUORVANERAWSVG0TOKEN) ![QUORVANERAWSVG0TOKEN](p.png)"_s,
        u"x <svg id=\"QUORVANERAWSVG1TOKEN\"></svg> "_s + svg,
        u"x <svg id=\"\uE000svg1-0\uE001\"></svg> "_s + svg,
        // The element itself carried into an image's source or alt text, a link's target, an address.
        u"![i]("_s + svg + u")"_s,
        u"!["_s + svg + u"](p.png)"_s,
        u"[l]("_s + svg + u")"_s,
        u"see http://x/"_s + svg + u" now"_s,
        // Addresses written inside what the image and link passes make.
        u"![a](zhttp://x/onerror='document.body.style.background=\"red\"'/)"_s,
        u"![zhttp://x/onerror='document.body.style.background=\"red\"'/](p.png)"_s,
        u"[a](zhttp://x/onerror='alert(1)'/) [zhttp://x/onerror='alert(2)'/](p)"_s,
        u"![x](http://a/b\"onerror=\"alert(1)) ![http://a\" onerror=\"alert(1)](p.png)"_s,
        // A link or a footnote reference made inside an image's alt text or source.
        u"![[a](x)](onerror=alert(1)//)"_s,
        u"![a](b[^n]onerror=alert(1)//) ![[^n] onerror=alert(1)//](p)"_s,
        u"![**a** \"b\" `c`](p.png) [x](y_z_)"_s,
    };
    for (const QString& form : inlineForms) {
        // Puts the form into each kind of block that renders inline text: paragraph, heading,
        // table cell, list item, task, quote and footnote. The heading matters doubly, since its
        // text also feeds the id attribute.
        const QString wrapped[] = {
            form,
            u"# "_s + form,
            u"| h | i |\n|---|---|\n| "_s + form + u" | c |"_s,
            u"- "_s + form,
            u"1. [ ] "_s + form,
            u"> "_s + form,
            u"text[^m]\n\n[^m]: "_s + form,
        };
        for (const QString& markdown : wrapped) {
            SCOPED_TRACE(markdown.toStdString());
            // The added definition makes the forms with [^n] resolve. A resolved reference brings
            // markup with quotes of its own, a harder case inside an alt text or a source than the
            // bare brackets.
            const QString html = MarkdownRenderer::toHTML(markdown + u"\n\n[^n]: note"_s);
            EXPECT_EQ(eventHandlers(html), QStringList()) << html.toStdString();
            // No input holds U+FFFC, so finding one would mean that something from the rendering
            // itself was left in the output.
            EXPECT_FALSE(html.contains(QChar(0xFFFC)));
        }
    }
    // The safe element itself still shows where it was written.
    EXPECT_EQ(inlineHTML(u"*a <svg><g/></svg>* ![i](<svg></svg>) ![<svg></svg>](p) http://x/<svg></svg>"_s),
        u"<em>a <span class=\"markdown-svg\"><svg><g/></svg></span></em> <img src=\"&lt;svg/&gt;\" "
        u"alt=\"i\"> <img src=\"p\" "
        u"alt=\"&lt;svg/&gt;\"> "
        u"<a href=\"http://x/\">http://x/</a><span class=\"markdown-svg\"><svg/></span>"_s);
}
