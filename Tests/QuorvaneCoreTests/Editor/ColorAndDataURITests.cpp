/*
 * Checks how a colour is read out of selected text, and how image bytes become a data URI that can
 * be found again and written into a document. The small tests compare exact strings, types and
 * bytes, and expect an empty optional for input that does not qualify. They share no state, so
 * their order is free. The last test checks random selections against a regular expression, then
 * runs the scanning calls on about 1 MiB of text in a separate process with a CPU limit.
 */
#include "ProcessRun.h"
#include "QtPrinting.h"
#include "Quorvane/Core/Editor/ColorText.h"
#include "Quorvane/Core/Editor/DataURIImage.h"
#include "RandomText.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

using namespace Quorvane;
using namespace Qt::StringLiterals;

// Three digits are doubled, so f0a reads as FF00AA, and white space around the text is dropped.
// The refused "+12345" has six characters and would pass a number parser that takes a sign; the
// full-width letters show that only ASCII digits count.
TEST(ColorText, ParsesThreeOrSixDigitsWithAnOptionalHash)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        { u"#f0a"_s, u"#FF00AA"_s },
        { u" F0A0B0\n"_s, u"#F0A0B0"_s },
        { u"#000000"_s, u"#000000"_s },
        { u"#abcd"_s, std::nullopt },
        { u"#aabbccdd"_s, std::nullopt },
        { u"#12345g"_s, std::nullopt },
        { u"##123456"_s, std::nullopt },
        { u"+12345"_s, std::nullopt },
        { QString(), std::nullopt },
        { u"#ＡＢＣ"_s, std::nullopt },
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        const std::optional<RGBColor> color = ColorText::colorFromHex(text);
        // Stops the test when the two sides disagree, because the dereference of expected below
        // relies on both holding a value.
        ASSERT_EQ(color.has_value(), expected.has_value());
        if (color) {
            EXPECT_EQ(ColorText::hexString(*color), *expected);
        }
    }
    // Components are clamped to the range 0 to 1, so 1.5 gives FF and -1 gives 00. The middle
    // value rounds: 0.5 times 255 is 127.5, which becomes 128, or 80 in hex.
    EXPECT_EQ(ColorText::hexString({ 1.5, -1, 0.5 }), u"#FF0080"_s);
    EXPECT_EQ(ColorText::hexString(ColorText::defaultColor), u"#00FF00"_s);
}

TEST(ColorText, FindsTheColourUnderTheSelection)
{
    // The text is 27 units long, with #ABC at 6 and #123456 at 20. A selection may be wider than
    // the colour, and the first colour in it wins.
    const QString text = u"fill: #ABC; stroke: #123456"_s;
    EXPECT_EQ(ColorText::selectedColorText(text, { 6, 4 }), u"#ABC"_s);
    EXPECT_EQ(ColorText::selectedColorText(text, { 0, 27 }), u"#ABC"_s);
    EXPECT_EQ(ColorText::selectedColorText(text, { 12, 6 }), std::nullopt);
    EXPECT_EQ(ColorText::selectedColorText(text, { 6, 0 }), std::nullopt);
    // The range would end at 50, past the 27 units, and is refused as a whole rather than
    // shortened to the colour it starts on.
    EXPECT_EQ(ColorText::selectedColorText(text, { 20, 30 }), std::nullopt);
    // Four digits are no colour, and their first three must not be taken for one.
    EXPECT_EQ(ColorText::selectedColorText(u"#ABCD"_s, { 0, 5 }), std::nullopt);
}

TEST(DataURIImage, MimeTypeAndExtensionTables)
{
    EXPECT_EQ(DataURI::mimeType(u"photo.JPG"_s), u"image/jpeg"_s);
    EXPECT_EQ(DataURI::mimeType(u"Chart 2.png"_s), u"image/png"_s);
    EXPECT_EQ(DataURI::mimeType(u"scan.TIF"_s), u"image/tiff"_s);
    EXPECT_EQ(DataURI::mimeType(u"notes.zzq"_s), u"application/octet-stream"_s);
    // Without a dot the name has no extension, even though it spells a known one.
    EXPECT_EQ(DataURI::mimeType(u"png"_s), u"application/octet-stream"_s);
    // The extension is the subtype in lower case, with jpeg shortened to jpg and "+xml" dropped
    // from svg. With no subtype the part before the slash is used, and with neither part the
    // result is "img".
    const std::pair<QString, QString> extensions[] = {
        { u"image/JPEG"_s, u"jpg"_s },
        { u"image/jpg"_s, u"jpg"_s },
        { u"image/svg+xml"_s, u"svg"_s },
        { u"image/png"_s, u"png"_s },
        { u"image/x-icon"_s, u"x-icon"_s },
        { u"image/"_s, u"image"_s },
        { u"/"_s, u"img"_s },
    };
    for (const auto& [type, extension] : extensions)
        EXPECT_EQ((DataURIImage { type, {} }.fileExtension()), extension) << type.toStdString();
}

TEST(DataURIImage, FindsTheFirstURIInAnyCaseAndOverLines)
{
    // Thirty bytes make exactly 40 base64 characters, so this URI ends without padding.
    const QByteArray bytes("\x89PNG\r\n\x1a\n-some-bytes-of-an-image", 30);
    const QString uri = DataURI::make(u"image/png"_s, bytes);
    EXPECT_TRUE(uri.startsWith(u"data:image/png;base64,"_s));
    // The prefix "data:image/png;base64," is 22 units long, so mid(22) is the bare payload behind
    // a prefix in capitals.
    const QString capitals = u"<img src=\"DATA:image/png;BASE64,"_s + uri.mid(22) + u"\">"_s;
    const std::optional<DataURIImage> found = DataURIImage::firstIn(capitals);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mimeType, u"image/png"_s);
    EXPECT_EQ(found->data, bytes);
    QString split = uri;
    // Both breaks fall inside the payload, which starts at 22: the pieces are 8, 8 and 24
    // characters long. The second offset already counts the two units of the CR LF.
    split.insert(30, u"\r\n"_s);
    split.insert(40, u"\n"_s);
    ASSERT_TRUE(DataURIImage::firstIn(u"![a]("_s + split + u")"_s));
    EXPECT_EQ(DataURIImage::firstIn(split)->data, bytes);
    // A URI that cannot be decoded gives nothing instead of empty data: first characters outside
    // base64, then three characters that do not fill a group of four, then a type that is no
    // image.
    EXPECT_EQ(DataURIImage::firstIn(u"data:image/png;base64,@@@"_s), std::nullopt);
    EXPECT_EQ(DataURIImage::firstIn(u"data:image/png;base64,abc"_s), std::nullopt);
    EXPECT_EQ(DataURIImage::firstIn(u"data:text/plain;base64,AAAA"_s), std::nullopt);
    const auto twice = DataURIImage::firstIn(DataURI::make(u"image/gif"_s, "G") + u" "_s + uri);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->mimeType, u"image/gif"_s);
}

TEST(DataURIImage, InsertionTextByMode)
{
    const QString uri = u"data:image/png;base64,AAAA"_s;
    EXPECT_EQ(DataURI::insertionText(AppMode::markdown, uri, u"a]b\\c"_s, std::nullopt),
        u"![a\\]b\\\\c](data:image/png;base64,AAAA)"_s);
    // The image's own alternative text wins over the passed name, and the words around the image
    // are not part of the result.
    EXPECT_EQ(DataURI::insertionText(AppMode::markdown, uri, u"n"_s, u"see ![old alt](x.png) here"_s),
        u"![old alt](data:image/png;base64,AAAA)"_s);
    EXPECT_EQ(DataURI::insertionText(AppMode::mermaid, uri, u"n"_s, u"x"_s), uri);
    EXPECT_EQ(DataURI::insertionText(AppMode::html, uri, u"a&\"<>"_s, std::nullopt),
        u"<img alt=\"a&amp;&quot;&lt;&gt;\" src=\"data:image/png;base64,AAAA\">"_s);
    // Only the src attribute is rewritten, now in double quotes; the tag's case, the other
    // attributes and their quotes stay as they were.
    EXPECT_EQ(DataURI::insertionText(AppMode::html, uri, u"n"_s, u"<IMG ALT='k' SRC='old.png' class=x>"_s),
        u"<IMG ALT='k' src=\"data:image/png;base64,AAAA\" class=x>"_s);
    EXPECT_EQ(DataURI::insertionText(AppMode::json, uri, u"n"_s, std::nullopt), std::nullopt);
    EXPECT_EQ(DataURI::replacingHTMLImageSource(u"![a](b.png)"_s, uri), std::nullopt);
    EXPECT_EQ(DataURI::replacingHTMLImageSource(std::nullopt, uri), std::nullopt);
}

// A selection's image keeps its alternative text as the image pattern finds it; selections that
// made the pattern read to the end from every "![", and the other selection and data-URI
// patterns on hostile text of 1 MiB, stay within a CPU limit.
TEST(DataURIImage, SelectedImageAltIsFoundInOnePass)
{
    const QString uri = u"data:image/png;base64,AAAA"_s;
    // Serves as the reference for the random rounds: the first match in the selection gives the
    // expected alternative text.
    const QRegularExpression image(uR"(!\[([^\]]*)\]\(([^)]*)\))"_s);
    const QStringView alphabet = u"![]()a\n";
    // The fixed seed makes a failing selection come up again on the next run.
    QRandomGenerator random(5114);
    for (int round = 0; round < 3000; ++round) {
        const QString selected = TestSupport::randomText(random, alphabet, 0, 15);
        const QRegularExpressionMatch match = image.match(selected);
        // The captured text goes back unescaped, unlike a passed name: "![[](a)" keeps "[" as its
        // alternative text.
        const QString alt = match.hasMatch() ? match.captured(1) : u"n"_s;
        ASSERT_EQ(DataURI::insertionText(AppMode::markdown, uri, u"n"_s, selected),
            u"!["_s + alt + u"]("_s + uri + u")"_s)
            << selected.toStdString();
    }

    const TestSupport::ProcessRun run = TestSupport::runForkedWithinCPU(
        [&uri] {
            const qsizetype size = 1024 * 1024;
            // Division rounds down, so the text never exceeds the total. The four units of "#abc"
            // divide 1 MiB evenly, which keeps the selection { 0, size } inside the text; a longer
            // range would be refused without a scan.
            const auto times
                = [](const QString& piece, qsizetype total) { return piece.repeated(total / piece.size()); };
            (void)DataURI::insertionText(AppMode::markdown, uri, u"n"_s, times(u"!["_s, size) + u"]x)"_s);
            (void)DataURI::insertionText(AppMode::markdown, uri, u"n"_s, times(u"![a]"_s, size) + u"("_s);
            (void)DataURI::insertionText(
                AppMode::html, uri, u"n"_s, u"<img src=\""_s + times(u"src='src=\" "_s, size));
            (void)DataURIImage::firstIn(times(u"data:image/a"_s, size));
            (void)DataURIImage::containsDataURI(times(u"data:image/"_s, size));
            (void)ColorText::selectedColorText(times(u"#abc"_s, size), { 0, size });
            std::cout << "done" << std::endl;
        },
        20);
    // The status alone would not show that every call returned, so the word printed after the last
    // one is checked as well.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "done\n");
}
