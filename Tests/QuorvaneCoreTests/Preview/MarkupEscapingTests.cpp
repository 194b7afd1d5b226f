/*
 * Runs one table of texts through the markup escaper in each form it offers: returning UTF-8,
 * returning UTF-16 and appending to a string. The three must agree on every row, so a change to
 * one form alone fails here under the trace of the row's text.
 */
#include "Quorvane/Core/Preview/MarkupEscaping.h"

#include <gtest/gtest.h>

#include <string>

using namespace Quorvane;
using namespace Qt::StringLiterals;

TEST(MarkupEscaping, EscapesTheMarkupCharactersAlikeInUTF16AndUTF8)
{
    const struct {
        std::string text;
        // With doubleQuote an apostrophe stays as it is; bothQuotes turns it into &#39; as well.
        EscapedQuotes quotes;
        std::string expected;
    } cases[] = {
        { "", EscapedQuotes::doubleQuote, "" },
        { "plain words", EscapedQuotes::doubleQuote, "plain words" },
        // "&" is escaped once, so an entity in the text reads as itself.
        { "a &amp; b", EscapedQuotes::doubleQuote, "a &amp;amp; b" },
        { "<b class=\"x\">Tom's</b>", EscapedQuotes::doubleQuote,
            "&lt;b class=&quot;x&quot;&gt;Tom's&lt;/b&gt;" },
        { "<b class=\"x\">Tom's</b>", EscapedQuotes::bothQuotes,
            "&lt;b class=&quot;x&quot;&gt;Tom&#39;s&lt;/b&gt;" },
        { "&<>\"'", EscapedQuotes::bothQuotes, "&amp;&lt;&gt;&quot;&#39;" },
        // Text beyond ASCII and line breaks pass through untouched.
        { "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\r\n<", EscapedQuotes::doubleQuote,
            "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\r\n&lt;" },
    };
    for (const auto& [text, quotes, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(escapedMarkup(std::string_view(text), quotes), expected);
        EXPECT_EQ(escapedMarkup(QString::fromStdString(text), quotes), QString::fromStdString(expected));
        // Appending keeps what was there.
        QString out = u"<p>"_s;
        // The paragraph tag already in the string must keep its angle brackets, so escaping may
        // touch only the newly added text.
        appendEscapedMarkup(out, QString::fromStdString(text), quotes);
        EXPECT_EQ(out, u"<p>"_s + QString::fromStdString(expected));
    }
}
