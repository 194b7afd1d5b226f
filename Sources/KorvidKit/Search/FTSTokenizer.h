#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The words of a text as the corpus's full-text table splits and folds them, asked of SQLite's own
// tokenizer so that counting and highlighting agree with what a search matches.
namespace KorvidKit::FTSTokenizer {

struct Token {
    std::string text {}; // folded: lower case, diacritics removed
    std::size_t begin = 0; // byte offsets into the text
    std::size_t end = 0;
};

// At most `limit` tokens of the text, in order; a token at the same place as the one before it
// is left out.
std::vector<Token> tokens(std::string_view text, std::size_t limit = static_cast<std::size_t>(-1));
// How many tokens the text holds, counted up to `limit`.
std::size_t count(std::string_view text, std::size_t limit = static_cast<std::size_t>(-1));

} // namespace KorvidKit::FTSTokenizer
