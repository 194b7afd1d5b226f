/*
 * Checks the export menu's titles and flags for a mode given by name, or for no mode at all. One
 * table pairs each mode with the complete set of items expected, and a loop compares that set with
 * what forMode returns.
 */
#include "QuorvaneTestSupport.h"

#include "Quorvane/Core/Export/ExportMenuItems.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

TEST(ExportMenuItems, FollowTheEffectiveMode)
{
    // General titles shared by the rows below: json and xml replace both, markdown and mermaid
    // replace just the HTML one.
    const QString rendered = u"Export Rendered HTML\u2026"_s;
    const QString pageless = u"Export Pageless PDF\u2026"_s;
    struct Case {
        std::optional<QString> mode;
        ExportMenuItems expected;
    };
    // Names are matched by case, so "Markdown" gets the same items as "plain", with every flag
    // false. The "svg" row differs from "html" in its first flag alone.
    const Case cases[] = {
        { u"markdown"_s,
            { u"Export Rendered HTML (SVG)\u2026"_s, true, u"Export Rendered HTML (PNG Images)\u2026"_s, true,
                true, pageless, true } },
        { u"mermaid"_s,
            { u"Export Rendered HTML (SVG)\u2026"_s, true, u"Export Rendered HTML (PNG Images)\u2026"_s, true,
                true, pageless, true } },
        { u"html"_s, { rendered, false, std::nullopt, false, false, pageless, true } },
        { u"svg"_s, { rendered, true, std::nullopt, false, false, pageless, true } },
        { u"json"_s,
            { u"Export JSON HTML Tree\u2026"_s, true, std::nullopt, false, false,
                u"Export JSON Pageless PDF\u2026"_s, true } },
        { u"xml"_s,
            { u"Export XML HTML Tree\u2026"_s, true, std::nullopt, false, false,
                u"Export XML Pageless PDF\u2026"_s, true } },
        { u"plain"_s, { rendered, false, std::nullopt, false, false, pageless, false } },
        { u"yaml"_s, { rendered, false, std::nullopt, false, false, pageless, false } },
        { u"Markdown"_s, { rendered, false, std::nullopt, false, false, pageless, false } },
        { std::nullopt, { rendered, false, std::nullopt, false, false, pageless, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(ExportMenuItems::forMode(c.mode), c.expected);
    }
}
