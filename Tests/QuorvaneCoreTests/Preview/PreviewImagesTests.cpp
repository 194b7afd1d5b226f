#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/PreviewImages.h"
#include "Quorvane/Core/WindowModel/ContentView.h"

#include <gtest/gtest.h>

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
