/*
 * Checks the excerpt shown for a search hit. FTSQueryBounds::phrases takes the phrases out of the
 * query, and FTSSnippet::make picks a stretch of at most 24 words, frames the matches in double
 * brackets and marks omitted text with an ellipsis. The original spacing, line breaks and
 * punctuation between the words are kept.
 */
#include "KorvidKit/Search/FTSSnippet.h"

#include "RepeatedText.h"

#include <gtest/gtest.h>

using namespace KorvidKit;
using TestSupport::repeated;

namespace {

// The range is half open: numbered(0, 3) gives "w0 w1 w2".
std::string numbered(int from, int to)
{
    std::string text;
    for (int i = from; i < to; ++i)
        text += (text.empty() ? "w" : " w") + std::to_string(i);
    return text;
}

} // namespace

TEST(FTSSnippet, FramesEachPhraseInAWindowOfWords)
{
    struct Case {
        const char* label;
        std::string text;
        // True when the text itself was already shortened, so the snippet ends in an ellipsis even
        // if it reaches the last word.
        bool cut;
        const char* query;
        std::string expected;
    };
    // For w50 the window runs from w39 to w62: 11 words before the match and 12 after it make 24.
    // In the next case a window around the first w5 would hold one match, while the last 24 words
    // hold w90, w91 and the closing w5. That window touches the end of the text, so only its start
    // gets an ellipsis.
    const Case cases[] = {
        { "short text whole", "the quick brown fox jumps", false, "brown", "the quick [[brown]] fox jumps" },
        { "lines and punctuation kept", "From: Adam\nTo: Eve\nbrown paper.", false, "brown",
            "From: Adam\nTo: Eve\n[[brown]] paper." },
        { "phrase framed once", "The Quick brown fox", false, "\"quick brown\"", "The [[Quick brown]] fox" },
        { "prefix and folding", "Caf\u00E9 culture, cafeteria", false, "cafe*",
            "[[Caf\u00E9]] culture, [[cafeteria]]" },
        { "AND NOT and columns name no words", "alpha beta", false, "body: alpha NOT gamma",
            "[[alpha]] beta" },
        { "window centred on the match", numbered(0, 100), false, "w50",
            "…w39 w40 w41 w42 w43 w44 w45 w46 w47 w48 w49 [[w50]] w51 w52 w53 w54 w55 w56 w57 w58 w59 w60 "
            "w61 "
            "w62…" },
        { "the window with most phrases wins", numbered(0, 100) + " w5", false, "w5 OR w90 OR w91",
            "…w77 w78 w79 w80 w81 w82 w83 w84 w85 w86 w87 w88 w89 [[w90]] [[w91]] w92 w93 w94 w95 w96 w97 "
            "w98 "
            "w99 [[w5]]" },
        { "no match in the text: its beginning", numbered(0, 30), false, "zzz", numbered(0, 24) + "…" },
        { "a cut text ends with an ellipsis", "alpha beta", true, "beta", "alpha [[beta]]…" },
        { "no words", "-- !! --", false, "alpha", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FTSSnippet::make(c.text, c.cut, FTSQueryBounds::phrases(c.query)), c.expected);
    }
}

TEST(FTSSnippet, ATextOfOneWordRepeatedIsFramedWithoutRescanning)
{
    const std::string text = repeated("alpha", 10000);
    const std::string snippet = FTSSnippet::make(text, true, FTSQueryBounds::phrases("alpha"));
    // Every window matches equally well here, and the first one is expected: 24 framed words with
    // no ellipsis in front.
    EXPECT_EQ(snippet, repeated("[[alpha]]", 24) + "…");
}
