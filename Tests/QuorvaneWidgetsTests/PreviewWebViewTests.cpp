/*
 * Drives a real web engine view and checks what it loads, serves, scrolls to, marks, zooms and
 * refuses. A Preview object owns the view with its fake services and blocks until the first load
 * has finished, so a test body starts on a loaded page. Tests then hand over new HTML, wait for
 * the running total of finished loads to rise, and read the result back by running JavaScript in
 * the page. All waiting goes through nested event loops, because loads, script answers and timers
 * arrive as events on the test's own thread. The module provider for diagrams and the count of
 * served pages are shared by all views.
 */
#include "Quorvane/WebEngine/PreviewWebView.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/MermaidRenderer.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Core/WindowModel/ContentView.h"
#include "Quorvane/Fakes/FakePrompter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

extern bool previewEngineHasDisplay;

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

using Coordinator = PreviewWebView::Coordinator;

// Runs a nested event loop for the given time instead of sleeping. A plain sleep would block the
// thread that delivers load signals, script results and timers, so nothing being waited for could
// arrive.
void pause(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// How many times the find prompt was shown; every prompt must be that one.
std::size_t findPromptsShown(const QuorvaneFakes::FakePrompter& prompter)
{
    for (const QuorvaneFakes::Prompt& prompt : prompter.prompts) {
        EXPECT_EQ(prompt.kind, QuorvaneFakes::Prompt::Kind::text);
        EXPECT_EQ(prompt.message, u"Find in rendered view"_s);
        EXPECT_EQ(prompt.confirmTitle, u"Find"_s);
        EXPECT_EQ(prompt.cancelTitle, u"Cancel"_s);
        EXPECT_EQ(prompt.placeholder, u"Search rendered text"_s);
    }
    return prompter.prompts.size();
}

// Takes the place of the browser: addresses are kept in the order they came and nothing is opened,
// so a test can check both which links got through and that others did not.
class RecordingLinkOpener final : public PreviewLinkOpener {
public:
    std::vector<QUrl> opened;
    void openWebLink(const QUrl& url) override { opened.push_back(url); }
};

// A preview web view on the test's desktop with fake window services.
class Preview {
public:
    // Returns only after the first load has finished or timed out, which is why tests wait for a
    // total of 2 after their first edit. The check is an EXPECT because gtest's fatal assertions
    // cannot be used in a constructor.
    explicit Preview(const QString& html, const std::optional<QString>& fragment = std::nullopt)
    {
        PreviewWebView::Services services;
        services.observeZoom = PreviewWebServices::zoomOf(bus);
        // Reads the field through this object at call time, so a test can change storedZoom later
        // and have the view see it. The captured pointer also means a Preview must stay where it
        // was constructed.
        services.storedZoom = [this] { return storedZoom; };
        // The prompter and the link opener are passed as plain pointers to members of this object,
        // which therefore have to outlive the view.
        services.prompter = &prompter;
        services.linkOpener = &links;
        view = std::make_unique<PreviewWebView>(html, hooks, fragment, services);
        // The success flag is ignored: a failed load counts as finished too, so tests check the
        // page's content as well as the count.
        QObject::connect(view.get(), &QWebEngineView::loadFinished, view.get(), [this](bool) { ++finished; });
        view->resize(800, 500);
        view->show();
        EXPECT_TRUE(waitForLoads(1));
    }

    // The count is a total since construction, not a number of further loads. With one load done
    // by the constructor, waitForLoads(2) waits for the first reload, and it returns at once if
    // that has already finished.
    bool waitForLoads(int count, int milliseconds = 120000)
    {
        return waitUntil([&] { return finished >= count; }, milliseconds);
    }

    // The condition is asked again after the loop, so one that came true during the last pause
    // still counts. It can run many times and twice in a row at the end, so it must have no side
    // effects.
    bool waitUntil(const std::function<bool()>& condition, int milliseconds = 120000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!condition() && !deadline.hasExpired())
            pause(20);
        return condition();
    }

    // Turns the engine's asynchronous script call into a plain return value by running a nested
    // loop until the callback ends it. Without an answer in 30 seconds the result stays an invalid
    // QVariant, which converts to false, 0 or an empty string.
    QVariant evaluate(const QString& script)
    {
        QEventLoop loop;
        QVariant result;
        view->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            loop.quit();
        });
        // The loop is the timer's receiver, so when the answer comes first and the loop is
        // destroyed, the timeout is dropped with it.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        return result;
    }

    // Polls inside the page, where waitUntil polls on the C++ side. The script's value is
    // converted with toBool, so callers pass comparisons. The deadline is tested only between
    // polls, and one evaluate can itself take up to 30 seconds, so the wait may run past the limit
    // by that much.
    bool waitFor(const QString& script, int milliseconds = 120000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            if (evaluate(script).toBool())
                return true;
            pause(50);
        }
        return false;
    }

    // A share of the scrollable distance rather than pixels, taken with the coordinator's own
    // script: a page scrolled to 0.4 of scrollHeight minus innerHeight reads as about 0.4 whatever
    // its length.
    double scrollRatio() { return evaluate(Coordinator::captureScrollScript()).toDouble(); }

    CommandBus bus;
    double storedZoom = 1.0;
    QuorvaneFakes::FakePrompter prompter;
    RecordingLinkOpener links;
    // Shared between the test and the view. Its page() is the view's coordinator while the view is
    // in use and null once the view is set aside or destroyed; the test's own reference lets it
    // check that afterwards.
    std::shared_ptr<RenderedFindState> hooks = std::make_shared<RenderedFindState>();
    // Declared after the bus, prompter, links and hooks because members are destroyed in reverse
    // order: the view goes first, while the services it was given still exist.
    std::unique_ptr<PreviewWebView> view;
    int finished = 0;
};

// The heading is not a paragraph, so the number of p elements equals the argument unless extra
// adds more: longPage(6) has 6, and longPage(5, one more paragraph) also has 6. Equal arguments
// give identical text, which the tests for unchanged pages depend on.
QString longPage(int paragraphs, const QString& extra = {})
{
    QString body = u"<h1 id=\"top\">Top</h1>"_s;
    for (int i = 0; i < paragraphs; ++i)
        body += u"<p>Paragraph %1 with some words to fill a line of the page.</p>"_s.arg(i);
    return u"<!DOCTYPE html><html><body>"_s + body + extra + u"</body></html>"_s;
}

} // namespace

class PreviewWebViewEngine : public testing::Test {
protected:
    // Skipping in SetUp keeps gtest from running the test body, so no view is created when there
    // is no display.
    void SetUp() override
    {
        if (!previewEngineHasDisplay)
            GTEST_SKIP() << "needs Xvfb and openbox, or a display";
    }
};

// Ten quick updates must end in one load that carries the last text, and handing over that same
// text again must load nothing.
TEST_F(PreviewWebViewEngine, TypingBurstLoadsOnceAndTheSamePageNotAtAll)
{
    Preview preview(longPage(5));
    const int loads = preview.view->coordinator().loadCount();
    // Keystrokes of a burst come well inside the debounce; no sleeping here, which a busy machine
    // could stretch past it.
    for (int i = 0; i < 10; ++i) {
        preview.view->update(longPage(5, u"<p id=\"last\">edit %1</p>"_s.arg(i)), preview.hooks);
        // Delivers what is already queued and returns without waiting, so the view handles events
        // between keystrokes while the burst stays short.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(preview.waitForLoads(2));
    // A load count can only be shown to stay put by giving an extra load time to start, hence a
    // fixed pause before the check rather than a wait on a condition.
    pause(300);
    EXPECT_EQ(preview.view->coordinator().loadCount(), loads + 1);
    EXPECT_EQ(preview.evaluate(u"document.getElementById('last').textContent"_s).toString(), u"edit 9"_s);

    // Rebuilds the text of the burst's last update, i = 9, as a new string. It equals the page
    // already shown, so the count must still be one above where it began.
    preview.view->update(longPage(5, u"<p id=\"last\">edit 9</p>"_s), preview.hooks);
    pause(400);
    EXPECT_EQ(preview.view->coordinator().loadCount(), loads + 1);
}

TEST_F(PreviewWebViewEngine, OnePageHeldAndServedAtATimeAndNoneOnceTheViewGoes)
{
    // The count covers all views in the process, so the test compares against its value at the
    // start instead of assuming zero.
    const qsizetype served = PreviewWebView::servedPageCount();
    {
        Preview preview(longPage(5));
        EXPECT_EQ(PreviewWebView::servedPageCount(), served + 1);
        preview.view->update(longPage(6), preview.hooks);
        ASSERT_TRUE(preview.waitForLoads(2));
        // The earlier page is withdrawn; the view's copy of the page is the one the scheme serves.
        EXPECT_EQ(PreviewWebView::servedPageCount(), served + 1);
        EXPECT_EQ(preview.view->coordinator().lastPage(), longPage(6).toUtf8());

        // Set aside and brought back, the page is still there, loaded once.
        preview.view->setAside();
        EXPECT_EQ(preview.hooks->page(), nullptr);
        EXPECT_EQ(preview.view->page()->lifecycleState(), QWebEnginePage::LifecycleState::Frozen);
        // Time spent frozen, in which a reload or a discarded page would come to light in the
        // paragraph and load counts below.
        pause(300);
        preview.view->bringBack(preview.hooks);
        EXPECT_EQ(preview.hooks->page(), &preview.view->coordinator());
        EXPECT_EQ(preview.view->page()->lifecycleState(), QWebEnginePage::LifecycleState::Active);
        EXPECT_EQ(preview.evaluate(u"document.querySelectorAll('p').length"_s).toInt(), 6);
        pause(300);
        // Both counters are needed: loadCount tells what the view asked for and finished tells
        // what the engine reported. Two each means the first page and the one edit, with nothing
        // added by setting aside and bringing back.
        EXPECT_EQ(preview.view->coordinator().loadCount(), 2);
        EXPECT_EQ(preview.finished, 2);
    }
    // The inner scope has destroyed the view by now, which must have withdrawn its last page.
    EXPECT_EQ(PreviewWebView::servedPageCount(), served);
}

// A page made elsewhere as UTF-8 is served as it is: not converted or copied again.
TEST_F(PreviewWebViewEngine, AUtf8PageIsServedAsItIsAndTheSamePageLoadsNothing)
{
    Preview preview(longPage(3));
    const QByteArray page = longPage(7).toUtf8();
    preview.view->updateFromUtf8(page, preview.hooks);
    ASSERT_TRUE(preview.waitForLoads(2));
    // Compares addresses, not contents. QByteArray shares its buffer between copies, so equal
    // pointers prove that the view holds the very bytes the test made.
    EXPECT_EQ(preview.view->coordinator().lastPage().constData(), page.constData());
    EXPECT_EQ(preview.evaluate(u"document.querySelectorAll('p').length"_s).toInt(), 7);
    EXPECT_EQ(preview.hooks->page(), &preview.view->coordinator());

    // This constructor makes a deep copy, so the bytes are the same but the buffer is another. The
    // view must recognise the page by content; comparing pointers would load it a second time.
    preview.view->updateFromUtf8(QByteArray(page.constData(), page.size()), preview.hooks);
    pause(400);
    EXPECT_EQ(preview.view->coordinator().loadCount(), 2);
}

TEST_F(PreviewWebViewEngine, ReaderKeepsTheirPlaceAfterAnEdit)
{
    Preview preview(longPage(300));
    // Scrolls to 0.4 of the distance that can be scrolled, which is the page height less one
    // window height, since the top of the window can get no further down than that.
    preview.evaluate(
        u"window.scrollTo(0, 0.4 * (document.documentElement.scrollHeight - window.innerHeight));"_s);
    EXPECT_NEAR(preview.scrollRatio(), 0.4, 0.01);
    // The page grows; the reader stays at the same share of it.
    preview.view->update(longPage(360), preview.hooks);
    ASSERT_TRUE(preview.waitForLoads(2));
    pause(1000);
    // Keeping the pixel offset instead would fail here: the page grows from 300 to 360 paragraphs,
    // so the old offset would read as about 0.4 * 300 / 360 = 0.33, well outside the tolerance.
    EXPECT_NEAR(preview.scrollRatio(), 0.4, 0.01);
    // The remembered position has been used up; one left pending could move the reader again on a
    // later load.
    EXPECT_FALSE(preview.view->coordinator().pendingScrollRatio().has_value());
}

TEST_F(PreviewWebViewEngine, LaunchFragmentReachesItsHeadingOnTheFirstLoadOnly)
{
    QString body;
    for (int i = 0; i < 200; ++i)
        body += u"<p>filler %1</p>"_s.arg(i);
    // The filler stands on both sides of the heading: above it so that reaching it takes
    // scrolling, below it so that there is enough page left to bring it to the very top of the
    // window.
    const auto page = [&body](const QString& more) {
        return u"<html><body><p>start</p>"_s + body + u"<h2>Caf\u00e9 Notes</h2>"_s + body + more
            + u"</body></html>"_s;
    };
    // The fragment is untidy on purpose. Surrounding blanks and the # have to go and %C3%A9 has to
    // become é, leaving café-notes. The heading has no id in the HTML, so the match must come from
    // its text, Café Notes.
    Preview preview(page({}), u"  #caf%C3%A9-notes \n"_s);
    ASSERT_TRUE(preview.waitFor(
        u"window.scrollY > 0 && Math.abs(document.querySelector('h2').getBoundingClientRect().top) < 5"_s));
    pause(1000); // past the fragment's last retry
    // Back at the top, the place to be kept across the edit is 0. A second jump to the fragment
    // would then show up as a scrollY far above it.
    preview.evaluate(u"window.scrollTo(0, 0);"_s);
    preview.view->update(page(u"<p>more</p>"_s), preview.hooks);
    ASSERT_TRUE(preview.waitForLoads(2));
    pause(1000);
    EXPECT_LT(preview.evaluate(u"window.scrollY"_s).toDouble(), 1.0);
}

TEST_F(PreviewWebViewEngine, ZoomFollowsTheEditorAtOnce)
{
    Preview preview(longPage(3));
    // No event loop runs between the post and the check, so the view has to apply the zoom within
    // the post call itself.
    preview.bus.post(QuorvaneMenuAction::zoomChanged, 1.5);
    EXPECT_DOUBLE_EQ(preview.view->zoomFactor(), 1.5);
    preview.storedZoom = 0.0; // stored 0 means actual size
    // Posted without a value, the message makes the view ask for the stored zoom, where 0 is read
    // as 1.0.
    preview.bus.post(QuorvaneMenuAction::zoomChanged);
    EXPECT_DOUBLE_EQ(preview.view->zoomFactor(), 1.0);
    preview.bus.post(QuorvaneMenuAction::zoomChanged, 1.25);
    preview.view->update(longPage(4), preview.hooks);
    ASSERT_TRUE(preview.waitForLoads(2));
    // storedZoom is still 0 here, so a reload that went back to the stored value would give 1.0.
    // Only keeping the last posted zoom gives 1.25.
    EXPECT_DOUBLE_EQ(preview.view->zoomFactor(), 1.25);
}

TEST_F(PreviewWebViewEngine, RenderedFindMarksOnlyTheProseWalksAndWraps)
{
    // The word occurs in the heading and twice in the prose, in three spellings of case, which
    // makes the 3 hits expected below. The diagram label, and the script and style added next,
    // hold it too and must not be marked.
    const QString markdown
        = u"# Orbit\n\nThe orbit is stable. An ORBIT again.\n\n```mermaid\ngraph TD\n  A[orbit start] --> B[Finish]\n```\n"_s;
    const QString extra = u"<script>var orbit = 'orbit';</script><style>/* orbit */</style>"_s;
    const QString page = PreviewDocument::page(u"Markdown Preview"_s,
        MarkdownRenderer::toHTML(markdown) + extra, PreviewBackground::system, true,
        PreviewMermaidMode::followPage, QStringLiteral(QUORVANE_BUNDLED_MERMAID));
    Preview preview(page);
    // Marks are looked for in the finished page, so the diagram has to be drawn first; otherwise
    // its label would not yet be an svg element and the check on svg below would prove nothing.
    ASSERT_TRUE(preview.waitFor(
        u"document.querySelectorAll('pre.mermaid svg').length === 1 && window.quorvanePreviewReady === true"_s));
    pause(1000);
    QDir().mkpath(QStringLiteral(QUORVANE_SCREENSHOT_DIR));
    preview.view->grab().save(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/preview-markdown-mermaid.png"_s);
    ASSERT_NE(preview.hooks->page(), nullptr);
    // Refers to the view's coordinator, so it must not be used once the view has been reset at the
    // end of the test.
    RenderedPreviewPort& hooks = *preview.hooks->page();

    // Find Next before any query asks; Cancel and a blank answer change nothing.
    hooks.findNext();
    EXPECT_EQ(findPromptsShown(preview.prompter), 1u);
    // Answers are set before the call because the prompter replies from this list. Three blanks
    // count as no query: lastFindQuery stays empty and no mark is made.
    preview.prompter.typedAnswers = { u"   "_s };
    hooks.openFind();
    EXPECT_EQ(findPromptsShown(preview.prompter), 2u);
    EXPECT_EQ(preview.view->coordinator().lastFindQuery(), QString());
    EXPECT_EQ(preview.evaluate(u"document.querySelectorAll('mark').length"_s).toInt(), 0);

    const QString marks = u"Array.from(document.querySelectorAll('mark.quorvane-find-hit'))"_s;
    // Gives the position of the current hit among all hits, counted from 0, or -1 when none is
    // current. The walk is checked through this number.
    const QString current
        = u"Array.from(document.querySelectorAll('mark.quorvane-find-hit')).findIndex(m => m.classList.contains('quorvane-find-current'))"_s;
    // The blanks around the word must be trimmed and case ignored, or the three hits could not
    // read Orbit, orbit and ORBIT without blanks.
    preview.prompter.typedAnswers = { u" orbit "_s };
    hooks.openFind();
    ASSERT_TRUE(preview.waitFor(marks + u".length === 3"_s));
    EXPECT_EQ(
        preview.evaluate(marks + u".map(m => m.textContent).join(',')"_s).toString(), u"Orbit,orbit,ORBIT"_s);
    EXPECT_EQ(preview.evaluate(marks + u".every(m => !m.closest('svg'))"_s).toBool(), true);
    EXPECT_EQ(preview.evaluate(current).toInt(), 0);
    EXPECT_TRUE(hooks.isFocused());
    hooks.findNext();
    EXPECT_TRUE(preview.waitFor(current + u" === 1"_s));
    // With three hits the walk goes from 1 to 2 and then back to 0. No wait is needed between the
    // two calls, as only the final position is checked.
    hooks.findNext();
    hooks.findNext();
    EXPECT_TRUE(preview.waitFor(current + u" === 0"_s)); // wrapped
    // The two prompts from before and the one that took the query. Find Next asks only while there
    // is no query to repeat.
    EXPECT_EQ(findPromptsShown(preview.prompter), 3u);

    // After a reload the marks are gone and the walk starts again at the first hit.
    preview.view->update(page + u" "_s, preview.hooks);
    ASSERT_TRUE(preview.waitForLoads(2));
    ASSERT_TRUE(preview.waitFor(u"document.querySelectorAll('pre.mermaid svg').length === 1"_s));
    // The query outlives the page: Find Next marks the new document without a prompt and begins at
    // hit 0, where a walk carried on from before would not have to start.
    hooks.findNext();
    ASSERT_TRUE(preview.waitFor(marks + u".length === 3"_s));
    EXPECT_EQ(preview.evaluate(current).toInt(), 0);

    // A view that is gone lets go of the window's handle.
    preview.view.reset();
    EXPECT_EQ(preview.hooks->page(), nullptr);
}

// The engine serves the library's modules as the program hands them over: here from the package in
// the source tree, which also holds files beside and above the modules that must never be served.
void serveLibraryModules()
{
    // The provider is set for the whole process, not for one view, and replaces the previous one.
    // Tests that need the modules call this before they create their view, so they do not depend
    // on which test ran earlier.
    PreviewWebView::useMermaidModules(&PreviewDocument::mermaidModuleBytes);
}

// What the page's scheme answers for each address, loaded as a script by the page.
std::map<QString, QString> schemeAnswers(Preview& preview, const QStringList& sources)
{
    QString script = u"window.outcomes = {};\n"_s;
    for (const QString& source : sources) {
        const QString literal = Coordinator::javaScriptStringLiteral(source);
        // The address is filled in piece by piece, before the piece joins the script. Some
        // addresses contain text such as %2e, which a later arg call on the whole script would
        // take for a place marker.
        script += u"(function () { var s = document.createElement('script'); s.src = %1;"
                  u" s.onload = function () { window.outcomes[%1] = 'served'; };"
                  u" s.onerror = function () { window.outcomes[%1] = 'refused'; };"
                  u" document.head.appendChild(s); })();\n"_s.arg(literal);
    }
    preview.evaluate(script);
    EXPECT_TRUE(preview.waitFor(u"Object.keys(window.outcomes).length === %1"_s.arg(sources.size())));
    std::map<QString, QString> answers;
    for (const QString& source : sources)
        answers[source]
            = preview.evaluate(u"window.outcomes[%1]"_s.arg(Coordinator::javaScriptStringLiteral(source)))
                  .toString();
    return answers;
}

TEST_F(PreviewWebViewEngine, ServedModulesDrawTheDiagramAndTheSchemeAnswersNothingElse)
{
    const QString source = u"graph TD\n  A[Start] --> B[End]\n"_s;
    // Without the modules the start-up script still runs, after the failed import, and says so.
    PreviewWebView::useMermaidModules([](const QString&) { return QByteArray(); });
    {
        Preview missing(MermaidRenderer::previewHTML(
            source, PreviewBackground::system, false, MermaidLibraryDelivery::served));
        ASSERT_TRUE(missing.waitFor(u"window.quorvanePreviewReady === true"_s, 60000));
        EXPECT_EQ(
            missing.evaluate(u"document.querySelector('.quorvane-mermaid-error').textContent"_s).toString(),
            u"Mermaid rendering failed: The bundled Mermaid renderer is missing. Reinstall Quorvane or "
            u"rebuild "
            u"the app bundle."_s);
    }

    serveLibraryModules();
    Preview preview(MermaidRenderer::previewHTML(
        source, PreviewBackground::system, false, MermaidLibraryDelivery::served));
    ASSERT_TRUE(preview.waitFor(u"window.quorvanePreviewReady === true"_s, 60000));
    EXPECT_EQ(preview.evaluate(u"document.querySelectorAll('pre.mermaid svg g.node').length"_s).toInt(), 2);
    EXPECT_EQ(preview.evaluate(u"document.querySelectorAll('.quorvane-mermaid-error').length"_s).toInt(), 0);
    // Drawn through the modules: the page loads no classic script.
    EXPECT_EQ(preview.evaluate(u"document.querySelectorAll('script[src]').length"_s).toInt(), 0);

    // Only the modules below the module folder and the pages handed over are answered: not the
    // package's other files (its classic build, source maps, its manifest above the folder, another
    // build's chunks), however the path is spelled, nor a module with a query or of another host,
    // nor a page that was withdrawn.
    const QString withdrawn = PreviewWebView::servePage(u"<p>gone</p>"_s).toString();
    PreviewWebView::withdrawPage(QUrl(withdrawn));
    const QDir chunks(QStringLiteral(QUORVANE_MERMAID_PACKAGE_DIST) + u"/chunks/mermaid.esm.min"_s);
    // The chunk's full file name is looked up rather than written down, as part of it varies.
    // Exactly one match is required because pie[0] is used in several addresses below.
    const QStringList pie = chunks.entryList({ u"pieDiagram-*.mjs"_s }, QDir::Files);
    ASSERT_EQ(pie.size(), 1);
    const QStringList served { u"/mermaid/mermaid.esm.min.mjs"_s,
        u"/mermaid/chunks/mermaid.esm.min/"_s + pie[0] };
    // The spellings take different routes. A segment of .. or %2e%2e is folded away when the
    // address is parsed, while %2f is not taken for a slash and leaves the climb inside a single
    // segment. The name in capitals checks that a module must match in case as well.
    const QStringList refused { u"/mermaid.min.js"_s, u"/mermaid/mermaid.min.js"_s,
        u"/mermaid/mermaid.esm.min.mjs.map"_s, u"/mermaid/chunks/mermaid.esm.min/"_s + pie[0] + u".map"_s,
        u"/mermaid/../package.json"_s, u"/mermaid/%2e%2e/package.json"_s, u"/mermaid/..%2fpackage.json"_s,
        u"/mermaid/%2e%2e%2fpackage.json"_s, u"/mermaid/chunks/mermaid.esm.min/..%2f..%2f..%2fpackage.json"_s,
        u"/mermaid/chunks/mermaid.esm.min/%2e%2e%2fmermaid.esm.min.mjs"_s,
        u"/mermaid/chunks/mermaid.core/"_s + pie[0], u"/mermaid/MERMAID.ESM.MIN.MJS"_s, u"/mermaid/"_s,
        u"/mermaid/mermaid.esm.min.mjs?again=1"_s,
        u"quorvane-preview://elsewhere/mermaid/mermaid.esm.min.mjs"_s, u"/nope.js"_s, withdrawn };
    const std::map<QString, QString> answers = schemeAnswers(preview, served + refused);
    for (const QString& address : served)
        EXPECT_EQ(answers.at(address), u"served"_s) << address.toStdString();
    for (const QString& address : refused)
        EXPECT_EQ(answers.at(address), u"refused"_s) << address.toStdString();
}

TEST_F(PreviewWebViewEngine, MarkdownWithADiagramShowsItsProseAndTheDrawnDiagram)
{
    serveLibraryModules();
    const QString markdown
        = u"# Plan\n\nSome *prose* first.\n\n```mermaid\nflowchart LR\n  A[Draft] --> B[Review]"
          u" --> C[Ship]\n```\n\nAnd after.\n"_s;
    Preview preview(
        ContentView::markdownPreviewHTML(markdown, PreviewBackground::light, MermaidLibraryDelivery::served));
    ASSERT_TRUE(preview.waitFor(u"window.quorvanePreviewReady === true"_s));
    EXPECT_EQ(preview.evaluate(u"document.querySelector('h1').textContent"_s).toString(), u"Plan"_s);
    EXPECT_EQ(preview.evaluate(u"document.querySelector('p em').textContent"_s).toString(), u"prose"_s);
    EXPECT_EQ(preview.evaluate(u"document.querySelectorAll('pre.mermaid svg g.node').length"_s).toInt(), 3);
    EXPECT_EQ(preview.evaluate(u"document.querySelectorAll('.quorvane-mermaid-error').length"_s).toInt(), 0);
    // Prose and diagram come from a single load; the drawing is done by the page itself and not by
    // handing over a second version of it.
    EXPECT_EQ(preview.view->coordinator().loadCount(), 1);
    QDir().mkpath(QStringLiteral(QUORVANE_SCREENSHOT_DIR));
    preview.view->grab().save(
        QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/preview-markdown-served-mermaid.png"_s);
}

TEST_F(PreviewWebViewEngine, ClickedLinksOnlyWebOnesReachTheBrowser)
{
    // With no margin and blocks 100 pixels high, the links lie at fixed heights: web at 0 to 100,
    // mail to 200, file to 300 and blank to 400. The clicks at 50, 150, 250 and 350 each hit the
    // middle of one, and the 500 pixel high view shows them all.
    const QString page
        = u"<html><body style='margin:0'>"
          "<a id='web' href='https://example.com/a?b=1' style='display:block;height:100px'>web</a>"
          "<a id='mail' href='mailto:someone@example.com' style='display:block;height:100px'>mail</a>"
          "<a id='file' href='file:///etc/passwd' style='display:block;height:100px'>file</a>"
          "<a id='blank' target='_blank' href='https://example.org/' "
          "style='display:block;height:100px'>new</a>"
          "</body></html>"_s;
    Preview preview(page);
    const QUrl start = preview.view->url();
    // The engine takes mouse input in an inner widget, reachable as the view's focus proxy. Clicks
    // sent to the view itself would not reach the page.
    QWidget* surface = preview.view->focusProxy();
    ASSERT_NE(surface, nullptr);
    // The mail and file links go first, while the list is still empty, so anything they passed on
    // would be seen by the check that follows.
    for (const int y : { 150, 250 }) {
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, y));
        pause(400);
    }
    EXPECT_TRUE(preview.links.opened.empty());
    // Each web link reaches the browser once its navigation request comes back from the page.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(preview.waitUntil([&] { return preview.links.opened.size() >= 1; }));
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 350));
    EXPECT_TRUE(preview.waitUntil([&] { return preview.links.opened.size() >= 2; }));
    // Leaves time for a surplus call, so that the exact count of 2 also rules out a link being
    // reported twice.
    pause(400);
    ASSERT_EQ(preview.links.opened.size(), 2u);
    EXPECT_EQ(preview.links.opened[0], QUrl(u"https://example.com/a?b=1"_s));
    EXPECT_EQ(preview.links.opened[1], QUrl(u"https://example.org/"_s));
    EXPECT_EQ(preview.view->url(), start);
}

// Every page is an origin of its own: what one file's page stores, the next page in the same view
// and the page of another view cannot read.
TEST_F(PreviewWebViewEngine, WhatAPageStoresNoOtherPageCanRead)
{
    // The flag is set on the transaction's completion, not on the put, so the data is really
    // stored before the test goes on.
    const QString storing
        = u"<html><body><script>"
          "var request = indexedDB.open('vault', 1);"
          "request.onupgradeneeded = function () { request.result.createObjectStore('s'); };"
          "request.onsuccess = function () {"
          "  var store = request.result.transaction('s', 'readwrite');"
          "  store.objectStore('s').put('secret', 'k');"
          "  store.oncomplete = function () { window.stored = true; }; };"
          "</script></body></html>"_s;
    // Resets found to null first, so the wait that follows sees the answer to this request and not
    // one from an earlier call in the same page.
    const QString listing = u"window.found = null; indexedDB.databases().then(function (list) {"
                            " window.found = list.map(function (d) { return d.name; }).join(','); });"_s;
    const auto databases = [&listing](Preview& preview) {
        preview.evaluate(listing);
        EXPECT_TRUE(preview.waitFor(u"window.found !== null"_s));
        return preview.evaluate(u"window.found"_s).toString().toStdString();
    };
    Preview preview(storing);
    ASSERT_TRUE(preview.waitFor(u"window.stored === true"_s));
    // Shows that the listing does find a database in the page that made it. Without this, the
    // empty results below could just as well come from a listing that finds nothing anywhere.
    ASSERT_EQ(databases(preview), "vault");
    const QUrl first = preview.view->url();

    // The next page in the view: another file, or this one edited.
    preview.view->update(u"<html><body><p>next file</p></body></html>"_s, preview.hooks);
    ASSERT_TRUE(preview.waitForLoads(preview.finished + 1));
    // The host is part of the origin, and browser storage is kept per origin, so a new host for
    // each page is what separates them.
    EXPECT_NE(preview.view->url().host(), first.host());
    EXPECT_EQ(databases(preview), "");

    Preview other(u"<html><body><p>another view</p></body></html>"_s);
    EXPECT_NE(other.view->url().host(), first.host());
    EXPECT_EQ(databases(other), "");
}

// What a page leaves in its browsing context ends with it: each edit's document starts afresh.
TEST_F(PreviewWebViewEngine, APagesWindowNameAndHistoryEndWithIt)
{
    // The page notes what it finds before it leaves anything behind: window name and history
    // length are written out first, then changed. A successor in the same browsing context would
    // read the name secret 1 and a longer history instead of an empty name and 1.
    const QString page = u"<p id=\"seen\"></p><script>document.getElementById('seen').textContent = "
                         u"JSON.stringify([window.name, history.length]); window.name = 'secret %1';"
                         u"history.pushState(null, '', '#%1');</script>"_s;
    Preview preview(page.arg(1));
    preview.storedZoom = 1.5;
    preview.bus.post(QuorvaneMenuAction::zoomChanged, 1.5);
    // The first round checks the page loaded by the constructor, so the edit number equals the
    // total of finished loads: edit 2 waits for 2 and edit 3 for 3.
    for (int edit = 1; edit <= 3; ++edit) {
        if (edit > 1) {
            preview.view->update(page.arg(edit), preview.hooks);
            ASSERT_TRUE(preview.waitForLoads(edit));
        }
        EXPECT_EQ(
            preview.evaluate(u"document.getElementById('seen').textContent"_s).toString(), u"[\"\",1]"_s)
            << edit;
        EXPECT_EQ(preview.evaluate(u"window.name"_s).toString(), u"secret %1"_s.arg(edit));
    }
    // The new page keeps the view's zoom.
    EXPECT_DOUBLE_EQ(preview.view->zoomFactor(), 1.5);
}

TEST_F(PreviewWebViewEngine, HostilePageReachesNothingAndCannotLockTheWindow)
{
    // Listens on a port of the system's choosing and counts connections. It gives a proper reply,
    // so a request that did get through would also change what the page shows.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(u"127.0.0.1"_s), 0));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p id=remote>remote</p>");
            socket->disconnectFromHost();
        }
    });
    // Where WebRTC and WebTransport would send: the engine's own traffic, which the request filter
    // never sees.
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress(u"127.0.0.1"_s), 0));
    int datagrams = 0;
    QObject::connect(&udp, &QUdpSocket::readyRead, &udp, [&] {
        // One readyRead can stand for several datagrams, and Qt does not signal again until the
        // waiting one is read, so all are taken out here.
        while (udp.hasPendingDatagrams()) {
            udp.receiveDatagram();
            ++datagrams;
        }
    });
    const QString origin = u"http://127.0.0.1:%1"_s.arg(server.serverPort());
    // A one-pixel red PNG.
    const QString dataImage
        = u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="_s;
    // The page tries many ways out at once: refresh, images, fetch, sockets, a popup, peer
    // connections and a change of location. The markers are the server's origin, the inline image,
    // the TCP port and the UDP port, filled in by a single arg call. gathered goes up when
    // gathering completes or when setting up a connection throws, so it can reach 2, one for the
    // page and one for the frame, either way.
    const QString page
        = u"<html><head><meta http-equiv='refresh' content='0; url=%1/refresh?text=secret'></head><body>"
          "<p id='here'>still here</p>"
          "<img id='remote' src='%1/image.png?text=secret'>"
          "<img id='inline' src='%2'>"
          "<img id='disk' src='file:///etc/hostname'>"
          "<script>"
          "fetch('%1/fetch?text=secret').catch(function () {});"
          "try { new WebSocket('ws://127.0.0.1:%3/socket'); } catch (e) {}"
          "window.opened = window.open('%1/popup');"
          // STUN and TURN over UDP, TURN over TCP, from the page and from a fresh frame,
          // which no script of the page's own could have closed.
          "window.gathered = 0;"
          "function connect(Connection) { try {"
          "  var connection = new Connection({ iceServers: [{ urls: 'stun:127.0.0.1:%4' },"
          "    { urls: ['turn:127.0.0.1:%4?transport=udp', 'turn:127.0.0.1:%3?transport=tcp'],"
          "      username: 'u', credential: 'p' }] });"
          "  connection.createDataChannel('x');"
          "  connection.onicegatheringstatechange = function () {"
          "    if (connection.iceGatheringState === 'complete') { window.gathered++; } };"
          "  connection.createOffer().then(function (offer) { return connection.setLocalDescription(offer); "
          "});"
          "} catch (e) { window.gathered++; } }"
          "connect(RTCPeerConnection);"
          "var fresh = document.createElement('iframe'); document.body.appendChild(fresh);"
          "connect(fresh.contentWindow.RTCPeerConnection);"
          "try { new WebTransport('https://127.0.0.1:%4/').ready.catch(function () { window.transportFailed "
          "= true; }); }"
          " catch (e) { window.transportFailed = true; }"
          "setTimeout(function () { window.location.href = '%1/script?text=secret'; }, 100);"
          "setTimeout(function () { for (var i = 0; i < 50; i++) { alert('loop'); confirm('?'); prompt('?'); "
          "} }, 50);"
          "</script></body></html>"_s.arg(
              origin, dataImage, QString::number(server.serverPort()), QString::number(udp.localPort()));
    Preview preview(page);
    const QUrl start = preview.view->url();
    EXPECT_EQ(start.scheme(), QString::fromLatin1(PreviewWebView::scheme));

    // The event loop keeps running through the alert loop: a timer of the window still fires.
    bool windowResponds = false;
    QTimer::singleShot(200, [&windowResponds] { windowResponds = true; });
    // Long enough to cover the page's own timers, the dialogs at 50 ms and the change of location
    // at 100 ms, as well as the window's timer at 200 ms.
    pause(2000);
    EXPECT_TRUE(windowResponds);
    // Counting traffic makes sense only after the attempts are over, so both peer connections and
    // the transport have to report an end before the totals are read.
    EXPECT_TRUE(preview.waitFor(u"window.gathered === 2 && window.transportFailed === true"_s));
    pause(200);
    EXPECT_EQ(datagrams, 0);
    EXPECT_EQ(connections, 0);
    EXPECT_EQ(preview.view->url(), start);
    EXPECT_EQ(preview.evaluate(u"document.getElementById('here') ? 'yes' : 'no'"_s).toString(), u"yes"_s);
    // The inline image loads with its width of 1, so images as such work in this page; the width
    // of 0 for the remote and disk ones below therefore means that those sources were refused.
    EXPECT_EQ(preview.evaluate(u"document.getElementById('inline').naturalWidth"_s).toInt(), 1);
    EXPECT_EQ(preview.evaluate(u"document.getElementById('remote').naturalWidth"_s).toInt(), 0);
    EXPECT_EQ(preview.evaluate(u"document.getElementById('disk').naturalWidth"_s).toInt(), 0);
    EXPECT_EQ(preview.evaluate(u"window.opened ? 'window' : 'none'"_s).toString(), u"none"_s);
    EXPECT_TRUE(preview.links.opened.empty());
}

// Diagrams as the window draws them. Past the library's own text limit (50,000 characters) a
// flowchart still draws; one of 5,000 nodes, past the preview's link limit, says so at once.
TEST_F(PreviewWebViewEngine, BigFlowchartsDrawOrSayWhyNot)
{
    serveLibraryModules();
    // Gives each node after the first exactly one link from an earlier node, so n nodes make n - 1
    // links. The first 50 form short chains from node 0, and later ones hang 50 back: node 3
    // follows 2, node 10 follows 0 and node 120 follows 70. So 600 nodes have 599 links, below the
    // limit of 2,000, and 5,000 have 4,999.
    const auto chains = [](int nodes, const QString& label) {
        QString source = u"flowchart TD\n"_s;
        for (int i = 1; i < nodes; ++i) {
            const int parent = i >= 50 ? i - 50 : (i % 5 != 0 ? i - 1 : 0);
            source += u"  n%1 --> n%2[Step %2%3]\n"_s.arg(parent).arg(i).arg(label);
        }
        return source;
    };
    const QString drawn
        = chains(600, u", with a label long enough to take the file past the library's own limit"_s);
    // Guards the test's premise: a shorter source would stay within the library's own limit and
    // the drawing would prove nothing about going past it.
    ASSERT_GT(drawn.size(), 50'000);
    {
        Preview preview(MermaidRenderer::previewHTML(
            drawn, PreviewBackground::system, false, MermaidLibraryDelivery::served));
        ASSERT_TRUE(preview.waitFor(u"window.quorvanePreviewReady === true"_s, 240000));
        preview.view->grab().save(
            QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/preview-mermaid-600-nodes.png"_s);
        EXPECT_EQ(
            preview.evaluate(u"document.querySelectorAll('pre.mermaid svg g.node').length"_s).toInt(), 600);
        EXPECT_EQ(
            preview.evaluate(u"document.querySelectorAll('.quorvane-mermaid-error').length"_s).toInt(), 0);
        // A page can carry the library's complaint about text size as drawn text without the
        // preview's own error element, so the wording is looked for separately.
        EXPECT_FALSE(preview.evaluate(u"document.body.textContent.includes('Maximum text size')"_s).toBool());
    }

    const QString tooMany = chains(5000, QString());
    // Below the preview's own text limit, so the refusal that follows can only be due to the
    // number of links.
    ASSERT_LT(tooMany.size(), PreviewDocument::mermaidMaxTextSize);
    Preview preview(MermaidRenderer::previewHTML(
        tooMany, PreviewBackground::system, false, MermaidLibraryDelivery::served));
    ASSERT_TRUE(preview.waitFor(u"window.quorvanePreviewReady === true"_s, 60000));
    EXPECT_EQ(preview.evaluate(u"document.querySelector('.quorvane-mermaid-error').textContent"_s).toString(),
        u"Mermaid rendering failed: The diagram has more than 2,000 links, the most the preview draws."_s);
    EXPECT_EQ(preview.evaluate(u"document.querySelectorAll('pre.mermaid svg g.node').length"_s).toInt(), 0);
}
