#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/PreviewImages.h"
#include "Quorvane/Core/WindowModel/ContentView.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Quorvane;
using namespace Qt::StringLiterals;

TEST(PreviewImages, OnlyInlineImagesLoadAndThoseLazily)
{
    struct Case {
        QString markdown;
        QString expected; // the rendered paragraph's content
    };
    const Case cases[] = {
        { u"![a cat](cat.png)"_s,
            u"<span class=\"markdown-image-unshown\" title=\"cat.png\">a cat</span>"_s },
        { u"![w](https://example.invalid/w.png)"_s,
            u"<span class=\"markdown-image-unshown\" title=\"https://example.invalid/w.png\">w</span>"_s },
        { u"![<b> & \"q\"](x.png)"_s,
            u"<span class=\"markdown-image-unshown\" title=\"x.png\">&lt;b&gt; &amp; &quot;q&quot;</span>"_s },
        { u"![d](data:image/png;base64,AAAA)"_s,
            u"<img src=\"data:image/png;base64,AAAA\" alt=\"d\" loading=\"lazy\" decoding=\"async\">"_s },
        // A PNG's and a GIF's header give the box its size before the image is in.
        { u"![d](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAA)"_s,
            u"alt=\"d\" width=\"3\" height=\"2\" class=\"markdown-image-sized\" loading=\"lazy\""_s },
        { u"![d](data:image/gif;base64,R0lGODlhBQAHAIAAAP///wAAACw=)"_s,
            u"alt=\"d\" width=\"5\" height=\"7\" class=\"markdown-image-sized\""_s },
        { u"![d](DATA:image/gif;base64,R0)"_s,
            u"<img src=\"DATA:image/gif;base64,R0\" alt=\"d\" loading=\"lazy\" decoding=\"async\">"_s },
        // Text that only looks like an image tag stays escaped text.
        { u"<img src=\"x.png\" alt=\"y\">"_s, u"&lt;img src=&quot;x.png&quot; alt=&quot;y&quot;&gt;"_s },
    };
    for (const Case& test : cases) {
        const QString html = PreviewImages::sealed(MarkdownRenderer::toHTML(test.markdown));
        EXPECT_TRUE(html.contains(test.expected)) << html.toStdString();
        EXPECT_FALSE(html.contains(u"<img src=\"x"_s) || html.contains(u"<img src=\"c"_s)
            || html.contains(u"<img src=\"h"_s))
            << html.toStdString();
    }
}

TEST(PreviewImages, HostileShapesStayLinearAndWhole)
{
    // Half-written tags and many images in one paragraph: every character of the body is kept or
    // replaced once.
    const QString unfinished
        = u"<img src=\"a\" alt=\"b\"<img src=\"<img src=\"c\" alt=\"d\">"_s.repeated(2000);
    EXPECT_EQ(PreviewImages::sealed(unfinished).count(u"markdown-image-unshown"_s), 2000);
    QString many;
    for (int i = 0; i < 20'000; ++i)
        many += u"![i](img"_s + QString::number(i) + u".png)\n"_s;
    const QString page = ContentView::markdownPreviewHTML(many, PreviewBackground::system);
    EXPECT_EQ(page.count(u"<img"_s), 0);
    EXPECT_EQ(page.count(u"markdown-image-unshown\" title="_s), 20'000);
}

TEST(PreviewImages, DataImageSizeBelievesOnlyAWholeHeader)
{
    struct Case {
        QString address;
        std::optional<QSize> size;
    };
    const Case cases[] = {
        { u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAAA"_s, QSize(3, 2) },
        { u"data:image/gif;base64,R0lGODlhBQAHAIAAAP"_s, QSize(5, 7) },
        { u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA"_s, std::nullopt }, // cut short
        { u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAAAAAACCAYAAAA"_s, std::nullopt }, // width 0
        { u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUv////8AAAACCAYAAAA"_s, std::nullopt }, // too wide
        { u"data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD"_s, std::nullopt },
        { u"data:image/png,iVBORw0KGgo"_s, std::nullopt },
        { u"data:image/png;base64,"_s, std::nullopt },
    };
    for (const Case& test : cases)
        EXPECT_EQ(PreviewImages::dataImageSize(test.address), test.size) << test.address.toStdString();
}

TEST(PreviewImages, LongParagraphsAreCutIntoRunsAtTheirOuterLineFeeds)
{
    const auto paragraph = [](int images, const QString& prefix = {}) {
        QString text = prefix;
        for (int i = 0; i < images; ++i)
            text += u"![i](img"_s + QString::number(i) + u".png)\n"_s;
        return PreviewImages::sealed(MarkdownRenderer::toHTML(text));
    };
    const int run = PreviewImages::runElements;
    // Short paragraphs stay as they are; a long one gets a run for each full count of elements.
    EXPECT_EQ(paragraph(run).count(u"markdown-run"_s), 0);
    const QString cut = paragraph(3 * run + 5);
    EXPECT_EQ(cut.count(u"<span class=\"markdown-run\">"_s), 4);
    EXPECT_EQ(cut.count(u"markdown-image-unshown"_s), 3 * run + 5);
    EXPECT_TRUE(cut.contains(u"<p><span class=\"markdown-run\"><span class=\"markdown-image-unshown\""_s));
    EXPECT_TRUE(cut.contains(u"</span></span></p>"_s));
    // Inline images of a run wait for the page to load them near the view; elsewhere they load.
    const QString data = u"![d](data:image/gif;base64,R0lGODlhBQAHAIAAAP)"_s;
    const QString deferred = paragraph(2 * run, data + u"\n"_s);
    EXPECT_TRUE(deferred.contains(u"<img data-quorvane-src=\"data:image/gif;"_s))
        << deferred.first(300).toStdString();
    EXPECT_FALSE(deferred.contains(u"<img src="_s));
    EXPECT_TRUE(paragraph(3, data + u"\n"_s).contains(u"<img src=\"data:image/gif;"_s));
    // A cut falls only on a line feed outside every element.
    const QString links = u"<a href=\"x\">l</a>\n"_s.repeated(run);
    const QString nested = u"<p><em>"_s + links + links + u"</em>\n"_s + links + u"<br>\n<i>x</i></p>"_s;
    EXPECT_EQ(PreviewImages::inRuns(nested),
        u"<p><span class=\"markdown-run\"><em>"_s + links + links
            + u"</em></span><span class=\"markdown-run\">"_s + links.chopped(1)
            + u"</span><span class=\"markdown-run\"><br>\n<i>x</i></span></p>"_s);
    // Tags that do not balance leave a paragraph whole.
    const QString unbalanced = u"<p>"_s + u"<a>x</a></b>\n"_s.repeated(3 * run) + u"</p>"_s;
    EXPECT_EQ(PreviewImages::inRuns(unbalanced), unbalanced);
}
