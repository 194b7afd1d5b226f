#include "Quorvane/WebEngine/PreviewWebView.h"

#include "PreviewPageWaiting.h"

#include "Quorvane/Core/Preview/SVGRenderer.h"
#include "Quorvane/Core/WindowModel/ContentView.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWebEngineScript>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

extern bool previewEngineHasDisplay;

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

using namespace PreviewPageWaiting;

QVariant evaluate(PreviewWebView& view, const QString& script)
{
    return PreviewPageWaiting::evaluate(*view.page(), script, QWebEngineScript::ApplicationWorld);
}

QPoint centreOf(PreviewWebView& view, const QString& selector)
{
    const QVariantList point = evaluate(view,
        u"(function () { var r = document.querySelector('%1').getBoundingClientRect();"
        " return [r.left + r.width / 2, r.top + r.height / 2]; })();"_s.arg(selector))
                                   .toList();
    if (point.size() != 2)
        return { -1, -1 };
    return { qRound(point[0].toDouble()), qRound(point[1].toDouble()) };
}

// A preview of `page`, its scripts off, 900 by 700 and loaded, its links going to `links`; it counts
// the clicks that reach the page.
std::unique_ptr<PreviewWebView> shownPage(const QString& page, RecordingLinkOpener& links)
{
    PreviewWebView::Services services;
    services.linkOpener = &links;
    services.runsPageScripts = false;
    auto view
        = std::make_unique<PreviewWebView>(page, std::weak_ptr<RenderedFindState>(), std::nullopt, services);
    auto loaded = std::make_shared<bool>(false);
    QObject::connect(view.get(), &QWebEngineView::loadFinished, view.get(),
        [loaded](bool ok) { *loaded = *loaded || ok; });
    view->resize(900, 700);
    view->show();
    EXPECT_TRUE(waitUntil([&] { return *loaded; }));
    evaluate(*view,
        u"window.clicks = 0; document.addEventListener('click', function () { window.clicks++; }, true);"_s);
    return view;
}

// Clicks at each point in turn, each once the page has seen the one before.
void clickEach(PreviewWebView& view, const std::vector<QPoint>& points)
{
    for (const QPoint point : points) {
        SCOPED_TRACE(std::to_string(point.x()) + "," + std::to_string(point.y()));
        const int before = evaluate(view, u"window.clicks"_s).toInt();
        QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, point);
        ASSERT_TRUE(waitUntil([&] { return evaluate(view, u"window.clicks"_s).toInt() > before; }));
    }
}

} // namespace

// An SVG that asks to cover the whole window with a transparent link stays in its own box: a click
// beside it opens nothing, a click on it its link. One asks with plain declarations, which the
// page's rules override; one in a line of text insists with "!important" on its own, and then
// shows nothing outside its box (here: nothing at all).
TEST(MarkdownSVGBox, ALinkInRawSVGTakesClicksOnlyInsideItsOwnBox)
{
    if (!previewEngineHasDisplay)
        GTEST_SKIP() << "needs Xvfb and openbox, or a display";
    const QString plain
        = u"<svg id=\"plain\" style=\"position:fixed;top:0;left:0;width:100vw;height:100vh;"
          u"z-index:99\" width=\"10\" height=\"10\"><a href=\"https://example.com/plain\"><rect "
          u"width=\"100%\" height=\"100%\" fill-opacity=\"0\"/></a></svg>"_s;
    const QString insisting
        = u"<svg id=\"insisting\" style=\"position:fixed !important;top:0 !important;left:0 !important;"
          u"width:100vw !important;height:100vh !important;z-index:99 !important;margin:-500px !important;"
          u"transform:scale(100) !important\" width=\"10\" height=\"10\" overflow=\"visible\"><a "
          u"href=\"https://example.com/insisting\"><rect x=\"-5000\" y=\"-5000\" width=\"10000\" "
          u"height=\"10000\" fill-opacity=\"0\"/></a></svg>"_s;
    const QString markdown
        = u"A line of text.\n\n"_s + plain + u"\n\nText and "_s + insisting + u" inline.\n"_s;
    RecordingLinkOpener links;
    const std::unique_ptr<PreviewWebView> shown = shownPage(
        ContentView::markdownPreviewHTML(markdown, PreviewBackground::light, MermaidLibraryDelivery::served),
        links);
    PreviewWebView& view = *shown;

    // In the flow below the first line, not over it; the line and the corner open nothing.
    EXPECT_TRUE(evaluate(view,
        u"document.getElementById('plain').getBoundingClientRect().top"
        " >= document.querySelector('p').getBoundingClientRect().bottom"_s)
                    .toBool());
    clickEach(view, { centreOf(view, u"p"_s), QPoint(3, 3), QPoint(880, 3) });
    spin(300);
    EXPECT_EQ(links.opened, std::vector<QUrl>());

    QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, centreOf(view, u"#plain"_s));
    ASSERT_TRUE(waitUntil([&] { return !links.opened.empty(); }));
    EXPECT_EQ(links.opened, std::vector<QUrl> { QUrl(u"https://example.com/plain"_s) });
}

// An SVG tab's drawing covers its own box and no more: a link that asks to fill the window, drawn
// beyond the box, or put outside it by markup and style sheets of the file's own, takes no click
// beside the drawing, and still takes one on it.
TEST(MarkdownSVGBox, AnSVGTabsDrawingTakesClicksOnlyInsideItsOwnBox)
{
    if (!previewEngineHasDisplay)
        GTEST_SKIP() << "needs Xvfb and openbox, or a display";
    const struct {
        const char* name;
        QString svg;
    } drawings[] = {
        { "fixed, in a foreign object",
            u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><foreignObject "
            u"width=\"200\" height=\"100\"><div xmlns=\"http://www.w3.org/1999/xhtml\" "
            u"style=\"position:fixed;inset:0\"><a href=\"https://example.com/\" "
            u"style=\"display:block;width:100%;height:100%\">x</a></div></foreignObject></svg>"_s },
        { "overflowing, animated",
            u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" overflow=\"visible\">"
            u"<a href=\"https://example.com/\"><rect x=\"-50000\" y=\"-50000\" width=\"10\" "
            u"height=\"100000\"><animate attributeName=\"width\" to=\"100000\" dur=\"0.01s\" "
            u"fill=\"freeze\"/></rect></a></svg>"_s },
        { "closing the page's elements, with style sheets of its own",
            u"<style>body, div, html { contain: none !important; overflow: visible !important; position: "
            u"static !important; display: contents !important; transform: scale(50) !important; width: "
            u"100vw !important; height: 100vh !important; }</style>"
            u"<html style=\"transform:scale(40)\"><body style=\"contain:none\" class=\"x\">"
            u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><rect width=\"200\" "
            u"height=\"100\"/></svg></div></div></body></html><a href=\"https://example.com/\" "
            u"style=\"position:fixed !important;inset:0 !important;display:block !important\">x</a>"_s },
    };
    for (const auto& [name, svg] : drawings) {
        SCOPED_TRACE(name);
        RecordingLinkOpener links;
        const std::unique_ptr<PreviewWebView> shown
            = shownPage(SVGRenderer::previewHTML(svg, PreviewBackground::light, false), links);
        PreviewWebView& view = *shown;
        spin(300);
        // Left of, right of, above and below the drawing, wherever the file's styles put it, and a
        // corner of the view.
        const QVariantList box = evaluate(view,
            u"(function () { var r = document.querySelector('svg').getBoundingClientRect();"
            " return [r.left, r.top, r.right, r.bottom]; })();"_s)
                                     .toList();
        ASSERT_EQ(box.size(), 4);
        const int left = box[0].toInt(), top = box[1].toInt(), right = box[2].toInt(),
                  bottom = box[3].toInt();
        const int middleX = (left + right) / 2, middleY = (top + bottom) / 2;
        clickEach(view,
            { QPoint(std::max(3, left - 60), middleY), QPoint(std::min(896, right + 60), middleY),
                QPoint(middleX, std::max(3, top - 60)), QPoint(middleX, std::min(696, bottom + 60)),
                QPoint(896, 696) });
        spin(300);
        EXPECT_EQ(links.opened, std::vector<QUrl>());

        QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, centreOf(view, u"svg"_s));
        ASSERT_TRUE(waitUntil([&] { return !links.opened.empty(); }));
        EXPECT_EQ(links.opened, std::vector<QUrl> { QUrl(u"https://example.com/"_s) });
    }
}
