/*
 * Compares an XML document with its rewritten form and expects either no difference or a sentence
 * naming the first one. The early rows hold changes that keep the meaning, such as new indentation
 * or another quote style. Later rows hold changes that must be reported, with a few harmless ones
 * between them to mark the border.
 */
#include "ZephCore/TransformEngine/XmlBeautifyGuard.h"

#include <gtest/gtest.h>

using ZephCore::detail::xmlRewriteDifference;

TEST(XmlBeautifyGuard, TellsARewriteThatSaysTheSameFromOneThatDoesNot)
{
    struct Case {
        std::string before;
        std::string after;
        std::optional<std::string> difference; // none: they say the same
    };
    // A rewrite may put this in place of the original declaration, even where that one named
    // another encoding.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // White space in attributes is compared after normalising: a literal tab or "\r\n" equals one
    // space, while "&#10;" stays a line feed. Namespace declarations may move among the
    // attributes, but ordinary attributes must keep their order. Added indentation is harmless
    // until xml:space="preserve" applies, and harmless again inside a nested "default".
    const Case cases[] = {
        { "<?xml version='1.0' encoding='ISO-8859-1'?><a><b>x</b><c/></a>",
            declaration + "<a>\n  <b>x</b>\n  <c></c>\n</a>\n", std::nullopt },
        { "<a>&#233;&#x41;&lt;&quot;<![CDATA[<]]></a>", "<a>\u00E9A&lt;\"<![CDATA[<]]></a>", std::nullopt },
        { "<a x='1&#10;2' y=\"a\tb\r\nc\"/>", "<a x=\"1&#10;2\" y=\"a b c\"/>", std::nullopt },
        { "<a x=\"1\" xmlns:p=\"u\" xmlns=\"v\"/>", "<a xmlns:p=\"u\" xmlns=\"v\" x=\"1\"/>", std::nullopt },
        { "<a>x\r\ny\rz</a>", "<a>x\ny\nz</a>", std::nullopt },
        { "<!DOCTYPE a [<!ENTITY e \"]>\">]><a>&e;<!--c--><?p  d?></a>",
            "<!DOCTYPE a [<!ENTITY e \"]>\">]>\n<a>&e;<!--c--><?p d?></a>", std::nullopt },
        { "<r><p xml:space=\"preserve\"> <b/> </p></r>", "<r>\n  <p xml:space=\"preserve\"> <b/> </p>\n</r>",
            std::nullopt },
        { "<r><p title=\"a&e;b\"/></r>", "<r>&e;<p title=\"ab\"/></r>",
            "&e; would stand where the document has <p>." },
        { "<a x=\"1\"/>", "<a x=\"2\"/>", "the attributes of <a> would change." },
        { "<a x=\"1\" y=\"2\"/>", "<a y=\"2\" x=\"1\"/>", "the attributes of <a> would change." },
        { "<a/>", "<a xmlns=\"u\"/>", "the namespace declarations of <a> would change." },
        { "<pre xml:space=\"preserve\"><b>a</b><i>b</i></pre>",
            "<pre xml:space=\"preserve\">\n  <b>a</b>\n  <i>b</i>\n</pre>",
            "white space would stand where the document has <b>." },
        { "<p xml:space=\"preserve\"><q xml:space=\"default\"><b/></q></p>",
            "<p xml:space=\"preserve\"><q xml:space=\"default\">\n<b/>\n</q></p>", std::nullopt },
        { "<a>x y</a>", "<a>x  y</a>", "the text \u201Cx y\u201D would become \u201Cx  y\u201D." },
        { "<!DOCTYPE r [<!ATTLIST r a NMTOKEN \"34+\">]><r/>",
            "<!DOCTYPE r [\n<!ATTLIST r a NMTOKEN>\n]>\n<r/>",
            "the document type declaration would change." },
        { "<a><?p x?></a>", "<a><?p y?></a>", "<?p?> would change." },
        { "<a/>", "<a/><!--x-->", "it would gain a comment at its end." },
        { "<a><b/></a>", "<a></a>", "</a> would stand where the document has <b>." },
        { "<a><b/></a>", "<a>", "it would end before <b>." },
    };
    for (const Case& c : cases) {
        // Some rows share the same original, so the expected sentence in the failure output is
        // what tells them apart.
        SCOPED_TRACE(c.before);
        EXPECT_EQ(xmlRewriteDifference(c.before, c.after), c.difference);
    }
}
