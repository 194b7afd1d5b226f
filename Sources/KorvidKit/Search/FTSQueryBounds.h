#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Bounds on the work one FTS5 match expression asks for. Ranking and snippets cost each matched
// row the square of the phrases the expression names, so repeats are merged and long ones refused.
namespace KorvidKit::FTSQueryBounds {

// Most terms one search may name once its repeats are merged.
constexpr std::size_t maxTerms = 64;

// The expression without the repeats of a run joined by AND, OR or juxtaposition: an operand
// equal to an earlier one of the same run goes, with the operator before it. Phrases and NEAR
// groups keep their words, and an expression FTS5 would not read is returned as written.
std::string mergedRepeats(std::string_view query);
// The words of the expression's phrases, as FTS5's tokenizer splits them; operators, column
// names and NEAR distances are not terms.
std::size_t termCount(std::string_view query);
// One phrase of an expression: its words as the tokenizer folds them; a prefix phrase's last word
// matches any word it begins.
struct Phrase {
    std::vector<std::string> words {};
    bool prefix = false;
};
// The phrases the expression names, in order, those of NOT and NEAR included.
std::vector<Phrase> phrases(std::string_view query);

// mergedRepeats of the query; fails with OneNoteExportError when it names more than maxTerms terms.
std::string bounded(std::string_view query);

} // namespace KorvidKit::FTSQueryBounds
