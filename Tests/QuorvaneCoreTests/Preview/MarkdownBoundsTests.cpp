#include "Quorvane/Core/Highlighting/SyntaxHighlighter.h"
#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/MarkdownRendererDetail.h"
#include "Quorvane/Core/WindowModel/ContentView.h"

#include "HostileMarkdown.h"
#include "QtPrinting.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

using TestSupport::repeated;
using Shape = TestSupport::MarkdownShape;
using TestSupport::hostileMarkdownShapes;

constexpr AppMode highlightedModes[] = { AppMode::markdown, AppMode::json, AppMode::xml, AppMode::mermaid,
    AppMode::javascript, AppMode::python, AppMode::shell, AppMode::toml, AppMode::yaml, AppMode::ini,
    AppMode::go, AppMode::zephkeys };

QString patternRender(const QString& text)
{
    return MarkdownRenderer::detail::renderInlineWith(
        text, {}, {}, MarkdownRenderer::detail::InlineMatching::patterns);
}

} // namespace

// The scanners find what the passes' patterns find, on texts made of the characters they look at.
TEST(MarkdownBounds, InlineScannersAgreeWithThePatterns)
{
    const QStringView alphabet = u"[]()!^*_~`\n \t\"'=<>&;:/hptsxa1\u00A0\u2028";
    QRandomGenerator random(71);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        const int length = random.bounded(1, 40);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(static_cast<int>(alphabet.size()))];
        SCOPED_TRACE(text.toStdString());
        ASSERT_EQ(MarkdownRenderer::renderInline(text, {}), patternRender(text));
    }
    const QString written[] = {
        u"[a](b) ![c](d) [^e] `f` ~~g~~ **h** __i__ *j* _k_ https://l.example/m"_s,
        u"[[a](b)](c) [a [b](c) d](e) [a](b c) ![](x) [](x) [^a b]"_s,
        u"see http://x.example/\"q\" and <http://y.example> &amp; =https://z"_s,
        u"**a\nb** *a\nb* ~~a\nb~~ `a\nb` [a\nb](c)"_s,
    };
    for (const QString& text : written) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(MarkdownRenderer::renderInline(text, {}), patternRender(text));
    }
}

// Small hostile shapes render as the patterns render them; the large ones are timed by the child.
TEST(MarkdownBounds, HostileShapesRenderAsBefore)
{
    for (const Shape& shape : hostileMarkdownShapes()) {
        SCOPED_TRACE(shape.name);
        const QString text = shape.make(200);
        for (const QString& block : text.split(u"\n\n"_s))
            EXPECT_EQ(MarkdownRenderer::renderInline(block, {}), patternRender(block));
    }
    EXPECT_EQ(
        MarkdownRenderer::toHTML(u"# t\n\n[[[[]x](y)"_s), u"<h1 id=\"t\">t</h1>\n<p>[[[[]x](y)</p>\n"_s);
    EXPECT_EQ(MarkdownRenderer::toHTML(u"[[[[a](y)"_s), u"<p><a href=\"y\">[[[a</a></p>\n"_s);
}

// Run in a child with a CPU limit by the test below: every shape at 256 KiB renders and highlights
// in every mode. A pass that rescans the text per opener needs minutes here and is killed.
TEST(MarkdownBoundsChild, DISABLED_HostileShapesAtFullSize)
{
    for (const Shape& shape : hostileMarkdownShapes()) {
        SCOPED_TRACE(shape.name);
        const QString text = shape.make(256 * 1024);
        EXPECT_FALSE(MarkdownRenderer::toHTML(text).isEmpty());
        for (const AppMode mode : highlightedModes)
            EXPECT_EQ(std::ssize(SyntaxHighlighter::roles(text, mode, true)), text.size());
    }
}

TEST(MarkdownBounds, HostileShapesStayWithinACPULimit)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({ u"--gtest_filter=MarkdownBoundsChild.*"_s, u"--gtest_also_run_disabled_tests"_s });
    // A few seconds in a release build; the limit leaves room for sanitizers and a busy machine.
    child.setChildProcessModifier([] {
        const rlimit limit { 60, 60 };
        setrlimit(RLIMIT_CPU, &limit);
    });
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    ASSERT_TRUE(child.waitForFinished(-1));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    SCOPED_TRACE(output.right(2000).toStdString());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(output.contains(u"[  PASSED  ] 1 test"_s));
}

// Lists nest up to the bound; deeper items show as text in the deepest list. Quotes and emphasis
// nest by no recursion at all, so any depth renders.
TEST(MarkdownBounds, DepthTable)
{
    const auto nestedList = [](int depth) {
        QString text;
        for (int level = 0; level < depth; ++level)
            text += QString(2 * level, u' ') + u"- a\n"_s;
        return text;
    };
    struct Case {
        int depth;
        int lists;
        int itemsAsText;
    };
    const Case cases[] = {
        { 1, 1, 0 },
        { MarkdownRenderer::maxListDepth - 1, MarkdownRenderer::maxListDepth - 1, 0 },
        { MarkdownRenderer::maxListDepth, MarkdownRenderer::maxListDepth, 0 },
        { MarkdownRenderer::maxListDepth + 1, MarkdownRenderer::maxListDepth, 1 },
        { 1000, MarkdownRenderer::maxListDepth, 1000 - MarkdownRenderer::maxListDepth },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const QString html = MarkdownRenderer::toHTML(nestedList(c.depth));
        EXPECT_EQ(html.count(u"<ul>"_s), c.lists);
        EXPECT_EQ(html.count(u"</ul>"_s), c.lists);
        EXPECT_EQ(html.count(u"<br>- a"_s), c.itemsAsText);
    }
    EXPECT_EQ(MarkdownRenderer::toHTML(nestedList(MarkdownRenderer::maxListDepth + 1))
                  .count(u"<li>a<br>- a</li>"_s),
        1);

    const QString quotes = repeated(u"> ", 5000) + u"a"_s;
    EXPECT_EQ(MarkdownRenderer::toHTML(quotes),
        u"<blockquote>"_s + repeated(u"&gt; ", 4999) + u"a</blockquote>\n"_s);
    const QString emphasis = repeated(u"**", 5000) + u"a"_s + repeated(u"**", 5000);
    const QString rendered = MarkdownRenderer::toHTML(emphasis);
    EXPECT_TRUE(rendered.startsWith(u"<p>"_s));
    EXPECT_EQ(rendered, u"<p>"_s + patternRender(emphasis) + u"</p>\n"_s);
}

// An SVG in a Markdown page stands in a box of its own that paints and takes clicks only inside
// it, whatever the SVG's own style says: a fixed, lifted, full-window link stays a 10 by 10 one.
TEST(MarkdownBounds, RawSVGStaysInItsOwnBox)
{
    const QString svg
        = u"<svg style=\"position:fixed;top:0;left:0;width:100vw;height:100vh;z-index:99\" "
          u"width=\"10\" height=\"10\"><a href=\"http://example.invalid/\"><rect width=\"100%\" "
          u"height=\"100%\" fill-opacity=\"0\"/></a></svg>"_s;
    const QString block = MarkdownRenderer::toHTML(u"text\n\n"_s + svg);
    EXPECT_TRUE(block.contains(u"<div class=\"markdown-svg\">\n<svg style="_s)) << block.toStdString();
    const QString inlined = MarkdownRenderer::toHTML(u"text "_s + svg);
    EXPECT_TRUE(inlined.contains(u"<span class=\"markdown-svg\"><svg style="_s)) << inlined.toStdString();
    EXPECT_TRUE(inlined.endsWith(u"</svg></span></p>\n"_s));
    const QString page = ContentView::markdownPreviewHTML(
        u"text "_s + svg, PreviewBackground::system, MermaidLibraryDelivery::served);
    EXPECT_TRUE(page.contains(u".markdown-svg { contain: paint;"_s));
    EXPECT_TRUE(page.contains(u"span.markdown-svg { display: inline-block;"_s));
}

// Marks nested fifty thousand deep make no deeper markup than the passes can (one open span
// per pass at any point) and no element that holds nothing: "*_" runs used to wrap each "</em>"
// in an emphasis of its own, 200,000 empty elements for the web engine from 400 KB. Emphasis that
// holds text nests as before.
TEST(MarkdownBounds, InlineNestingStaysShallowAndHoldsText)
{
    const QRegularExpression tags(u"<(/?)(code|del|strong|em|a|sup)\\b[^>]*>"_s);
    const QRegularExpression emptyElement(u"<(code|del|strong|em|a|sup)\\b[^>]*></\\1>"_s);
    const auto deepest = [&tags](const QString& html) {
        int depth = 0;
        int most = 0;
        for (const QRegularExpressionMatch& tag : tags.globalMatch(html)) {
            depth += tag.captured(1).isEmpty() ? 1 : -1;
            most = std::max(most, depth);
        }
        return most;
    };
    constexpr int deep = 50'000;
    const QString shapes[] = {
        repeated(u"*_", deep) + repeated(u"_*", deep),
        repeated(u"_*", deep) + repeated(u"*_", deep),
        repeated(u"*_", deep) + u"a"_s + repeated(u"_*", deep),
        repeated(u"~~**__", deep) + u"a"_s + repeated(u"__**~~", deep),
        repeated(u"[*_`", deep) + u"a"_s + repeated(u"`_*](u)", deep),
    };
    for (const QString& shape : shapes) {
        SCOPED_TRACE(shape.first(12).toStdString());
        const QString html = MarkdownRenderer::toHTML(shape);
        EXPECT_LE(deepest(html), 10);
        EXPECT_FALSE(emptyElement.match(html).hasMatch());
    }
    EXPECT_EQ(MarkdownRenderer::toHTML(shapes[0]), u"<p><em>_</em>__<em>_</em></p>\n"_s);

    const std::pair<QString, QString> nested[] = {
        { u"***a***"_s, u"<em><strong>a</strong></em>"_s },
        { u"**_a_**"_s, u"<strong><em>a</em></strong>"_s },
        { u"_**a**_"_s, u"<em><strong>a</strong></em>"_s },
        { u"~~*a*~~"_s, u"<del><em>a</em></del>"_s },
        { u"[**a**](u)"_s, u"<a href=\"u\"><strong>a</strong></a>"_s },
        { u"*`a`*"_s, u"<em><code>a</code></em>"_s },
        { u"**[a](u) _b_**"_s, u"<strong><a href=\"u\">a</a> <em>b</em></strong>"_s },
        { u"*_*_a_*_*"_s, u"<em>_</em><em>a</em><em>_</em>"_s },
        { u"[^n] *x*"_s, u"<sup>[^n]</sup> <em>x</em>"_s },
    };
    for (const auto& [text, html] : nested) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(MarkdownRenderer::renderInline(text, {}), html);
        EXPECT_EQ(patternRender(text), html);
    }
}
