#include "Quorvane/Panes/PreviewPane.h"
#include "TabBuilding.h"

#include "FakeEditorPorts.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Fakes/HeldRunner.h"
#include "Quorvane/Panes/DocumentWindow.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "Quorvane/WebEngine/PreviewWebView.h"
#include "WidgetTestServices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

using Coordinator = PreviewWebView::Coordinator;

struct Fixture : QuorvaneWidgetTesting::WindowServices {
    explicit Fixture(QString text)
        : controller(QuorvaneWidgetTesting::payloadLaunch(std::move(text)), bus, settings, sessionStore,
            prompter, launcher)
    {
    }

    DocumentWindowController controller;
};

} // namespace

TEST(PreviewWebViewText, NormalizedFragment)
{
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        { std::nullopt, std::nullopt }, { u""_s, std::nullopt }, { u"  \n"_s, std::nullopt },
        { u"#"_s, std::nullopt }, { u" #intro \n"_s, u"intro"_s }, { u"##twice"_s, u"#twice"_s },
        { u"page-16"_s, u"page-16"_s }, { u"caf%C3%A9"_s, u"caf%C3%A9"_s }, // decoded only when scrolled to
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(Coordinator::normalizedFragment(given), expected);
    }
}

TEST(PreviewWebViewText, FragmentIdentifier)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        { u"quorvane-preview://preview/3#intro"_s, u"intro"_s },
        { u"quorvane-preview://preview/3#caf%C3%A9"_s, u"caf\u00e9"_s },
        { u"quorvane-preview://preview/3#two%20words"_s, u"two words"_s },
        { u"quorvane-preview://preview/3"_s, std::nullopt },
        { u"quorvane-preview://preview/3#"_s, std::nullopt },
        { u"about:blank%23notes"_s, u"notes"_s },
        { u"https://example.com/a#b"_s, u"b"_s },
        { u"mailto:someone@example.com"_s, std::nullopt },
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given.toStdString());
        EXPECT_EQ(Coordinator::fragmentIdentifier(QUrl(given)), expected);
    }
}

TEST(PreviewWebViewText, JavaScriptStringLiteral)
{
    const std::pair<QString, QString> cases[] = {
        { u""_s, u"\"\""_s },
        { u"plain"_s, u"\"plain\""_s },
        { u"say \"hi\""_s, u"\"say \\\"hi\\\"\""_s },
        { u"back\\slash"_s, u"\"back\\\\slash\""_s },
        { u"line\nbreak\ttab"_s, u"\"line\\nbreak\\ttab\""_s },
        { u"</script><script>alert(1)"_s, u"\"</script><script>alert(1)\""_s },
        { u"it's"_s, u"\"it's\""_s },
        { u"\u2028sep\u2029"_s, u"\"\\u2028sep\\u2029\""_s },
        { u"caf\u00e9 \U0001F600"_s, u"\"caf\u00e9 \U0001F600\""_s },
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given.toStdString());
        EXPECT_EQ(Coordinator::javaScriptStringLiteral(given), expected);
    }
}

TEST(PreviewPane, LabelForEveryCase)
{
    Fixture fixture(u"text"_s);
    const std::pair<AppMode, QString> textCases[] = {
        { AppMode::json, u"Pretty-Printed JSON"_s },
        { AppMode::xml, u"Pretty-Printed XML"_s },
        { AppMode::svg, u"Rendered SVG"_s },
        { AppMode::markdown, u"Rendered Markdown"_s },
        { AppMode::mermaid, u"Rendered Mermaid"_s },
        { AppMode::html, u"Rendered HTML"_s },
        { AppMode::zephkeys, u"Scratch \u2014 Run Keys directs keystrokes here"_s },
        { AppMode::ascii, u"ASCII \u2014 Extracted Strings"_s },
        { AppMode::plain, u"Preview"_s },
        { AppMode::python, u"Preview"_s },
    };
    for (const auto& [mode, label] : textCases) {
        fixture.controller.setMode(mode);
        EXPECT_EQ(fixture.controller.view().previewLabel(), label) << rawValue(mode).toStdString();
        EXPECT_EQ(fixture.controller.view().previewFormatNote(), QString());
    }

    // A format-engine file: its effective mode is json or html, and the note names the formats.
    auto& tab = const_cast<QuorvaneDocumentState&>(fixture.controller.view().activeDocument());
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.isKorvidFile = true;
        f.mode = AppMode::json;
        f.korvidDetectedFormat = u"mp4"_s;
    });
    EXPECT_EQ(fixture.controller.view().previewLabel(), u"Metadata (JSON Tree)"_s);
    EXPECT_EQ(fixture.controller.view().previewFormatNote(), u"(mp4)"_s);
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.korvidSpecOverride = u"png"_s; });
    EXPECT_EQ(fixture.controller.view().previewFormatNote(), u"(mp4 \u00b7 png)"_s);
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.mode = AppMode::html; });
    if (ContentView::effectiveMode(tab) == AppMode::html) {
        EXPECT_EQ(fixture.controller.view().previewLabel(), u"OneNote HTML Render"_s);
    }
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.korvidDetectedFormat.reset(); });
    EXPECT_EQ(fixture.controller.view().previewFormatNote(), QString());
}

TEST(PreviewPane, RenderedDocumentScrolling)
{
    Fixture fixture(u"# Title"_s);
    std::unique_ptr<QuorvaneTesting::FakeRenderedPreview> page;
    struct Case {
        AppMode mode;
        bool hideRaw;
        bool pageAttached;
        bool focus;
        bool expected;
    };
    const Case cases[] = {
        { AppMode::markdown, false, false, false, false },
        { AppMode::markdown, true, false, false, true },
        { AppMode::markdown, false, true, false, false },
        { AppMode::markdown, false, true, true, true },
        { AppMode::svg, false, true, true, true },
        { AppMode::mermaid, true, false, false, true },
        { AppMode::html, false, true, true, true },
        { AppMode::json, true, true, true, false },
        { AppMode::zephkeys, true, true, true, false },
        { AppMode::plain, false, true, true, false },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(rawValue(each.mode).toStdString());
        fixture.controller.setMode(each.mode);
        if (fixture.controller.view().activeDocument().hideRaw() != each.hideRaw)
            fixture.controller.editing().toggleHideRaw();
        page.reset();
        if (each.pageAttached) {
            page = std::make_unique<QuorvaneTesting::FakeRenderedPreview>(
                fixture.controller.view().renderedFindState);
            page->focused = each.focus;
        }
        EXPECT_EQ(fixture.controller.view().shouldUseRenderedDocumentScrolling(), each.expected);
    }
}

TEST(PreviewPane, AsciiSourceBytesPreferTheTabsBytes)
{
    Fixture fixture(u"text"_s);
    auto& tab = const_cast<QuorvaneDocumentState&>(fixture.controller.view().activeDocument());
    EXPECT_TRUE(fixture.controller.view().asciiSourceBytes().empty());
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.sourceTextRawBytes = std::vector<std::uint8_t> { 'r', 'a', 'w' };
    });
    EXPECT_EQ(fixture.controller.view().asciiSourceBytes(), (std::vector<std::uint8_t> { 'r', 'a', 'w' }));
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.binary = { 0x00, 0x41 }; });
    EXPECT_EQ(fixture.controller.view().asciiSourceBytes(), (std::vector<std::uint8_t> { 0x00, 0x41 }));
}

TEST(PreviewPane, ToolbarStatesAndTooltips)
{
    Fixture fixture(u"# Title"_s);
    PreviewPane pane(fixture.controller);
    fixture.controller.setMode(AppMode::markdown);
    pane.render();
    EXPECT_FALSE(pane.floatingToolbar()->isVisibleTo(&pane));
    EXPECT_TRUE(pane.titleRow()->isVisibleTo(&pane));

    fixture.controller.editing().toggleHideRaw();
    pane.render();
    EXPECT_TRUE(pane.floatingToolbar()->isVisibleTo(&pane));
    EXPECT_EQ(pane.immersiveButton()->toolTip(),
        u"Hide Quorvane controls for an immersive preview (Meta+Ctrl+Shift+R). Available in Hide Raw mode "
        u"for "
        "any rendered preview, including JSON and XML."_s);
    EXPECT_EQ(pane.findButton()->toolTip(), u"Find in rendered preview (Ctrl+F)"_s);
    EXPECT_EQ(pane.findChild<QToolButton*>(u"zoomOutButton"_s)->toolTip(), u"Zoom out (Ctrl+-)"_s);
    EXPECT_EQ(pane.findChild<QToolButton*>(u"zoomInButton"_s)->toolTip(), u"Zoom in (Ctrl++)"_s);
    EXPECT_EQ(pane.runButton()->toolTip(), u"Apply selected transform (Ctrl+Return)"_s);
    fixture.controller.transforms().setSelectedTransformId(std::nullopt);
    pane.render();
    EXPECT_FALSE(pane.runButton()->isEnabled());

    // Immersive: the title row goes, the first button turns back.
    pane.immersiveButton()->click();
    pane.render();
    EXPECT_TRUE(fixture.controller.view().isImmersivePreview());
    EXPECT_FALSE(pane.titleRow()->isVisibleTo(&pane));
    EXPECT_EQ(pane.immersiveButton()->toolTip(), u"Show Quorvane controls (Meta+Ctrl+Shift+R)"_s);

    const double zoom = fixture.controller.view().zoom;
    pane.findChild<QToolButton*>(u"zoomInButton"_s)->click();
    EXPECT_NEAR(fixture.controller.view().zoom, zoom * 1.1, 1e-9);
    pane.findChild<QToolButton*>(u"zoomOutButton"_s)->click();
    EXPECT_NEAR(fixture.controller.view().zoom, zoom, 1e-9);

    fixture.controller.setMode(AppMode::zephkeys);
    pane.render();
    EXPECT_TRUE(pane.runButton()->isEnabled());
    EXPECT_EQ(pane.runButton()->toolTip(), u"Run keys command (Ctrl+Return)"_s);
    fixture.controller.setMode(AppMode::markdown);
    fixture.controller.transforms().setSelectedTransformId(u"json.minify"_s);
    pane.render();
    EXPECT_TRUE(pane.runButton()->isEnabled());
}

TEST(PreviewPane, BackgroundBarChangesOnlyTheTabsViewSettings)
{
    Fixture fixture(u"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"_s);
    PreviewPane pane(fixture.controller);
    fixture.controller.setMode(AppMode::svg);
    pane.render();
    pane.backgroundGroup()->button(static_cast<int>(PreviewBackground::dark))->click();
    pane.frameToggle()->click();
    const QuorvaneDocumentState& tab = fixture.controller.view().activeDocument();
    EXPECT_EQ(tab.svgPreviewBackground(), PreviewBackground::dark);
    EXPECT_TRUE(tab.svgPreviewFrame());
    EXPECT_EQ(tab.editor(), u"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"_s);
    EXPECT_EQ(pane.backgroundBar()->toolTip(),
        u"Background controls affect only the rendered preview; they do not edit the source."_s);
}

TEST(PreviewPane, HiddenWindowMakesNoWebViewAndTheSplitFollowsHideRaw)
{
    QuorvaneWidgetTesting::WindowServices services;
    DocumentWindowController controller(QuorvaneWidgetTesting::payloadLaunch(u"plain words"_s), services.bus,
        services.settings, services.sessionStore, services.prompter, services.launcher);
    DocumentWindow window(controller);
    auto* hideRaw = window.findChild<QCheckBox*>(u"hideRawSwitch"_s);
    controller.setMode(AppMode::plain);
    EXPECT_FALSE(hideRaw->isVisibleTo(&window));
    controller.setMode(AppMode::markdown);
    EXPECT_TRUE(hideRaw->isVisibleTo(&window));
    EXPECT_EQ(hideRaw->toolTip(),
        u"Hide the source pane and show only the rendered view (Ctrl+Shift+R toggles, Ctrl+Shift+0 force-shows)"_s);
    EXPECT_TRUE(window.previewPane()->isVisibleTo(&window));
    EXPECT_TRUE(window.sourcePane()->isVisibleTo(&window));
    EXPECT_EQ(window.previewPane()->webView(), nullptr);
    hideRaw->click();
    EXPECT_TRUE(controller.view().activeDocument().hideRaw());
    EXPECT_FALSE(window.sourcePane()->isVisibleTo(&window));
    EXPECT_TRUE(window.previewPane()->isVisibleTo(&window));
    controller.setMode(AppMode::plain);
    EXPECT_TRUE(window.sourcePane()->isVisibleTo(&window));
    EXPECT_FALSE(window.previewPane()->isVisibleTo(&window));
}

TEST(PreviewPane, ScratchEditorFollowsTheTabsScratchText)
{
    Fixture fixture(u""_s);
    PreviewPane pane(fixture.controller);
    pane.show();
    fixture.controller.setMode(AppMode::zephkeys);
    pane.render();
    ASSERT_NE(pane.scratchEditor(), nullptr);
    pane.scratchEditor()->setPlainText(u"typed"_s);
    EXPECT_EQ(fixture.controller.view().activeDocument().scratchText(), u"typed"_s);
    EXPECT_EQ(pane.scratchEditor()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    pane.scratchEditor()->moveCursor(QTextCursor::End);
    fixture.controller.scratchSelection().editor().insertAtSelection(u"!"_s, std::nullopt);
    EXPECT_EQ(fixture.controller.view().activeDocument().scratchText(), u"typed!"_s);
    EXPECT_EQ(pane.webView(), nullptr);
}

namespace {

// Pages as a web view would get them, without the engine: which pages were loaded, and which views
// are still there.
struct PageLog {
    std::vector<QString> loads; // every page a view loaded, in order
    int liveViews = 0;
};

class FakePageView final : public QWidget, public PreviewWebHost {
public:
    FakePageView(PageLog& log, const QString& html, std::weak_ptr<RenderedFindState> state, QWidget* parent)
        : QWidget(parent)
        , findState(std::move(state))
        , log_(log)
        , page_(html)
    {
        ++log_.liveViews;
        log_.loads.push_back(html);
    }
    ~FakePageView() override { --log_.liveViews; }

    QWidget* widget() override { return this; }
    void update(const QString& html, std::weak_ptr<RenderedFindState> state) override
    {
        findState = std::move(state);
        // As the real view: the same page again loads nothing.
        if (html == page_)
            return;
        page_ = html;
        log_.loads.push_back(html);
    }
    void updateFromUtf8(const QByteArray& page, std::weak_ptr<RenderedFindState> state) override
    {
        update(QString::fromUtf8(page), std::move(state));
    }
    void setAside() override { hide(); }
    void bringBack(std::weak_ptr<RenderedFindState>) override { show(); }

    std::weak_ptr<RenderedFindState> findState; // the find hooks last handed over

private:
    PageLog& log_;
    QString page_;
};

class FakeWebEngine final : public WebEngineModule {
public:
    PageLog log;

    PreviewWebHost* makePreviewView(const QByteArray& page, std::weak_ptr<RenderedFindState> findState,
        const std::optional<QString>&, PreviewWebServices, QWidget* parent) override
    {
        return new FakePageView(log, QString::fromUtf8(page), std::move(findState), parent);
    }
    std::unique_ptr<WebPageExporter> makeExporter(PrintDialogRunner&) override { return nullptr; }
    void useMermaidModules(std::function<QByteArray(const QString&)>) override { }
    void startEngine() override { }
};

// A shown pane whose web views are fakes, redrawn as the window redraws it.
struct PagedFixture : Fixture {
    explicit PagedFixture(QString text)
        : Fixture(std::move(text))
    {
        WebEngineModuleLoader::overrideForTesting(WebEngineModuleLoader::Result { &engine, {} });
        pane = std::make_unique<PreviewPane>(controller);
        pane->resize(600, 400);
        pane->show();
        QObject::connect(
            &controller, &DocumentWindowController::stateChanged, pane.get(), [this] { pane->render(); });
    }
    ~PagedFixture()
    {
        pane.reset();
        WebEngineModuleLoader::overrideForTesting(std::nullopt);
    }

    // The active tab's page, once the pane made it (it waits for the window to show).
    FakePageView* shownPage()
    {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return dynamic_cast<FakePageView*>(pane->webView()) != nullptr; }, 30000));
        return dynamic_cast<FakePageView*>(pane->webView());
    }
    // Lets deleted views go.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    FakeWebEngine engine;
    std::unique_ptr<PreviewPane> pane;
};

} // namespace

TEST(PreviewPane, AReturnToAnUnchangedTabShowsItsPageWithoutLoadingIt)
{
    PagedFixture fixture(u"# First"_s);
    DocumentWindowController& controller = fixture.controller;
    controller.setMode(AppMode::markdown);
    const QUuid first = controller.view().selectedDocumentID();
    FakePageView* firstPage = fixture.shownPage();
    ASSERT_EQ(fixture.engine.log.loads.size(), 1u);

    // Away to a plain tab and back, to a second page and back: nothing loads again.
    controller.tabs().newDocument();
    EXPECT_EQ(fixture.pane->webView(), nullptr);
    controller.tabs().selectDocument(first);
    EXPECT_EQ(fixture.shownPage(), firstPage);
    EXPECT_TRUE(firstPage->isVisibleTo(fixture.pane.get()));
    controller.tabs().newDocument();
    controller.setEditorText(u"# Second"_s);
    controller.setMode(AppMode::markdown);
    const QUuid second = controller.view().selectedDocumentID();
    FakePageView* secondPage = fixture.shownPage();
    EXPECT_NE(secondPage, firstPage);
    EXPECT_FALSE(firstPage->isVisibleTo(fixture.pane.get()));
    for (const QUuid& tab : { first, second, first, second })
        controller.tabs().selectDocument(tab);
    EXPECT_EQ(fixture.shownPage(), secondPage);
    ASSERT_EQ(fixture.engine.log.loads.size(), 2u);
    EXPECT_TRUE(fixture.engine.log.loads[0].contains(u"First"_s));
    EXPECT_TRUE(fixture.engine.log.loads[1].contains(u"Second"_s));

    // An edit, a background, a mode: each shows at once, in the same view.
    controller.tabs().selectDocument(first);
    controller.setEditorText(u"# First, edited"_s);
    EXPECT_EQ(fixture.engine.log.loads.size(), 3u);
    EXPECT_TRUE(fixture.engine.log.loads.back().contains(u"First, edited"_s));
    controller.inspectors().setPreviewBackground(PreviewBackground::dark);
    ASSERT_EQ(fixture.engine.log.loads.size(), 4u);
    EXPECT_TRUE(fixture.engine.log.loads.back().contains(u"color-scheme: dark"_s));
    EXPECT_EQ(fixture.shownPage(), firstPage);
    controller.setMode(AppMode::html);
    EXPECT_EQ(fixture.engine.log.loads.size(), 5u);
    EXPECT_EQ(fixture.engine.log.loads.back(), u"# First, edited"_s);
    controller.setMode(AppMode::markdown);
    EXPECT_EQ(fixture.engine.log.loads.size(), 6u);

    // The edited page is the one a return shows, and it is not loaded again either.
    controller.tabs().selectDocument(second);
    controller.setEditorText(u"# Second, edited"_s);
    controller.tabs().selectDocument(first);
    controller.tabs().selectDocument(second);
    EXPECT_EQ(fixture.engine.log.loads.size(), 7u);
    EXPECT_TRUE(fixture.engine.log.loads.back().contains(u"Second, edited"_s));
}

TEST(PreviewPane, ClosingATabReleasesItsPageAndFewLeftPagesAreKept)
{
    PagedFixture fixture(u"# Zero"_s);
    fixture.prompter.answer = true; // close the typed tabs without saving
    DocumentWindowController& controller = fixture.controller;
    controller.setMode(AppMode::markdown);
    std::vector<QUuid> tabs { controller.view().selectedDocumentID() };
    fixture.shownPage();
    for (const QString& text : { u"# One"_s, u"# Two"_s, u"# Three"_s }) {
        controller.tabs().newDocument();
        controller.setEditorText(text);
        controller.setMode(AppMode::markdown);
        tabs.push_back(controller.view().selectedDocumentID());
        fixture.shownPage();
    }
    fixture.settle();
    // The shown page and the pages of the tabs left last.
    EXPECT_EQ(fixture.pane->setAsidePageCount(), PreviewPane::keptPages);
    EXPECT_EQ(fixture.engine.log.liveViews, static_cast<int>(PreviewPane::keptPages) + 1);

    // A return to the oldest kept page finds it: the page left meanwhile pushes out none that is wanted.
    const std::size_t beforeReturn = fixture.engine.log.loads.size();
    controller.tabs().selectDocument(tabs[1]);
    fixture.settle();
    EXPECT_EQ(fixture.engine.log.loads.size(), beforeReturn);
    EXPECT_EQ(fixture.pane->setAsidePageCount(), PreviewPane::keptPages);

    // A kept page's tab closes: its view goes.
    controller.tabs().closeDocument(tabs[2]);
    fixture.settle();
    EXPECT_EQ(fixture.pane->setAsidePageCount(), PreviewPane::keptPages - 1);
    EXPECT_EQ(fixture.engine.log.liveViews, static_cast<int>(PreviewPane::keptPages));

    // The shown tab closes: its view goes, and the next tab's kept page shows without a load.
    const std::size_t loads = fixture.engine.log.loads.size();
    controller.tabs().selectDocument(tabs[1]);
    controller.tabs().closeDocument(tabs[3]);
    controller.tabs().closeDocument(tabs[1]);
    fixture.settle();
    EXPECT_EQ(fixture.engine.log.liveViews, 1);
    EXPECT_EQ(fixture.pane->setAsidePageCount(), 0u);
    EXPECT_EQ(controller.view().selectedDocumentID(), tabs[0]);
    EXPECT_EQ(fixture.engine.log.loads.size(), loads + 1); // the first tab's page, dropped as the oldest
    EXPECT_TRUE(fixture.engine.log.loads.back().contains(u"Zero"_s));
}

namespace {

// A drawing long enough for its page to be made on a worker.
QString longSVG(const QString& mark)
{
    return u"<svg xmlns=\"http://www.w3.org/2000/svg\"><title>"_s + mark + u"</title><!--"_s
        + QString(PreviewPane::largePageText, u'x') + u"--></svg>"_s;
}

const QString smallSVG = u"<svg xmlns=\"http://www.w3.org/2000/svg\"><title>small</title></svg>"_s;

} // namespace

TEST(PreviewPane, ALongTextsPageIsMadeOnAWorkerAndLoadsOnce)
{
    QuorvaneFakes::HeldRunner runner;
    PagedFixture fixture(smallSVG);
    DocumentWindowController& controller = fixture.controller;
    controller.probe().setBackgroundRunner(runner);
    controller.setMode(AppMode::svg);
    FakePageView* firstPage = fixture.shownPage();
    const QUuid first = controller.view().selectedDocumentID();
    const std::vector<QString>& loads = fixture.engine.log.loads;
    ASSERT_EQ(loads.size(), 1u);

    // An edit to a long text: the page shown stays until the worker has made the new one.
    controller.setEditorText(longSVG(u"first"_s));
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_EQ(fixture.pane->webView(), firstPage);
    ASSERT_FALSE(runner.held.empty());
    runner.finishAll();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_TRUE(loads.back().startsWith(u"<!DOCTYPE html>"_s));
    EXPECT_TRUE(loads.back().contains(u"<title>first</title>"_s));
    EXPECT_EQ(fixture.pane->webView(), firstPage);
    EXPECT_EQ(firstPage->findState.lock(), controller.view().renderedFindState);

    // A new tab's first page: the pane waits with its stand-in, then makes the view with the page.
    controller.tabs().newDocument();
    controller.setEditorText(longSVG(u"second"_s));
    controller.setMode(AppMode::svg);
    const QUuid second = controller.view().selectedDocumentID();
    QTest::qWait(100); // the stand-in painted: the page still is not made here
    EXPECT_EQ(fixture.pane->webView(), nullptr);
    EXPECT_EQ(loads.size(), 2u);
    runner.finishAll();
    FakePageView* secondPage = fixture.shownPage();
    EXPECT_NE(secondPage, firstPage);
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_TRUE(loads.back().contains(u"<title>second</title>"_s));
    EXPECT_EQ(secondPage->findState.lock(), controller.view().renderedFindState);

    // Returns to unchanged pages make and load nothing.
    for (const QUuid& tab : { first, second, first })
        controller.tabs().selectDocument(tab);
    EXPECT_EQ(fixture.shownPage(), firstPage);
    EXPECT_TRUE(runner.held.empty());
    EXPECT_EQ(loads.size(), 3u);
}

TEST(PreviewPane, ALongTextsPageMadeOfWhatTheTabNoLongerShowsIsDropped)
{
    QuorvaneFakes::HeldRunner runner;
    PagedFixture fixture(smallSVG);
    fixture.prompter.answer = true; // close the typed tab without saving
    DocumentWindowController& controller = fixture.controller;
    controller.probe().setBackgroundRunner(runner);
    controller.setMode(AppMode::svg);
    fixture.shownPage();
    const std::vector<QString>& loads = fixture.engine.log.loads;
    const auto loadsOf = [&loads](const QString& mark) {
        return std::count_if(
            loads.begin(), loads.end(), [&](const QString& page) { return page.contains(mark); });
    };

    // Edited again while the page is made: the older page never loads, the newer once.
    controller.setEditorText(longSVG(u"one"_s));
    controller.setEditorText(longSVG(u"two"_s));
    runner.finishAll();
    runner.finishAll();
    EXPECT_EQ(loadsOf(u"<title>one</title>"_s), 0);
    EXPECT_EQ(loadsOf(u"<title>two</title>"_s), 1);
    EXPECT_TRUE(runner.held.empty());

    // Another mode meanwhile: the page comes in that mode only.
    controller.setEditorText(longSVG(u"three"_s));
    controller.setMode(AppMode::html);
    runner.finishAll();
    runner.finishAll();
    EXPECT_EQ(loadsOf(u"<title>three</title>"_s), 1);
    EXPECT_EQ(loads.back(), longSVG(u"three"_s));

    // The tab closed meanwhile: nothing loads, and the tab shown again needs nothing made.
    const std::size_t before = loads.size();
    controller.tabs().newDocument();
    controller.setEditorText(longSVG(u"four"_s));
    controller.setMode(AppMode::svg);
    controller.tabs().closeDocument(controller.view().selectedDocumentID());
    EXPECT_NE(fixture.pane->webView(), nullptr); // the kept page, back without waiting
    runner.finishAll();
    runner.finishAll();
    EXPECT_EQ(loads.size(), before);
    EXPECT_TRUE(runner.held.empty());

    // The pane gone meanwhile: the page goes nowhere.
    controller.setEditorText(longSVG(u"five"_s));
    ASSERT_FALSE(runner.held.empty());
    fixture.pane.reset();
    runner.finishAll();
    EXPECT_EQ(loadsOf(u"<title>five</title>"_s), 0);
}
