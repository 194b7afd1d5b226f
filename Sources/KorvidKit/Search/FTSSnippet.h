#pragma once

#include "KorvidKit/Search/FTSQueryBounds.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A search hit's snippet, made from its text in one pass over the text's words, where FTS5's own
// snippet function costs the square of a row's matches.
namespace KorvidKit::FTSSnippet {

// Up to `window` words of the text around the place where the most phrases occur, each phrase
// occurrence framed by "[[" and "]]", with "…" where text is left out before or after. `cut`
// says the text is the beginning of a longer one.
std::string make(std::string_view text, bool cut, const std::vector<FTSQueryBounds::Phrase>& phrases,
    std::size_t window = 24);

} // namespace KorvidKit::FTSSnippet
