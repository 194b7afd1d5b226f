/*
 * Cuts a piece of at most a given number of words out of a text and puts the phrases found in it
 * between double brackets. The text is split into words with byte offsets, phrase matches are
 * listed by word index, a window is chosen from them, and the original bytes of that window are
 * copied with the marks added. Window choice and copying both rely on the matches being in order
 * of their first word.
 */
#include "KorvidKit/Search/FTSSnippet.h"

#include "KorvidKit/Search/FTSTokenizer.h"

#include <algorithm>

namespace KorvidKit::FTSSnippet {

namespace {

struct Match {
    std::size_t first = 0; // word indexes, the last one excluded
    std::size_t last = 0;
    std::size_t phrase = 0;
};

bool matchesAt(
    const std::vector<FTSTokenizer::Token>& words, std::size_t at, const FTSQueryBounds::Phrase& phrase)
{
    if (at + phrase.words.size() > words.size())
        return false;
    for (std::size_t k = 0; k < phrase.words.size(); ++k) {
        const std::string& word = words[at + k].text;
        const std::string& wanted = phrase.words[k];
        // Only the phrase's last word may match as a prefix; the words before it must be equal.
        const bool prefix = phrase.prefix && k + 1 == phrase.words.size();
        if (prefix ? !word.starts_with(wanted) : word != wanted)
            return false;
    }
    return true;
}

} // namespace

std::string make(
    std::string_view text, bool cut, const std::vector<FTSQueryBounds::Phrase>& phrases, std::size_t window)
{
    const std::vector<FTSTokenizer::Token> words = FTSTokenizer::tokens(text);
    if (words.empty() || window == 0)
        return {};
    std::vector<Match> matches;
    // Words form the outer loop, which yields the order the later steps need. Phrases without
    // words are skipped because they would match everywhere.
    for (std::size_t at = 0; at < words.size(); ++at)
        for (std::size_t p = 0; p < phrases.size(); ++p)
            if (!phrases[p].words.empty() && matchesAt(words, at, phrases[p]))
                matches.push_back({ at, at + phrases[p].words.size(), p });

    std::size_t begin = 0;
    if (words.size() > window && !matches.empty()) {
        // The window opening at a match that holds the most phrases, then the most matches (a
        // phrase found counts far above a repeat, as FTS5 weighs them), its matches then centred.
        std::vector<std::size_t> perPhrase(phrases.size(), 0);
        std::size_t distinct = 0;
        std::size_t inside = 0;
        std::size_t best = 0;
        std::size_t bestScore = 0;
        std::size_t low = 0;
        std::size_t high = 0;
        // Both indexes only move forward, so each match is counted in once and out once. A match
        // counts by its first word, even if it ends past the window.
        while (low < matches.size()) {
            const std::size_t from = matches[low].first;
            for (; high < matches.size() && matches[high].first < from + window; ++high) {
                if (perPhrase[matches[high].phrase]++ == 0)
                    ++distinct;
                ++inside;
            }
            // Two phrases found once each score 2002 and beat one phrase found five times at 1005.
            // On a tie the earlier window stays.
            if (const std::size_t value = distinct * 1000 + inside; value > bestScore) {
                bestScore = value;
                best = from;
            }
            for (; low < matches.size() && matches[low].first == from; ++low) {
                if (--perPhrase[matches[low].phrase] == 0)
                    --distinct;
                --inside;
            }
        }
        std::size_t first = best;
        std::size_t last = best;
        for (const Match& match : matches)
            if (match.first >= best && match.last <= best + window)
                last = std::max(last, match.last);
        // With a window of 10 and matches over words 40 to 43, 6 words are spare, so the snippet
        // begins at 37. The minimums keep the unsigned subtractions from wrapping, and the last
        // one moves a window near the end back so that it stays full.
        const std::size_t slack = window - std::min(window, last - first);
        begin = first - std::min(first, slack / 2);
        begin = std::min(begin, words.size() - window);
    }
    const std::size_t end = std::min(words.size(), begin + window);

    std::string snippet;
    if (begin > 0)
        snippet += "…";
    std::size_t copied = begin > 0 ? words[begin].begin : 0;
    std::size_t openUntil = 0; // the word index a highlight stays open to
    bool open = false;
    auto matchFrom = matches.begin();
    for (std::size_t at = begin; at < end; ++at) {
        // The gap before a word is copied ahead of any opening mark, so spaces stay outside the
        // brackets.
        snippet.append(text.substr(copied, words[at].begin - copied));
        copied = words[at].begin;
        while (matchFrom != matches.end() && matchFrom->first < at)
            ++matchFrom;
        for (auto m = matchFrom; m != matches.end() && m->first == at; ++m) {
            if (!open) {
                snippet += "[[";
                open = true;
            }
            // Overlapping matches share one highlight: words 2-3 and 3-4 give a single pair of
            // brackets around 2-4, while matches that merely touch get a pair each.
            openUntil = std::max(openUntil, m->last);
        }
        snippet.append(text.substr(copied, words[at].end - copied));
        copied = words[at].end;
        // The second test closes a highlight whose phrase runs past the window, so the brackets
        // always pair up.
        if (open && (at + 1 >= openUntil || at + 1 == end)) {
            snippet += "]]";
            open = false;
        }
    }
    // Text after the last word is kept only when the window reaches the end and the caller did not
    // pass a cut text; otherwise an ellipsis replaces it.
    if (end == words.size() && !cut)
        snippet.append(text.substr(copied));
    else
        snippet += "…";
    return snippet;
}

} // namespace KorvidKit::FTSSnippet
