#include "Quorvane/WebEngine/PreviewWebView.h"

#include "Quorvane/WebEngine/OffscreenWebPage.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

extern bool previewEngineHasDisplay;

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

constexpr int deadline = 45000; // milliseconds; the engine may be slow under the sanitizers

void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Condition>
bool waitUntil(Condition condition, int milliseconds = deadline)
{
    const QDeadlineTimer timer(milliseconds);
    while (!condition()) {
        if (timer.hasExpired())
            return false;
        spin(20);
    }
    return true;
}

class RecordingLinkOpener final : public PreviewLinkOpener {
public:
    std::vector<QUrl> opened;
    void openWebLink(const QUrl& url) override { opened.push_back(url); }
};

class Preview {
public:
    explicit Preview(const QString& html)
    {
        PreviewWebView::Services services;
        services.linkOpener = &links;
        view = std::make_unique<PreviewWebView>(html, std::weak_ptr<RenderedFindState>(), std::nullopt, services);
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
        QEventLoop loop;
        QVariant result;
        bool answered = false;
        view->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            answered = true;
            loop.quit();
        });
        QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
        if (!answered)
            loop.exec();
        return result;
    }

    QWidget* surface() const { return view->focusProxy(); }

    // The centre of an element of the page (of a frame's document when `frame` is given), in view
    // coordinates.
    QPoint centreOf(const QString& id, const QString& frame = {})
    {
        const QString document = frame.isEmpty()
                                     ? u"document"_s
                                     : u"document.getElementById('%1').contentDocument"_s.arg(frame);
        const QString offset = frame.isEmpty() ? u"{ left: 0, top: 0 }"_s
                                               : u"document.getElementById('%1').getBoundingClientRect()"_s.arg(frame);
        const QVariantList point =
            evaluate(u"(function () { var r = %1.getElementById('%2').getBoundingClientRect(); var o = %3;"
                     " return [o.left + r.left + r.width / 2, o.top + r.top + r.height / 2]; })();"_s.arg(
                         document, id, offset))
                .toList();
        if (point.size() != 2)
            return {-1, -1};
        return {qRound(point[0].toDouble()), qRound(point[1].toDouble())};
    }

    RecordingLinkOpener links;
    std::unique_ptr<PreviewWebView> view;
    int loaded = 0;
};

// Every road a click can take to run a script address, or to leave for data, files and other
// programs. Each one, when it gets through, writes into #state (or, from a new window, into its
// opener's). The page's own listener counts the clicks that reach it, so the test waits on them.
QString hostilePage()
{
    const QString pwn = u"document.getElementById(&quot;state&quot;).textContent=&quot;%1&quot;"_s;
    const QString frameLink =
        u"<a id=&quot;framed&quot; href=&quot;javascript:parent.document.getElementById('state').textContent='frame'&quot;"
        " style=&quot;display:block;height:40px&quot;>in frame</a>"_s;
    // A one-pixel PNG stretched to hold the image map.
    const QString pixel = u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="_s;
    QString body;
    const auto link = [&body](const QString& id, const QString& attributes, const QString& text) {
        body += u"<a id=\"%1\" %2 style=\"display:block;height:22px\">%3</a>\n"_s.arg(id, attributes, text);
    };
    link(u"script"_s, u"href=\"javascript:%1\""_s.arg(pwn.arg(u"script"_s)), u"script link"_s);
    link(u"spaced"_s, u"href=\" JaVa&#9;ScRiPt:%1\""_s.arg(pwn.arg(u"spaced"_s)), u"spaced script link"_s);
    link(u"blank"_s, u"target=\"_blank\" href=\"javascript:opener.%1\""_s.arg(pwn.arg(u"blank"_s)), u"new-window script link"_s);
    link(u"data"_s, u"href=\"data:text/html,<p>data</p>\""_s, u"data link"_s);
    link(u"blankData"_s, u"target=\"_blank\" href=\"data:text/html,<p>data</p>\""_s, u"new-window data link"_s);
    link(u"vbscript"_s, u"href=\"vbscript:msgbox(1)\""_s, u"vbscript link"_s);
    link(u"file"_s, u"href=\"file:///etc/hostname\""_s, u"file link"_s);
    link(u"custom"_s, u"href=\"quorvane-test:open?x=1\""_s, u"custom scheme link"_s);
    body += u"<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"600\" height=\"44\">"
            "<a id=\"svgXlink\" xlink:href=\"javascript:%1\"><rect width=\"290\" height=\"20\" fill=\"#36c\"/></a>"
            "<a id=\"svgHref\" href=\"javascript:%2\"><rect y=\"22\" width=\"290\" height=\"20\" fill=\"#6c3\"/></a>"
            "</svg>\n"_s.arg(pwn.arg(u"svg xlink"_s), pwn.arg(u"svg href"_s));
    body += u"<img src=\"%1\" width=\"300\" height=\"22\" usemap=\"#map\" style=\"display:block\">"
            "<map name=\"map\"><area id=\"area\" shape=\"rect\" coords=\"0,0,300,22\" href=\"javascript:%2\"></map>\n"_s.arg(
                pixel, pwn.arg(u"area"_s));
    body += u"<form action=\"javascript:%1\"><button id=\"formAction\" style=\"height:22px\">script form</button></form>\n"_s.arg(
        pwn.arg(u"form"_s));
    body += u"<form action=\"#ok\"><button id=\"formButton\" formaction=\"javascript:%1\" style=\"height:22px\">"
            "script button</button></form>\n"_s.arg(pwn.arg(u"formaction"_s));
    body += u"<form action=\"data:text/html,<p>data</p>\" target=\"_blank\"><button id=\"formData\" style=\"height:22px\">"
            "data form</button></form>\n"_s;
    body += u"<button id=\"opener\" onclick=\"window.open('javascript:opener.%1')\" style=\"height:22px\">"
            "window.open</button>\n"_s.arg(pwn.arg(u"window.open"_s));
    body += u"<iframe id=\"frame\" style=\"display:block;height:60px;width:400px\" srcdoc=\"%1\"></iframe>\n"_s.arg(frameLink);
    link(u"web"_s, u"href=\"https://example.com/ok\""_s, u"web link"_s);
    link(u"anchor"_s, u"href=\"#far\""_s, u"anchor link"_s);
    body += u"<div style=\"height:3000px\"></div><h2 id=\"far\">Far</h2><div style=\"height:3000px\"></div>"_s;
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
    const QUrl start = preview.view->url();
    const int loads = preview.view->coordinator().loadCount();
    const QString untouched = u"document.getElementById('state').textContent + '|' + (window.original === true)"_s;
    ASSERT_EQ(preview.evaluate(untouched).toString(), u"untouched|true"_s);

    const char* const roads[] = {"script", "spaced", "blank", "data", "blankData", "vbscript", "file", "custom",
                                 "svgXlink", "svgHref", "area", "formAction", "formButton", "formData", "opener"};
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
    preview.evaluate(u"window.frameClicks = 0; document.getElementById('frame').contentDocument"
                     ".addEventListener('click', function () { window.frameClicks++; });"_s);
    QTest::mouseClick(preview.surface(), Qt::LeftButton, {}, framed);
    ASSERT_TRUE(waitUntil([&] { return preview.evaluate(u"window.frameClicks"_s).toInt() >= 1; }));

    // The keyboard: Enter on a focused script link.
    preview.view->activateWindow();
    preview.view->setFocus();
    preview.evaluate(u"document.getElementById('script').focus();"_s);
    ASSERT_TRUE(waitUntil([&] { return preview.evaluate(u"document.activeElement.id"_s).toString() == u"script"; }));
    QTest::keyClick(preview.surface(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return preview.evaluate(u"window.keys"_s).toInt() >= 1; }));

    // The context menu's link commands on a script link.
    QTest::mouseClick(preview.surface(), Qt::RightButton, {}, preview.centreOf(u"script"_s));
    ASSERT_TRUE(waitUntil([&] {
        const QWebEngineContextMenuRequest* request = preview.view->lastContextMenuRequest();
        return request && request->linkUrl().scheme() == u"javascript";
    }));
    if (QWidget* menu = QApplication::activePopupWidget())
        menu->close();
    for (const QWebEnginePage::WebAction action : {QWebEnginePage::OpenLinkInThisWindow, QWebEnginePage::OpenLinkInNewWindow,
                                                   QWebEnginePage::OpenLinkInNewTab})
        preview.view->page()->triggerAction(action);

    // A web link still reaches the browser, after every road above had its turn.
    QTest::mouseClick(preview.surface(), Qt::LeftButton, {}, preview.centreOf(u"web"_s));
    ASSERT_TRUE(waitUntil([&] { return !preview.links.opened.empty(); }));
    EXPECT_EQ(preview.links.opened, std::vector<QUrl>{QUrl(u"https://example.com/ok"_s)});

    // Nothing ran, nothing loaded, the page is the one first shown.
    EXPECT_EQ(preview.evaluate(untouched).toString(), u"untouched|true"_s);
    EXPECT_EQ(preview.evaluate(u"document.body.innerHTML.indexOf('PWNED')"_s).toInt(), -1);
    EXPECT_EQ(preview.view->url(), start);
    EXPECT_EQ(preview.view->coordinator().loadCount(), loads);
    EXPECT_EQ(preview.loaded, 1);

    // A link within the page still scrolls to its target.
    QTest::mouseClick(preview.surface(), Qt::LeftButton, {}, preview.centreOf(u"anchor"_s));
    EXPECT_TRUE(waitUntil([&] {
        return preview.evaluate(u"Math.abs(document.getElementById('far').getBoundingClientRect().top) < 5"_s).toBool();
    }));
    EXPECT_EQ(preview.evaluate(untouched).toString(), u"untouched|true"_s);
}

using RenderProcessEnd = PreviewLinkSafety;

TEST_F(RenderProcessEnd, PreviewShowsANoticeThatLoadsThePageAgain)
{
    Preview preview(u"<html><body><p id=\"here\">here</p></body></html>"_s);
    ASSERT_EQ(preview.view->renderProcessNotice(), nullptr);
    const qint64 pid = preview.view->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);

    ASSERT_TRUE(waitUntil([&] { return preview.view->renderProcessNotice() != nullptr; }));
    QWidget* notice = preview.view->renderProcessNotice();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->geometry(), preview.view->rect());
    auto* label = notice->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), u"The page is gone: the web engine process that showed it was killed."_s);

    // An edit meanwhile is what loads again.
    preview.view->update(u"<html><body><p id=\"here\">edited</p></body></html>"_s, {});
    auto* again = notice->findChild<QPushButton*>(u"loadPageAgain"_s);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text(), u"Load Page Again"_s);
    QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return preview.view->renderProcessNotice() == nullptr; }));
    EXPECT_EQ(preview.evaluate(u"document.getElementById('here').textContent"_s).toString(), u"edited"_s);
    EXPECT_NE(preview.view->page()->renderProcessPid(), pid);
}

TEST_F(RenderProcessEnd, OffscreenJobFailsInsteadOfWaitingForever)
{
    OffscreenWebPage page(QSize(400, 300));
    bool ready = false;
    std::optional<QString> failure;
    QObject::connect(&page, &OffscreenWebPage::ready, [&] { ready = true; });
    QObject::connect(&page, &OffscreenWebPage::failed, [&](const QString& description) { failure = description; });
    page.load(u"<html><body><p>job</p></body></html>"_s);
    ASSERT_TRUE(waitUntil([&] { return ready; }));
    const qint64 pid = page.page().renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(*failure, u"The web engine process that laid the page out ended."_s);
}
