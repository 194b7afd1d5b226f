/*
 * Loads preview and help pages into a real web view and judges them by running script inside them:
 * diagrams, error boxes, anchor scrolling, deferred images and the content policy. The HTML comes
 * from markdownPage, from the page builders or from a literal; ShownPage writes it to a file and
 * blocks until it has loaded. The tests then wait for readiness before they read counts, texts and
 * positions from the DOM. The engine answers asynchronously, so all waiting runs through nested
 * event loops.
 */
#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Core/Preview/PreviewImages.h"
#include "Quorvane/Panes/HelpWindowController.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Set by main before the tests run, so SetUp reads its final value.
extern bool previewEngineHasDisplay;

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

const QString bundledLibrary = QStringLiteral(QUORVANE_BUNDLED_MERMAID);

// A page shown in a real web view, loaded from a file: a page with the diagram library inlined is
// larger than a web view takes as a string.
class ShownPage {
public:
    // Returns once loading has finished or two minutes have passed. A constructor cannot stop the
    // test, so a failed load is only recorded here, and the tests follow with an ASSERT on
    // waitUntilReady.
    explicit ShownPage(const QString& html)
    {
        view_.resize(900, 600);
        view_.show();
        QFile file(folder_.filePath(u"page.html"_s));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        file.close();
        QEventLoop loop;
        bool loaded = false;
        // Connected before load(), so the signal cannot be missed. The local loop is the context
        // object, so the connection ends with it and the captured locals are not touched by a
        // later load.
        QObject::connect(&view_, &QWebEngineView::loadFinished, &loop, [&](bool ok) {
            loaded = ok;
            loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        view_.load(QUrl::fromLocalFile(file.fileName()));
        loop.exec();
        EXPECT_TRUE(loaded) << "the page did not load";
    }

    // runJavaScript returns at once and hands its value to the callback, so a local loop waits for
    // it. With no answer after 30 seconds the result is an invalid QVariant, which reads as 0,
    // false or an empty string.
    QVariant evaluate(const QString& script)
    {
        QEventLoop loop;
        QVariant result;
        view_.page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        return result;
    }

    // Polls until the script answers true; false after the timeout.
    bool waitFor(const QString& script, int milliseconds = 120000)
    {
        // The deadline is checked only between rounds, so a call can overrun it by one evaluation
        // and one pause.
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            if (evaluate(script).toBool())
                return true;
            QEventLoop pause;
            // Pausing in an event loop rather than sleeping keeps the view painting and loading
            // between two polls.
            QTimer::singleShot(100, &pause, &QEventLoop::quit);
            pause.exec();
        }
        return false;
    }

    // Keeps a picture of the view for a person to look at.
    void saveScreenshot(const QString& name)
    {
        // Saving an image does not create folders, so the directory is made first. The result of
        // the save is not checked: a picture that cannot be written does not fail the test.
        QDir().mkpath(QStringLiteral(QUORVANE_SCREENSHOT_DIR));
        view_.grab().save(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u'/' + name);
    }

    // Pages without diagrams never define the flag; they are ready once loaded.
    bool waitUntilReady()
    {
        // An undefined flag differs from false and so passes, a flag of false keeps the wait
        // going, and true ends it.
        return waitFor(u"document.readyState === 'complete' && window.quorvanePreviewReady !== false"_s);
    }

private:
    // Declared before the view, so it is destroyed after it: the folder with the page's file stays
    // on disk as long as the view lives.
    QTemporaryDir folder_;
    QWebEngineView view_;
};

QString markdownPage(const QString& markdown, const std::optional<QString>& library = bundledLibrary)
{
    // The mode follows the text: Markdown with a diagram fence gets followPage, anything else gets
    // none. Passing std::nullopt as the library stands for a missing one.
    const PreviewMermaidMode mode = MarkdownRenderer::containsMermaidFence(markdown)
        ? PreviewMermaidMode::followPage
        : PreviewMermaidMode::none;
    return PreviewDocument::page(u"Markdown Preview"_s, MarkdownRenderer::toHTML(markdown),
        PreviewBackground::system, true, mode, library);
}

// A script prefix that tests extend with .length, [0].textContent or .map(...). Array.from is
// needed because a NodeList has no map.
const QString errorBoxes = u"Array.from(document.querySelectorAll('.quorvane-mermaid-error'))"_s;

} // namespace

class PreviewEngine : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test's body from running, so no web view is created
        // without a display.
        if (!previewEngineHasDisplay)
            GTEST_SKIP() << "needs Xvfb and openbox, or a display";
    }
};

TEST_F(PreviewEngine, FlowchartDrawsInsideItsBlock)
{
    // The quote, table and task list are not asserted; they are there only in the saved picture.
    ShownPage page(markdownPage(
        u"# Diagram\n\n> A quote with *emphasis*.\n\n```mermaid\ngraph TD\n  A[Start] --> B{Choice}\n"
        u"  B -->|yes| C[Done]\n```\n\n| Name | Value |\n| :--- | ---: |\n| a | 1 |\n\n- [x] done\n"_s));
    ASSERT_TRUE(page.waitUntilReady());
    page.saveScreenshot(u"preview-flowchart.png"_s);
    EXPECT_EQ(page.evaluate(u"document.querySelectorAll('pre.mermaid svg').length"_s).toInt(), 1);
    // A, B and C give one node each; the labelled link from B to C adds none.
    EXPECT_EQ(page.evaluate(u"document.querySelectorAll('pre.mermaid svg g.node').length"_s).toInt(), 3);
    EXPECT_EQ(page.evaluate(errorBoxes + u".length"_s).toInt(), 0);
}

TEST_F(PreviewEngine, SyntaxErrorLeavesOneBoxBeforeItsBlock)
{
    // Two arrows in a row are a syntax error. The page must still become ready, or the next line
    // would fail before any box is looked at.
    ShownPage page(markdownPage(u"```mermaid\ngraph TD\n  A --> --> B\n```\n"_s));
    ASSERT_TRUE(page.waitUntilReady());
    EXPECT_EQ(page.evaluate(errorBoxes + u".length"_s).toInt(), 1);
    EXPECT_TRUE(page.evaluate(errorBoxes + u"[0].textContent"_s)
                    .toString()
                    .startsWith(u"Mermaid rendering failed: "_s));
    EXPECT_TRUE(page.evaluate(u"document.querySelector('pre.mermaid').previousElementSibling.classList"
                              u".contains('quorvane-mermaid-error')"_s)
                    .toBool());

    // Reported again: the box's text is replaced, no second box.
    page.evaluate(u"mermaid.parseError({ str: 'second report' })"_s);
    EXPECT_EQ(page.evaluate(errorBoxes + u".length"_s).toInt(), 1);
    EXPECT_EQ(page.evaluate(errorBoxes + u"[0].textContent"_s).toString(),
        u"Mermaid rendering failed: second report"_s);
}

TEST_F(PreviewEngine, MissingLibraryIsReportedAboveEveryBlock)
{
    // Two fences in two styles, backticks with mermaid and tildes with mmd, both count as
    // diagrams, so two boxes are expected.
    ShownPage page(markdownPage(u"```mermaid\ngraph TD\n```\n\n~~~mmd\npie\n~~~\n"_s, std::nullopt));
    ASSERT_TRUE(page.waitUntilReady());
    EXPECT_EQ(page.evaluate(errorBoxes + u".length"_s).toInt(), 2);
    EXPECT_EQ(page.evaluate(errorBoxes + u"[1].textContent"_s).toString(),
        u"Mermaid rendering failed: The bundled Mermaid renderer is missing. Reinstall Quorvane or rebuild "
        u"the "
        u"app bundle."_s);
    // Asked strictly, because waitUntilReady also accepts an undefined flag: it must be set even
    // though nothing could be drawn.
    EXPECT_TRUE(page.evaluate(u"window.quorvanePreviewReady === true"_s).toBool());
}

TEST_F(PreviewEngine, LinkToADotlessFragmentScrollsItsHeadingToTheTop)
{
    // The link says version-12 while the heading's id is version-1-2, so the browser's own
    // fragment lookup finds nothing and the page's navigator has to match the two.
    QString markdown = u"[Go to 1.2](#version-12)\n\n"_s;
    for (int i = 0; i < 60; ++i)
        markdown += u"Filler paragraph.\n\n"_s;
    markdown += u"## Version 1.2\n\n"_s;
    // Text after the heading gives the page enough height to bring it to the very top.
    for (int i = 0; i < 60; ++i)
        markdown += u"More filler.\n\n"_s;
    ShownPage page(markdownPage(markdown));
    ASSERT_TRUE(page.waitUntilReady());
    ASSERT_EQ(page.evaluate(u"document.querySelector('h2').id"_s).toString(), u"version-1-2"_s);
    EXPECT_EQ(page.evaluate(u"window.scrollY"_s).toInt(), 0);

    page.evaluate(u"document.querySelector('a[href=\"#version-12\"]').click()"_s);
    // Two pixels of tolerance allow for fractional layout positions.
    EXPECT_TRUE(page.waitFor(u"Math.abs(document.querySelector('h2').getBoundingClientRect().top) < 2"_s))
        << "heading top: "
        << page.evaluate(u"document.querySelector('h2').getBoundingClientRect().top"_s).toDouble();
    EXPECT_GT(page.evaluate(u"window.scrollY"_s).toInt(), 0);
    // The default navigation was cancelled.
    EXPECT_EQ(page.evaluate(u"location.hash"_s).toString(), QString());
}

TEST_F(PreviewEngine, ARunsImagesLoadAsItNearsTheView)
{
    QString markdown;
    // The lines are joined by single newlines, so they form one paragraph with one image per line:
    // three times runElements images, split into the three runs expected below.
    for (int i = 0; i < 3 * PreviewImages::runElements; ++i)
        markdown
            += u"![d](data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7) and some words to fill the lines\n"_s;
    // Built without markdownPage, because the body has to pass through PreviewImages::sealed
    // before the page is put around it.
    ShownPage page(PreviewDocument::page(u"Markdown Preview"_s,
        PreviewImages::sealed(MarkdownRenderer::toHTML(markdown)), PreviewBackground::system, true,
        PreviewMermaidMode::none));
    ASSERT_TRUE(page.waitUntilReady());
    const QString lastRunWaits
        = u"document.querySelector('.markdown-run:last-child img').hasAttribute('data-quorvane-src')"_s;
    ASSERT_EQ(page.evaluate(u"document.querySelectorAll('.markdown-run').length"_s).toInt(), 3);
    // An image without a source also reports complete, so the natural width of 1 is what shows
    // that the first run's image was really decoded.
    EXPECT_TRUE(page.waitFor(u"document.querySelector('.markdown-run img').complete"
                             u" && document.querySelector('.markdown-run img').naturalWidth === 1"_s));
    // Has to be asked before the scroll: the attribute still being there means the last run has
    // not been loaded.
    EXPECT_TRUE(page.evaluate(lastRunWaits).toBool());
    page.evaluate(u"window.scrollTo(0, document.body.scrollHeight)"_s);
    EXPECT_TRUE(page.waitFor(u"!("_s + lastRunWaits + u")"_s));
}

TEST_F(PreviewEngine, MarkdownSVGWithHiddenHandlersSetsNoFlag)
{
    // Three spellings: a slash in place of the blank before the handler, a handler straight after
    // a closing quote, and a character reference for the j of a script address. The numbers 1 to 3
    // tell which one ran.
    const QString payload
        = u"<svg/onload=window.hacked=1></svg>\n\nText <svg width=\"1\"onload=window.hacked=2></svg> and "
          u"<svg><a href=\"&#106;avascript:window.hacked=3\"><text y=\"10\">x</text></a></svg>\n"_s;
    ShownPage page(markdownPage(payload));
    ASSERT_TRUE(page.waitUntilReady());
    // A script address runs only when followed, so every link is clicked before the flag is read.
    page.evaluate(u"document.querySelectorAll('a').forEach(function (a) { a.click(); })"_s);
    EXPECT_EQ(page.evaluate(u"typeof window.hacked"_s).toString(), u"undefined"_s);
    EXPECT_EQ(page.evaluate(u"document.querySelectorAll('svg').length"_s).toInt(), 0);

    // The same markup placed raw does run in this engine, so the test above can fail.
    ShownPage raw(u"<!DOCTYPE html><html><body><svg/onload=window.hacked=1></svg></body></html>"_s);
    ASSERT_TRUE(raw.waitUntilReady());
    EXPECT_TRUE(raw.waitFor(u"window.hacked === 1"_s));
}

// The page's policy lets its own scripts run (the library, the diagram start-up, the anchor
// navigator) and nothing else the body holds: no inline handler, script element or script address,
// not even one a script of the page's adds later.
TEST_F(PreviewEngine, PolicyRunsThePagesOwnScriptsOnly)
{
    QString markdown = u"[Down](#far-away)\n\n```mermaid\ngraph TD\n  A --> B\n```\n\n"_s;
    for (int i = 0; i < 80; ++i)
        markdown += u"Filler paragraph.\n\n"_s;
    markdown += u"## Far away\n\n"_s;
    for (int i = 0; i < 80; ++i)
        markdown += u"More filler.\n\n"_s;
    // Appended after toHTML, so the Markdown renderer never sees it and only the page's policy
    // stands in its way. Each road sets its own number.
    const QString smuggled
        = u"<img src=\"missing.png\" onerror=\"window.hacked = 1\"><script>window.hacked = 2;</script>"
          u"<a id=\"js\" href=\"javascript:window.hacked = 3\">x</a>"
          u"<svg><script>window.hacked = 4;</script></svg><div id=\"late\"></div>"_s;
    const QString page = PreviewDocument::page(u"Policy"_s, MarkdownRenderer::toHTML(markdown) + smuggled,
        PreviewBackground::system, true, PreviewMermaidMode::followPage, bundledLibrary);
    ShownPage shown(page);
    ASSERT_TRUE(shown.waitUntilReady());
    EXPECT_TRUE(shown.evaluate(u"window.quorvanePreviewReady === true"_s).toBool());
    // Nodes A and B being drawn shows that the policy let the library run.
    EXPECT_EQ(shown.evaluate(u"document.querySelectorAll('pre.mermaid svg g.node').length"_s).toInt(), 2);
    shown.evaluate(
        u"document.getElementById('js').click();"
        u"document.getElementById('late').innerHTML = '<img src=\"x.png\" onerror=\"window.hacked = 5\">';"_s);
    // Proves the page's navigator runs under the policy, and the wait gives the actions above time
    // to take effect before the flag is read.
    shown.evaluate(u"document.querySelector('a[href=\"#far-away\"]').click()"_s);
    EXPECT_TRUE(shown.waitFor(u"Math.abs(document.querySelector('h2').getBoundingClientRect().top) < 2"_s));
    EXPECT_EQ(shown.evaluate(u"location.hash"_s).toString(), QString());
    EXPECT_EQ(shown.evaluate(u"typeof window.hacked"_s).toString(), u"undefined"_s);
    EXPECT_EQ(shown.evaluate(u"document.title"_s).toString(), u"Policy"_s);

    // Without the policy the same body does run, so the test above can fail.
    ShownPage open(
        QString(page).remove(QRegularExpression(u"<meta http-equiv=\"Content-Security-Policy\"[^>]*>"_s)));
    ASSERT_TRUE(open.waitUntilReady());
    // If the pattern no longer matched the meta element, the policy would stay and this wait would
    // run out, so the test would fail rather than pass unnoticed.
    EXPECT_TRUE(open.waitFor(u"window.hacked !== undefined"_s));
}

TEST_F(PreviewEngine, HelpContentsLinksScrollUnderThePolicy)
{
    ShownPage help(HelpWindowController::page());
    ASSERT_TRUE(help.waitUntilReady());
    // The page starts at the top, so the position checked below can only come from the click.
    EXPECT_EQ(help.evaluate(u"window.scrollY"_s).toInt(), 0);
    help.evaluate(u"document.querySelector('a[href=\"#keyboard-shortcuts\"]').click()"_s);
    EXPECT_TRUE(help.waitFor(
        u"Math.abs(document.getElementById('keyboard-shortcuts').getBoundingClientRect().top) < 2"_s));
    EXPECT_EQ(help.evaluate(u"location.hash"_s).toString(), QString());
}

// A diagram over the preview's limits says which limit and by how much, above its own block only;
// the library's own box would name neither.
TEST_F(PreviewEngine, DiagramsOverTheLimitsSayWhy)
{
    // Each line adds 19 characters and the loop ends at the first size over the limit, so the text
    // exceeds it by 1 to 19.
    QString oversized = u"graph TD\n"_s;
    while (oversized.size() <= PreviewDocument::mermaidMaxTextSize)
        oversized += u"  first --> second\n"_s;
    // The bound is inclusive, so there is one link too many: a limit of 3 would give four, from a0
    // --> a1 to a3 --> a4.
    QString linked = u"graph TD\n"_s;
    for (int i = 0; i <= PreviewDocument::mermaidMaxEdges; ++i)
        linked += u"  a%1 --> a%2\n"_s.arg(i).arg(i + 1);
    // Guards the premise: this text has to stay under the size limit, so that the link limit is
    // the one reported.
    ASSERT_LT(linked.size(), PreviewDocument::mermaidMaxTextSize);

    ShownPage page(
        markdownPage(u"```mermaid\n"_s + oversized + u"```\n\n```mermaid\ngraph TD\n  A --> B\n```\n"_s));
    ASSERT_TRUE(page.waitUntilReady());
    // The message counts the characters the block holds on the page, so the expected number is
    // read from there rather than from the string above.
    const int size = page.evaluate(u"document.querySelector('pre.mermaid').textContent.length"_s).toInt();
    EXPECT_GT(size, PreviewDocument::mermaidMaxTextSize);
    // Joining all boxes makes one comparison check both text and number: a second box would add a
    // bar. The English locale groups digits, as in 12,345.
    EXPECT_EQ(page.evaluate(errorBoxes + u".map(box => box.textContent).join('|')"_s).toString(),
        u"Mermaid rendering failed: The diagram has %1 characters; the preview draws diagrams of up to %2 "
        u"characters."_s.arg(QLocale(QLocale::English).toString(size),
            QLocale(QLocale::English).toString(PreviewDocument::mermaidMaxTextSize)));
    // The second block is within the limits and must still be drawn, with nodes A and B.
    EXPECT_EQ(
        page.evaluate(u"document.querySelectorAll('pre.mermaid')[1].querySelectorAll('svg g.node').length"_s)
            .toInt(),
        2);
    EXPECT_FALSE(page.evaluate(u"document.body.textContent.includes('Maximum text size')"_s).toBool());

    // Here the message names only the limit, not the diagram's own count of links.
    ShownPage edges(markdownPage(u"```mermaid\n"_s + linked + u"```\n"_s));
    ASSERT_TRUE(edges.waitUntilReady());
    EXPECT_EQ(edges.evaluate(errorBoxes + u".map(box => box.textContent).join('|')"_s).toString(),
        u"Mermaid rendering failed: The diagram has more than %1 links, the most the preview draws."_s.arg(
            QLocale(QLocale::English).toString(PreviewDocument::mermaidMaxEdges)));
}
