/*
 * Shows pages and drawings that try to run script, navigate, open windows or reach the network,
 * and checks that nothing comes of it while clicked web links still reach the link opener. Preview
 * pairs a PreviewWebView with a recording opener, and the tests send real mouse and key events to
 * it; exports and prints are covered through OffscreenWebPage. The engine works in other
 * processes, so the tests wait on counters kept in the page before they judge that something did
 * not happen. Others inspect this process tree's UDP sockets, or kill the render process and
 * expect that to be reported.
 */
#include "Quorvane/WebEngine/PreviewWebView.h"

#include "PreviewPageWaiting.h"

#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Core/Preview/SVGRenderer.h"
#include "Quorvane/Core/WindowModel/ContentView.h"
#include "Quorvane/WebEngine/OffscreenWebPage.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

extern bool previewEngineHasDisplay;

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

using namespace PreviewPageWaiting;

class Preview {
public:
    // Without the page's scripts, the test's own run apart from the page, as the view's do.
    explicit Preview(const QString& html, bool pageScripts = true)
        : world(pageScripts ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld)
    {
        // The opener is a recording one, so a link sent to the browser ends up in a list the tests
        // can compare, and no browser starts.
        PreviewWebView::Services services;
        services.linkOpener = &links;
        services.runsPageScripts = pageScripts;
        view = std::make_unique<PreviewWebView>(
            html, std::weak_ptr<RenderedFindState>(), std::nullopt, services);
        // Loads are counted rather than flagged, so a test can later check that the count is still
        // 1 and no other page took the first one's place.
        QObject::connect(view.get(), &QWebEngineView::loadFinished, view.get(), [this](bool ok) {
            if (ok)
                ++loaded;
        });
        view->resize(900, 700);
        view->show();
        EXPECT_TRUE(waitUntil([this] { return loaded >= 1; }));
    }

    QVariant evaluate(const QString& script)
    {
        return PreviewPageWaiting::evaluate(*view->page(), script, world);
    }

    // The child widget through which the engine takes input. Synthetic events sent to the view
    // itself would not reach the page.
    QWidget* surface() const { return view->focusProxy(); }

    // The centre of an element of the page (of a frame's document when `frame` is given), in view
    // coordinates.
    QPoint centreOf(const QString& id, const QString& frame = {})
    {
        // A rectangle inside a frame is relative to that frame, so the frame's own position is
        // added: an element at left 10, 100 wide, in a frame at left 50 has its centre at 50 + 10
        // + 50 = 110.
        const QString document
            = frame.isEmpty() ? u"document"_s : u"document.getElementById('%1').contentDocument"_s.arg(frame);
        const QString offset = frame.isEmpty()
            ? u"{ left: 0, top: 0 }"_s
            : u"document.getElementById('%1').getBoundingClientRect()"_s.arg(frame);
        const QVariantList point
            = evaluate(u"(function () { var r = %1.getElementById('%2').getBoundingClientRect(); var o = %3;"
                       " return [o.left + r.left + r.width / 2, o.top + r.top + r.height / 2]; })();"_s.arg(
                           document, id, offset))
                  .toList();
        // An unknown id makes the script throw, so no pair comes back; the negative point lets
        // callers assert before they click.
        if (point.size() != 2)
            return { -1, -1 };
        return { qRound(point[0].toDouble()), qRound(point[1].toDouble()) };
    }

    // In MainWorld the test's script sees the page's own variables, such as window.clicks.
    // ApplicationWorld shares only the DOM, so a preview without page scripts can be asked about
    // its elements but not its globals.
    quint32 world;
    // Declared before the view, so it outlives the view that was given a pointer to it.
    RecordingLinkOpener links;
    std::unique_ptr<PreviewWebView> view;
    int loaded = 0;
};

// Every road a click can take to run a script address, or to leave for data, files and other
// programs. Each one, when it gets through, writes into #state (or, from a new window, into its
// opener's). The page's own listener counts the clicks that reach it, so the test waits on them.
QString hostilePage()
{
    // The quotes are written as entities because the script sits inside a double-quoted attribute.
    // The placeholder takes the road's name, so a changed #state tells which road got through.
    const QString pwn = u"document.getElementById(&quot;state&quot;).textContent=&quot;%1&quot;"_s;
    // Escaped once for the srcdoc attribute: the parser first turns the entities into quotes, then
    // reads the result as the frame's HTML. The script inside uses single quotes, so it does not
    // end its own href.
    const QString frameLink
        = u"<a id=&quot;framed&quot; "
          u"href=&quot;javascript:parent.document.getElementById('state').textContent='frame'&quot;"
          " style=&quot;display:block;height:40px&quot;>in frame</a>"_s;
    // A one-pixel PNG stretched to hold the image map.
    const QString pixel
        = u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="_s;
    QString body;
    // Each link is a block 22 pixels high in a row of its own, so a click on its centre cannot hit
    // a neighbour.
    const auto link = [&body](const QString& id, const QString& attributes, const QString& text) {
        body += u"<a id=\"%1\" %2 style=\"display:block;height:22px\">%3</a>\n"_s.arg(id, attributes, text);
    };
    link(u"script"_s, u"href=\"javascript:%1\""_s.arg(pwn.arg(u"script"_s)), u"script link"_s);
    // A leading blank, mixed case and a tab inside the scheme: URL parsing drops the blank and the
    // tab and ignores case, so this is still a script address.
    link(u"spaced"_s, u"href=\" JaVa&#9;ScRiPt:%1\""_s.arg(pwn.arg(u"spaced"_s)), u"spaced script link"_s);
    link(u"blank"_s, u"target=\"_blank\" href=\"javascript:opener.%1\""_s.arg(pwn.arg(u"blank"_s)),
        u"new-window script link"_s);
    link(u"data"_s, u"href=\"data:text/html,<p>data</p>\""_s, u"data link"_s);
    link(u"blankData"_s, u"target=\"_blank\" href=\"data:text/html,<p>data</p>\""_s,
        u"new-window data link"_s);
    link(u"vbscript"_s, u"href=\"vbscript:msgbox(1)\""_s, u"vbscript link"_s);
    link(u"file"_s, u"href=\"file:///etc/hostname\""_s, u"file link"_s);
    link(u"custom"_s, u"href=\"quorvane-test:open?x=1\""_s, u"custom scheme link"_s);
    // SVG links take their address from the older xlink:href or from plain href, so each has a
    // rectangle of its own to click, one above the other.
    body += u"<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            u"width=\"600\" height=\"44\">"
            "<a id=\"svgXlink\" xlink:href=\"javascript:%1\"><rect width=\"290\" height=\"20\" "
            "fill=\"#36c\"/></a>"
            "<a id=\"svgHref\" href=\"javascript:%2\"><rect y=\"22\" width=\"290\" height=\"20\" "
            "fill=\"#6c3\"/></a>"
            "</svg>\n"_s.arg(pwn.arg(u"svg xlink"_s), pwn.arg(u"svg href"_s));
    // The area's coordinates match the image's 300 by 22, so it covers the whole picture.
    body
        += u"<img src=\"%1\" width=\"300\" height=\"22\" usemap=\"#map\" style=\"display:block\">"
           "<map name=\"map\"><area id=\"area\" shape=\"rect\" coords=\"0,0,300,22\" href=\"javascript:%2\"></map>\n"_s
               .arg(pixel, pwn.arg(u"area"_s));
    // A button in a form submits it by default, and submitting navigates to the form's action.
    body
        += u"<form action=\"javascript:%1\"><button id=\"formAction\" style=\"height:22px\">script form</button></form>\n"_s
               .arg(pwn.arg(u"form"_s));
    // The form's own action is a plain fragment; the button's formaction overrides it, so the
    // script address comes from the button alone.
    body += u"<form action=\"#ok\"><button id=\"formButton\" formaction=\"javascript:%1\" "
            u"style=\"height:22px\">"
            "script button</button></form>\n"_s.arg(pwn.arg(u"formaction"_s));
    body += u"<form action=\"data:text/html,<p>data</p>\" target=\"_blank\"><button id=\"formData\" "
            u"style=\"height:22px\">"
            "data form</button></form>\n"_s;
    body += u"<button id=\"opener\" onclick=\"window.open('javascript:opener.%1')\" style=\"height:22px\">"
            "window.open</button>\n"_s.arg(pwn.arg(u"window.open"_s));
    // A srcdoc frame shares its parent's origin, so its script could write into the parent's
    // #state, and the tests can read its contentDocument.
    body
        += u"<iframe id=\"frame\" style=\"display:block;height:60px;width:400px\" srcdoc=\"%1\"></iframe>\n"_s
               .arg(frameLink);
    link(u"web"_s, u"href=\"https://example.com/ok\""_s, u"web link"_s);
    link(u"anchor"_s, u"href=\"#far\""_s, u"anchor link"_s);
    // The space above puts the heading out of view, and the space below lets it reach the top.
    body
        += u"<div style=\"height:3000px\"></div><h2 id=\"far\">Far</h2><div style=\"height:3000px\"></div>"_s;
    // The original flag marks this very document: a page loaded in its place would lack it, even
    // with the same text.
    return u"<!DOCTYPE html><html><body style=\"margin:0;font:14px sans-serif\">"
           "<p id=\"state\" style=\"margin:0;height:22px\">untouched</p>\n"_s
        + body
        + u"<script>window.clicks = 0; window.keys = 0; window.original = true;"
          "document.addEventListener('click', function () { window.clicks++; });"
          "document.addEventListener('keydown', function () { window.keys++; });</script></body></html>"_s;
}

} // namespace

class PreviewLinkSafety : public testing::Test {
protected:
    void SetUp() override
    {
        if (!previewEngineHasDisplay)
            GTEST_SKIP() << "needs Xvfb and openbox, or a display";
    }
};

TEST_F(PreviewLinkSafety, ClicksOnEveryNonWebRoadChangeNothingAndGoNowhere)
{
    Preview preview(hostilePage());
    ASSERT_TRUE(preview.surface());
    // The address and the load count are taken before the first click, to be compared after the
    // last.
    const QUrl start = preview.view->url();
    const int loads = preview.view->coordinator().loadCount();
    const QString untouched
        = u"document.getElementById('state').textContent + '|' + (window.original === true)"_s;
    ASSERT_EQ(preview.evaluate(untouched).toString(), u"untouched|true"_s);

    // Ids from hostilePage. The framed, web and anchor links are left out because they need other
    // checks below.
    const char* const roads[] = { "script", "spaced", "blank", "data", "blankData", "vbscript", "file",
        "custom", "svgXlink", "svgHref", "area", "formAction", "formButton", "formData", "opener" };
    // Running total of clicks sent; after the third road, for example, the page must have counted
    // at least 3 before the next click goes out.
    int clicks = 0;
    for (const char* road : roads) {
        SCOPED_TRACE(road);
        const QPoint centre = preview.centreOf(QString::fromLatin1(road));
        ASSERT_GE(centre.x(), 0);
        QTest::mouseClick(preview.surface(), Qt::LeftButton, {}, centre);
        ++clicks;
        // The click reached the page (the engine handles it after the page's listeners).
        ASSERT_TRUE(waitUntil([&] { return preview.evaluate(u"window.clicks"_s).toInt() >= clicks; }));
    }
    // The road inside the frame: the guard runs in frames too.
    const QPoint framed = preview.centreOf(u"framed"_s, u"frame"_s);
    ASSERT_GE(framed.x(), 0);
    // Events in a frame do not bubble into the parent document, so window.clicks would miss this
    // click; the frame gets a listener and a counter of its own.
    preview.evaluate(u"window.frameClicks = 0; document.getElementById('frame').contentDocument"
                     ".addEventListener('click', function () { window.frameClicks++; });"_s);
    QTest::mouseClick(preview.surface(), Qt::LeftButton, {}, framed);
    ASSERT_TRUE(waitUntil([&] { return preview.evaluate(u"window.frameClicks"_s).toInt() >= 1; }));

    // The keyboard: Enter on a focused script link.
    preview.view->activateWindow();
    // The key goes to whatever has focus, so the view is focused first and then the link inside
    // the page.
    preview.view->setFocus();
    preview.evaluate(u"document.getElementById('script').focus();"_s);
    ASSERT_TRUE(
        waitUntil([&] { return preview.evaluate(u"document.activeElement.id"_s).toString() == u"script"; }));
    QTest::keyClick(preview.surface(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return preview.evaluate(u"window.keys"_s).toInt() >= 1; }));

    // The context menu's link commands on a script link.
    QTest::mouseClick(preview.surface(), Qt::RightButton, {}, preview.centreOf(u"script"_s));
    // The engine reports the request asynchronously. Waiting for the javascript scheme makes sure
    // that the link commands triggered below act on the script link and not on an earlier target.
    ASSERT_TRUE(waitUntil([&] {
        const QWebEngineContextMenuRequest* request = preview.view->lastContextMenuRequest();
        return request && request->linkUrl().scheme() == u"javascript";
    }));
    // An open popup takes the mouse, so it has to be gone before the next click is meant for the
    // page.
    if (QWidget* menu = QApplication::activePopupWidget())
        menu->close();
    // Triggered on the page directly, so it does not matter whether the menu offers these
    // commands.
    for (const QWebEnginePage::WebAction action : { QWebEnginePage::OpenLinkInThisWindow,
             QWebEnginePage::OpenLinkInNewWindow, QWebEnginePage::OpenLinkInNewTab })
        preview.view->page()->triggerAction(action);

    // A web link still reaches the browser, after every road above had its turn.
    QTest::mouseClick(preview.surface(), Qt::LeftButton, {}, preview.centreOf(u"web"_s));
    ASSERT_TRUE(waitUntil([&] { return !preview.links.opened.empty(); }));
    // Comparing the whole list also shows that none of the earlier roads reached the opener.
    EXPECT_EQ(preview.links.opened, std::vector<QUrl> { QUrl(u"https://example.com/ok"_s) });

    // Nothing ran, nothing loaded, the page is the one first shown.
    EXPECT_EQ(preview.evaluate(untouched).toString(), u"untouched|true"_s);
    EXPECT_EQ(preview.evaluate(u"document.body.innerHTML.indexOf('PWNED')"_s).toInt(), -1);
    EXPECT_EQ(preview.view->url(), start);
    // The coordinator's count and the loadFinished count both have to stand still, besides the
    // address: a reload of the same page would leave the address as it was.
    EXPECT_EQ(preview.view->coordinator().loadCount(), loads);
    EXPECT_EQ(preview.loaded, 1);

    // A link within the page still scrolls to its target.
    QTest::mouseClick(preview.surface(), Qt::LeftButton, {}, preview.centreOf(u"anchor"_s));
    EXPECT_TRUE(waitUntil([&] {
        return preview.evaluate(u"Math.abs(document.getElementById('far').getBoundingClientRect().top) < 5"_s)
            .toBool();
    }));
    EXPECT_EQ(preview.evaluate(untouched).toString(), u"untouched|true"_s);
}

namespace {

// The menu the view shows after a right click at `point`; closed by the caller.
QMenu* contextMenuAt(Preview& preview, QPoint point)
{
    // The menu comes only after the engine has answered the click, so the popup is polled for. A
    // popup that is not a QMenu does not end the wait; if none comes in time the result is null,
    // which callers have to check.
    QTest::mouseClick(preview.surface(), Qt::RightButton, {}, point);
    QMenu* menu = nullptr;
    waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; });
    return menu;
}

// Separators carry no text and are written as a dash, so that a failing menu check can print the
// menu's layout on one line.
QStringList entryTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* entry : menu.actions())
        texts.append(entry->isSeparator() ? u"-"_s : entry->text());
    return texts;
}

// A drawing that tries every way an SVG document runs script, and animates and links as drawings do.
const QString hostileDrawing
    = uR"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200" onload="document.getElementById('state').textContent='onload'">
<text id="state" x="10" y="20">untouched</text>
<script>document.getElementById('state').textContent = 'script';</script>
<rect id="grow" y="30" width="10" height="40" fill="#36c"><animate attributeName="width" to="200" dur="0.3s" fill="freeze"/></rect>
<foreignObject y="80" width="300" height="40"><div xmlns="http://www.w3.org/1999/xhtml"><img src="data:," onerror="document.getElementById('state').textContent='handler'"/><iframe srcdoc="&lt;script&gt;parent.document.getElementById('state').textContent='frame'&lt;/script&gt;"></iframe></div></foreignObject>
<a href="https://example.com/drawing"><rect id="web" y="130" width="200" height="60" fill="#3c6"/></a>
</svg>)"_s;

} // namespace

// What a file brings runs nowhere: raw SVG in Markdown that leaves SVG for HTML, a diagram's click
// callbacks, a drawing's own scripts in its preview and in the offscreen page of an export or
// print; an offscreen page's WebRTC reaches no listener. Web links still reach the browser, and the
// context menu offers only what works.
TEST_F(PreviewLinkSafety, NothingTheFileBringsRunsAndTheMenuOffersOnlyWhatWorks)
{
    // Set before the page below is shown, as that page is built with
    // MermaidLibraryDelivery::served and is not handed the library, unlike those in the engine
    // tests.
    PreviewWebView::useMermaidModules(&PreviewDocument::mermaidModuleBytes);
    // A paragraph tag makes the HTML parser leave SVG, so a frame after it would be a live HTML
    // frame. One such SVG is a block and one is inline; the third, a plain rectangle, has to
    // survive. In the diagram, node A calls back into script and node B links to the web.
    const QString markdown = uR"(# Probe

<svg><p><iframe srcdoc="&lt;script&gt;parent.window.pwned = 'srcdoc'&lt;/script&gt;"></iframe></p></svg>

Inline <svg><p><iframe src="data:text/html;base64,PHNjcmlwdD5wYXJlbnQucG9zdE1lc3NhZ2UoJ3B3bmVkJywgJyonKTwvc2NyaXB0Pg=="></iframe></p></svg> and a drawing <svg width="20" height="20"><rect id="drawn" width="20" height="20"/></svg>

[web](https://example.com/menu) and [mail](mailto:someone@example.com)

```mermaid
flowchart LR
  A[Call] --> B[Web]
  click A call eval("window.pwned = 'diagram'")
  click B href "https://example.com/diagram"
```
)"_s;
    Preview page(
        ContentView::markdownPreviewHTML(markdown, PreviewBackground::light, MermaidLibraryDelivery::served));
    ASSERT_TRUE(waitUntil([&] { return page.evaluate(u"window.quorvanePreviewReady === true"_s).toBool(); }));
    ASSERT_EQ(page.evaluate(u"document.querySelectorAll('pre.mermaid svg g.node').length"_s).toInt(), 2);
    // This page has no click counter of its own, so the test adds one to know when a click has
    // arrived.
    page.evaluate(
        u"window.clicks = 0; document.addEventListener('click', function () { window.clicks++; });"_s);
    EXPECT_EQ(page.evaluate(u"document.querySelectorAll('iframe').length"_s).toInt(), 0);
    EXPECT_EQ(page.evaluate(u"document.querySelectorAll('#drawn').length"_s).toInt(), 1);
    // The frame's markup is found as text: it was escaped, not dropped.
    EXPECT_TRUE(page.evaluate(u"document.body.textContent.indexOf('<iframe srcdoc=') >= 0"_s).toBool());

    // The node with a callback does nothing; the node with a web link reaches the browser.
    const QString nodeCentre
        = u"(function () { var r = document.querySelector('pre.mermaid g.node[id*=\"-%1-\"]')"
          ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })();"_s;
    // An ASSERT in this lambda leaves only the lambda, so a failed lookup sends no click and the
    // waits after the call decide the test.
    const auto clickNode = [&](const QString& node) {
        // Scrolling comes before measuring, because the centre is in view coordinates and a click
        // outside the view would miss. The node is found by its letter between dashes, whatever
        // stands around it in the id.
        page.evaluate(u"document.querySelector('pre.mermaid').scrollIntoView({ block: 'center' });"_s);
        const QVariantList centre = page.evaluate(nodeCentre.arg(node)).toList();
        ASSERT_EQ(centre.size(), 2);
        QTest::mouseClick(page.surface(), Qt::LeftButton, {},
            QPoint(qRound(centre[0].toDouble()), qRound(centre[1].toDouble())));
    };
    clickNode(u"A"_s);
    // The click on A has to be counted before B is clicked, so that anything A opened would be in
    // the list compared below.
    ASSERT_TRUE(waitUntil([&] { return page.evaluate(u"window.clicks"_s).toInt() >= 1; }));
    clickNode(u"B"_s);
    ASSERT_TRUE(waitUntil([&] { return !page.links.opened.empty(); }));
    EXPECT_EQ(page.links.opened, std::vector<QUrl> { QUrl(u"https://example.com/diagram"_s) });
    EXPECT_EQ(page.evaluate(u"typeof window.pwned"_s).toString().toStdString(), "undefined");
    EXPECT_EQ(page.view->coordinator().loadCount(), 1);

    // The context menu: a web link opens in the browser, no link opens anywhere else, and nothing
    // saves, downloads, shows the source or goes back to a page that is gone.
    page.evaluate(u"window.scrollTo(0, 0);"_s);
    // These are the page's own action objects, so the menu is searched for the actions themselves
    // and not for their texts, which could differ.
    const QList<QAction*> nowhere { page.view->pageAction(QWebEnginePage::Back),
        page.view->pageAction(QWebEnginePage::Forward), page.view->pageAction(QWebEnginePage::SavePage),
        page.view->pageAction(QWebEnginePage::ViewSource),
        page.view->pageAction(QWebEnginePage::DownloadLinkToDisk),
        page.view->pageAction(QWebEnginePage::OpenLinkInNewTab),
        page.view->pageAction(QWebEnginePage::OpenLinkInNewWindow) };
    // The web link and the mail link come first in the document, ahead of any link in the diagram;
    // centreOf needs ids to find them.
    page.evaluate(
        u"document.querySelectorAll('a')[0].id = 'webLink'; document.querySelectorAll('a')[1].id = 'mailLink';"_s);
    // A heading, a mail link and a web link stand for the three kinds of place. The web link comes
    // last, so what its entry opens is the last address in the list.
    for (const QString& target : { u"probe"_s, u"mailLink"_s, u"webLink"_s }) {
        QMenu* menu = contextMenuAt(page, page.centreOf(target));
        ASSERT_NE(menu, nullptr) << target.toStdString();
        const QList<QAction*> entries = menu->actions();
        SCOPED_TRACE(target.toStdString() + ": " + entryTexts(*menu).join(u", "_s).toStdString());
        for (QAction* entry : nowhere)
            EXPECT_FALSE(entries.contains(entry)) << entry->text().toStdString();
        const auto open = std::find_if(entries.begin(), entries.end(),
            [](const QAction* entry) { return entry->text() == u"Open link in browser"; });
        // Holds both ways: the entry must be there for the web link and must be missing for the
        // heading and the mail link.
        EXPECT_EQ(open != entries.end(), target == u"webLink");
        if (target == u"probe")
            EXPECT_TRUE(entries.contains(page.view->pageAction(QWebEnginePage::Reload)));
        else
            EXPECT_TRUE(entries.contains(page.view->pageAction(QWebEnginePage::CopyLinkToClipboard)));
        if (open != entries.end())
            (*open)->trigger();
        menu->close();
        // Without this wait contextMenuAt could return the old menu for the next target.
        ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
    }
    EXPECT_EQ(page.links.opened.back().toString().toStdString(), "https://example.com/menu");

    // A drawing's preview runs none of its scripts; it still animates, and its web link still
    // reaches the browser. What it shows is the file as written.
    Preview drawing(SVGRenderer::previewHTML(hostileDrawing, PreviewBackground::light, false), false);
    // The rectangle starts 10 wide and grows to 200 in 0.3 seconds, then stays; passing 150 shows
    // that the animation runs although scripts do not.
    ASSERT_TRUE(waitUntil([&] {
        return drawing.evaluate(u"document.getElementById('grow').getBBox().width > 150"_s).toBool();
    }));
    // The handler is still in the markup, so the unchanged text below comes from its not being
    // run, not from its having been removed.
    EXPECT_TRUE(drawing.evaluate(u"document.querySelector('svg').hasAttribute('onload')"_s).toBool());
    QTest::mouseClick(drawing.surface(), Qt::LeftButton, {}, drawing.centreOf(u"web"_s));
    ASSERT_TRUE(waitUntil([&] { return !drawing.links.opened.empty(); }));
    EXPECT_EQ(drawing.links.opened, std::vector<QUrl> { QUrl(u"https://example.com/drawing"_s) });
    // Read last, after the animation and the click, so the drawing's scripts have had time to act.
    EXPECT_EQ(drawing.evaluate(u"document.getElementById('state').textContent"_s).toString().toStdString(),
        "untouched");

    // The offscreen page of an export or print, where page scripts run: not the drawing's, and no
    // WebRTC of a page's own reaches the network.
    OffscreenWebPage offscreen(QSize(800, 600), PageScripts::run);
    // A count rather than a flag, because the same page loads twice: 1 stands for the drawing, 2
    // for the WebRTC page.
    int ready = 0;
    QObject::connect(&offscreen, &OffscreenWebPage::ready, [&] { ++ready; });
    // Same pattern as for the view: the answer comes through a callback, so the lambda waits for
    // it. Without an answer the result is an invalid QVariant and reads as false or empty.
    const auto evaluateOffscreen = [&](const QString& script) {
        QVariant result;
        bool answered = false;
        offscreen.evaluateInPage(script, [&](const QVariant& value) {
            result = value;
            answered = true;
        });
        waitUntil([&] { return answered; });
        return result;
    };
    offscreen.load(SVGRenderer::previewHTML(hostileDrawing, PreviewBackground::light, false));
    ASSERT_TRUE(waitUntil([&] { return ready == 1; }));
    EXPECT_EQ(evaluateOffscreen(u"document.getElementById('state').textContent"_s).toString().toStdString(),
        "untouched");
    // The ready flag being set shows that the page's own script did run here, so the untouched
    // text above is not due to scripts being off.
    EXPECT_EQ(evaluateOffscreen(u"window.quorvanePreviewReady"_s).toBool(), true);

    // Port 0 lets the system pick a free port, which is read back when the page is built. Both
    // listeners are on the loopback address.
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress(u"127.0.0.1"_s), 0));
    QTcpServer tcp;
    ASSERT_TRUE(tcp.listen(QHostAddress(u"127.0.0.1"_s), 0));
    int datagrams = 0;
    int connections = 0;
    // readyRead is not repeated while datagrams are left unread, so all that are pending are taken
    // at once.
    QObject::connect(&udp, &QUdpSocket::readyRead, &udp, [&] {
        while (udp.hasPendingDatagrams()) {
            udp.receiveDatagram();
            ++datagrams;
        }
    });
    QObject::connect(&tcp, &QTcpServer::newConnection, &tcp, [&] {
        while (QTcpSocket* socket = tcp.nextPendingConnection()) {
            ++connections;
            socket->close();
        }
    });
    // Points STUN and TURN over UDP at the first listener and TURN over TCP at the second: the
    // first arg fills each %1, the next %2. The data channel gives the connection something to
    // gather candidates for, and setLocalDescription starts the gathering.
    offscreen.load(
        u"<html><body><script>window.gathered = false;"
        "var connection = new RTCPeerConnection({ iceServers: [{ urls: 'stun:127.0.0.1:%1' },"
        "  { urls: ['turn:127.0.0.1:%1?transport=udp', 'turn:127.0.0.1:%2?transport=tcp'], username: 'u', "
        "credential: 'p' }] });"
        "connection.createDataChannel('x');"
        "connection.onicegatheringstatechange = function () { window.gathered = connection.iceGatheringState "
        "=== 'complete'; };"
        "connection.createOffer().then(function (offer) { return connection.setLocalDescription(offer); });"
        "</script></body></html>"_s.arg(udp.localPort())
            .arg(tcp.serverPort()));
    ASSERT_TRUE(waitUntil([&] { return ready == 2; }));
    // Gathering has to be complete before silence means anything; until then the servers might
    // still be waiting for their turn.
    EXPECT_TRUE(waitUntil([&] { return evaluateOffscreen(u"window.gathered"_s).toBool(); }));
    // Leaves a moment for packets on their way to be delivered and counted.
    spin(200);
    EXPECT_EQ(datagrams, 0);
    EXPECT_EQ(connections, 0);
}

// Only the link the user clicked reaches the browser, once per click: what a page's script makes
// of a click on anything else, of a key, or of its own click on a link goes nowhere, however often
// it fires, by navigation or by a new window.
TEST_F(PreviewLinkSafety, OnlyTheLinkTheUserClickedReachesTheBrowserOncePerClick)
{
    // Each leak asks for its address 20 times, from 0 to 475 ms, and once more through window.open
    // at 60 ms. The web link's handler leaks the very address that was clicked and also clicks the
    // other link, so a repeated or foreign request would show up in the opener's list.
    const QString page
        = u"<!DOCTYPE html><html><body style=\"margin:0;font:14px sans-serif\">"
          "<button id=\"plain\" style=\"display:block;height:40px;width:300px\">plain</button>"
          "<a id=\"web\" href=\"https://example.com/clicked\" style=\"display:block;height:40px\">web</a>"
          "<a id=\"other\" href=\"https://example.com/other\" style=\"display:block;height:40px\">other</a>"
          "<script>window.clicks = 0; window.keys = 0;"
          "function leak(address) {"
          "  for (var i = 0; i < 20; i++) { setTimeout(function () { location.href = address; }, i * 25); }"
          "  setTimeout(function () { window.open(address); }, 60); }"
          "document.getElementById('plain').addEventListener('click', function () { "
          "leak('https://example.com/leak?data=click'); });"
          "document.addEventListener('keydown', function () { window.keys++; "
          "leak('https://example.com/leak?data=key'); });"
          "document.getElementById('web').addEventListener('click', function () {"
          "  leak('https://example.com/clicked'); document.getElementById('other').click(); });"
          "document.addEventListener('click', function () { window.clicks++; });"
          "</script></body></html>"_s;
    Preview preview(page);
    ASSERT_TRUE(preview.surface());
    const QUrl start = preview.view->url();

    QTest::mouseClick(preview.surface(), Qt::LeftButton, {}, preview.centreOf(u"plain"_s));
    ASSERT_TRUE(waitUntil([&] { return preview.evaluate(u"window.clicks"_s).toInt() >= 1; }));
    preview.view->activateWindow();
    preview.view->setFocus();
    // A key press is user input too, but it follows no link here, so what the handler asks for
    // must go nowhere.
    QTest::keyClick(preview.surface(), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return preview.evaluate(u"window.keys"_s).toInt() >= 1; }));
    // Longer than the last timer at 475 ms, so every request has been made before the list is
    // judged.
    spin(1500);
    // The message is built only if the expectation fails, and then the list has a first entry to
    // print.
    EXPECT_TRUE(preview.links.opened.empty()) << preview.links.opened.front().toString().toStdString();

    // After the first click the list must hold one address and after the second two, although the
    // script asks for the same address 21 times per click.
    for (const std::size_t clicks : { 1u, 2u }) {
        SCOPED_TRACE(clicks);
        QTest::mouseClick(preview.surface(), Qt::LeftButton, {}, preview.centreOf(u"web"_s));
        ASSERT_TRUE(waitUntil([&] { return preview.links.opened.size() >= clicks; }));
        spin(1500);
        EXPECT_EQ(preview.links.opened, std::vector<QUrl>(clicks, QUrl(u"https://example.com/clicked"_s)));
    }
    EXPECT_EQ(preview.view->url(), start);
}

namespace {

// This process and every process it started (the engine's own among them).
std::vector<QString> processTree()
{
    // Maps a parent's id to its children, the reverse of what /proc gives, so the tree can be
    // walked downwards.
    std::multimap<QString, QString> children;
    for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/"_s + pid + u"/stat"_s);
        // Skips entries that are not process ids, as toInt gives 0 for them, and processes that
        // ended after the listing was made.
        if (pid.toInt() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        // Counting from the last parenthesis copes with names that contain some: "42 (a) b) S 7 1"
        // leaves "S 7 1", whose second field, 7, is the parent.
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1)
            children.emplace(QString::fromLatin1(after[1]), pid);
    }
    // The vector is both result and work list: children found for one entry are appended and
    // visited later in the same loop. It goes by index because push_back may move the elements.
    std::vector<QString> tree { QString::number(QCoreApplication::applicationPid()) };
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto [first, last] = children.equal_range(tree[i]);
        for (auto child = first; child != last; ++child)
            tree.push_back(child->second);
    }
    return tree;
}

// The local address and port ("address:port", both in the kernel's hex) of every UDP socket the
// processes of this test hold, from each process's own view of the network.
QStringList ownUDPSockets()
{
    QStringList sockets;
    for (const QString& pid : processTree()) {
        QSet<QString> inodes;
        const QDir fds(u"/proc/"_s + pid + u"/fd"_s);
        // Descriptors of sockets are links whose targets are not files, and QDir lists such broken
        // links only with the System filter.
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            QByteArray link(256, '\0');
            // readlink adds no terminator and returns its length, or -1 on failure, which the
            // check below turns away.
            const ssize_t length
                = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), link.data(), 255);
            // For "socket:[12345]" the length is 14, so five characters are taken from position 8,
            // giving 12345. A length over 9 guarantees at least one digit.
            if (length > 9 && link.startsWith("socket:["))
                inodes.insert(QString::fromLatin1(link.mid(8, length - 9)));
        }
        for (const QString& table : { u"udp"_s, u"udp6"_s }) {
            QFile file(u"/proc/"_s + pid + u"/net/"_s + table);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // The first line of the table holds the column titles.
            file.readLine();
            while (!file.atEnd()) {
                // The columns are padded with blanks, so they are collapsed before splitting.
                // Field 1 is the local address and port and field 9 the inode, which ties a row to
                // a descriptor found above.
                const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(u' ');
                if (fields.size() > 9 && inodes.contains(fields[9]))
                    sockets.append(fields[1]);
            }
        }
    }
    // Several processes can hold the same socket or share one network view, so an address can turn
    // up more than once.
    sockets.removeDuplicates();
    return sockets;
}

} // namespace

// A page's WebRTC binds no socket to the multicast DNS group or port: the engine neither announces
// nor asks after names on the local network, so nothing joins the group on an interface.
TEST_F(PreviewLinkSafety, WebRTCOfAPageBindsNoMulticastSocket)
{
    // One connection gathers candidates of its own. A second makes an offer to a third, which then
    // gets a candidate whose host is a .local name; a candidate is accepted only after the remote
    // description, hence the order of the chain.
    Preview preview(
        u"<html><body><script>window.gathered = false;"
        "window.connection = new RTCPeerConnection();"
        "connection.createDataChannel('x');"
        "connection.onicegatheringstatechange = function () {"
        "  window.gathered = connection.iceGatheringState === 'complete'; };"
        "connection.createOffer().then(function (offer) { return connection.setLocalDescription(offer); });"
        // A peer that names itself by a multicast DNS name.
        "window.remote = new RTCPeerConnection(); window.listener = new RTCPeerConnection();"
        "remote.createDataChannel('y');"
        "remote.createOffer().then(function (offer) { return listener.setRemoteDescription(offer); })"
        "  .then(function () { return listener.addIceCandidate({ sdpMid: '0', sdpMLineIndex: 0,"
        "    candidate: 'candidate:1 1 udp 2122260223 0b0c0d0e-1111-4222-8333-944455556666.local 54321 typ "
        "host' }); })"
        "  .catch(function (error) { window.failed = String(error); });"
        "</script></body></html>"_s);
    ASSERT_TRUE(waitUntil([&] { return preview.evaluate(u"window.gathered"_s).toBool(); }));
    // Gathering says nothing about the third connection's name lookup, so it gets time of its own
    // to open a socket.
    spin(1500);
    const QStringList sockets = ownUDPSockets();
    for (const QString& socket : sockets) {
        EXPECT_FALSE(socket.endsWith(u":14E9"_s)) << socket.toStdString(); // port 5353
        EXPECT_FALSE(socket.startsWith(u"FB0000E0:"_s)) << socket.toStdString(); // 224.0.0.251
        EXPECT_FALSE(socket.startsWith(u"000002FF0000000000000000FB000000:"_s))
            << socket.toStdString(); // ff02::fb
    }
    // An error in the page's chain would mean that the named candidate was never taken up, and the
    // missing sockets would then prove nothing.
    EXPECT_EQ(preview.evaluate(u"window.failed || ''"_s).toString().toStdString(), "");
}

using RenderProcessEnd = PreviewLinkSafety;

// The alias keeps the fixture and its skip but gives these tests a suite name of their own.
TEST_F(RenderProcessEnd, PreviewShowsANoticeThatLoadsThePageAgain)
{
    Preview preview(u"<html><body><p id=\"here\">here</p></body></html>"_s);
    ASSERT_EQ(preview.view->renderProcessNotice(), nullptr);
    const qint64 pid = preview.view->page()->renderProcessPid();
    // Has to be checked before the signal is sent: kill() with a pid of 0 would signal this test's
    // own process group.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);

    ASSERT_TRUE(waitUntil([&] { return preview.view->renderProcessNotice() != nullptr; }));
    QWidget* notice = preview.view->renderProcessNotice();
    EXPECT_TRUE(notice->isVisible());
    // The notice covers the whole view, so nothing of the dead page shows beside it.
    EXPECT_EQ(notice->geometry(), preview.view->rect());
    auto* label = notice->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), u"The page is gone: the web engine process that showed it was killed."_s);

    // An edit meanwhile is what loads again.
    preview.view->update(u"<html><body><p id=\"here\">edited</p></body></html>"_s, {});
    // Found by object name, and before the click, as the notice goes away once the page loads
    // again.
    auto* again = notice->findChild<QPushButton*>(u"loadPageAgain"_s);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text(), u"Load Page Again"_s);
    QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return preview.view->renderProcessNotice() == nullptr; }));
    // The edited text shows that an update made while no render process was running was kept for
    // the reload.
    EXPECT_EQ(preview.evaluate(u"document.getElementById('here').textContent"_s).toString(), u"edited"_s);
    // A different process id confirms that a new process shows the page.
    EXPECT_NE(preview.view->page()->renderProcessPid(), pid);
}

TEST_F(RenderProcessEnd, OffscreenJobFailsInsteadOfWaitingForever)
{
    OffscreenWebPage page(QSize(400, 300), PageScripts::run);
    bool ready = false;
    // An optional tells no failure apart from one with an empty description.
    std::optional<QString> failure;
    QObject::connect(&page, &OffscreenWebPage::ready, [&] { ready = true; });
    QObject::connect(
        &page, &OffscreenWebPage::failed, [&](const QString& description) { failure = description; });
    page.load(u"<html><body><p>job</p></body></html>"_s);
    // The page is laid out first, so the process id below is valid and the failure can only come
    // from the process ending afterwards.
    ASSERT_TRUE(waitUntil([&] { return ready; }));
    const qint64 pid = page.page().renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(*failure, u"The web engine process that laid the page out ended."_s);
}
