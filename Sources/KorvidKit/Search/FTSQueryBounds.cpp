/*
 * Shortens an FTS5 match expression by cutting out repeated operands, and measures what is left.
 * The text is first split into tokens that carry byte offsets. A recursive descent over them gives
 * each operand a key and notes the byte span of each operand whose key already occurred in its
 * run. The output is the original text minus those spans, so what stays keeps its spelling and
 * order. Counting terms and listing phrases skip the grammar and walk the flat token list, so they
 * also give an answer for text the parser refuses.
 */
#include "KorvidKit/Search/FTSQueryBounds.h"

#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "KorvidKit/Search/FTSTokenizer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace KorvidKit::FTSQueryBounds {

namespace {

// FTS5 refuses deeper nesting itself; the parser below stops there too.
constexpr int maxDepth = 256;

// Barewords and quoted strings are separate kinds because only a bareword can be an operator or
// open a NEAR group; a quoted "AND" is plain search text.
enum class Kind {
    word,
    quoted,
    andOp,
    orOp,
    notOp,
    open,
    close,
    openBrace,
    closeBrace,
    colon,
    comma,
    plus,
    star,
    minus,
    caret,
    unknown,
};

// The offsets include the quotes while the text does not: "a""b" spans 6 bytes but its text is the
// three characters a"b. Spans are cut by offset and keys are built from the text.
struct Token {
    Kind kind = Kind::unknown;
    std::size_t begin = 0; // byte offsets into the query
    std::size_t end = 0;
    std::string text {}; // a string's characters, doubled quotes undone
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// FTS5's bareword characters: ASCII letters and digits, '_', 0x1A and every byte of a non-ASCII character.
bool isBareword(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z')
        || (byte >= 'a' && byte <= 'z') || byte == '_' || byte == 0x1A;
}

// FTS5's one-character tokens, mark by mark.
constexpr std::string_view punctuationMarks = "(){}:,+*-^";
// Must stay in the order of the marks above, since the position found there is the index here. A
// mark added without its kind still compiles and reads as Kind::word, the enum's zero value.
constexpr std::array<Kind, punctuationMarks.size()> punctuationKinds {
    Kind::open,
    Kind::close,
    Kind::openBrace,
    Kind::closeBrace,
    Kind::colon,
    Kind::comma,
    Kind::plus,
    Kind::star,
    Kind::minus,
    Kind::caret,
};

Kind punctuation(char c)
{
    const std::size_t at = punctuationMarks.find(c);
    return at == std::string_view::npos ? Kind::unknown : punctuationKinds[at];
}

// FTS5's lexer; a character it has no token for, and an unclosed string, become `unknown`.
std::vector<Token> tokens(std::string_view query)
{
    std::vector<Token> list;
    std::size_t at = 0;
    for (;;) {
        while (at < query.size() && isSpace(query[at]))
            ++at;
        if (at == query.size())
            return list;
        Token token;
        token.begin = at;
        const char first = query[at];
        if (first == '"') {
            // Stays unknown unless the closing quote turns up; without one the loop swallows the
            // rest of the query into this token.
            token.kind = Kind::unknown;
            for (++at; at < query.size(); ++at) {
                if (query[at] != '"') {
                    token.text += query[at];
                } else if (at + 1 < query.size() && query[at + 1] == '"') {
                    // A doubled quote is one quote character of the string: this step passes the
                    // first of the pair and the loop's own increment the second.
                    token.text += '"';
                    ++at;
                } else {
                    token.kind = Kind::quoted;
                    ++at;
                    break;
                }
            }
        } else if (isBareword(first)) {
            while (at < query.size() && isBareword(query[at]))
                token.text += query[at++];
            // The comparison is exact, so "and" or "Or" in other letter case is an ordinary word.
            token.kind = token.text == "AND" ? Kind::andOp
                : token.text == "OR"         ? Kind::orOp
                : token.text == "NOT"        ? Kind::notOp
                                             : Kind::word;
        } else {
            token.kind = punctuation(first);
            // Moves on even for an unknown character, which is what lets the outer loop reach the
            // end.
            ++at;
        }
        token.end = at;
        list.push_back(std::move(token));
    }
}

// One operand of the expression: its span, and a key equal for operands that mean the same.
struct Operand {
    std::size_t begin = 0;
    std::size_t end = 0;
    // Built from token texts, with a leading letter for the form (P phrase, N NEAR group, C column
    // filter) and 0x1F after each part, so ab + c and a + bc differ. Quoting leaves no trace, so
    // foo equals "foo"; letter case does, so Foo and foo stay two operands.
    std::string key {};
};

// FTS5's grammar, loosest first: OR, AND, NOT, then juxtaposed phrases (an implicit AND). Notes
// the spans that repeat an earlier operand of their run.
class RepeatFinder {
public:
    explicit RepeatFinder(const std::vector<Token>& tokens)
        : tokens_(tokens)
    {
    }

    // The spans to drop, or none when FTS5 would not read the expression.
    std::optional<std::vector<std::pair<std::size_t, std::size_t>>> repeats()
    {
        // A syntax error at any depth unwinds to here. Spans noted before it are not returned, so
        // a query is never half merged.
        try {
            orExpression(0);
        } catch (const Unreadable&) {
            return std::nullopt;
        }
        // Tokens left over mean the grammar stopped early, as at the stray parenthesis in "a )" or
        // at an unknown token, which no rule accepts.
        if (at_ != tokens_.size())
            return std::nullopt;
        // Moves the spans out, so a finder serves for one call.
        return std::move(repeats_);
    }

private:
    struct Unreadable { };

    bool is(Kind kind, std::size_t ahead = 0) const
    {
        return at_ + ahead < tokens_.size() && tokens_[at_ + ahead].kind == kind;
    }
    bool isString(std::size_t ahead = 0) const { return is(Kind::word, ahead) || is(Kind::quoted, ahead); }
    // Consumes one token. The test is evaluated against the current position before it advances,
    // and since is() is false past the end, the throw comes before any read there.
    const Token& take(bool expected)
    {
        if (!expected)
            throw Unreadable {};
        return tokens_[at_++];
    }

    // Each level reads its operands through the next tighter one, so "a OR b AND c" becomes an OR
    // run of a and the AND run of b and c. The depth passes through unchanged; only a parenthesis
    // raises it.
    Operand orExpression(int depth) { return joined(Kind::orOp, "|", &RepeatFinder::andExpression, depth); }
    Operand andExpression(int depth) { return joined(Kind::andOp, "&", &RepeatFinder::notExpression, depth); }

    // Operands read by `operand` as long as `joiner` stands between them.
    Operand joined(Kind joiner, std::string_view mark, Operand (RepeatFinder::*operand)(int), int depth)
    {
        std::vector<Operand> run { (this->*operand)(depth) };
        while (is(joiner)) {
            ++at_;
            run.push_back((this->*operand)(depth));
        }
        return merged(run, mark);
    }

    // NOT is not symmetric: its operands are kept as they are.
    Operand notExpression(int depth)
    {
        Operand left = unit(depth);
        while (is(Kind::notOp)) {
            ++at_;
            const Operand right = unit(depth);
            // Chains group to the left: "a NOT b NOT c" is (a NOT b) NOT c. The span runs from the
            // first operand to the last, so a whole NOT expression can itself be dropped as a
            // repeat: "a NOT b OR a NOT b" becomes "a NOT b".
            left = { left.begin, right.end, "!(" + left.key + "\x1f" + right.key + ")" };
        }
        return left;
    }

    // A parenthesised expression, with or without a column filter, or a run of phrases.
    Operand unit(int depth)
    {
        // Bounds the recursion: 255 nested parentheses can be read, a 256th is refused. The second
        // test catches a missing operand, as after the AND of "a AND".
        if (depth >= maxDepth || at_ >= tokens_.size())
            throw Unreadable {};
        const std::size_t begin = tokens_[at_].begin;
        if (is(Kind::open))
            return group(begin, "", depth);
        // A column filter before a parenthesis covers the whole group, but before a phrase only
        // that phrase. Which one it is shows only after the colon, so the filter is read ahead
        // and, when no group follows, read again from the mark by filteredNearSet.
        const std::size_t mark = at_;
        if (startsColumns()) {
            const std::string columns = columnSet();
            take(is(Kind::colon));
            if (is(Kind::open))
                return group(begin, columns, depth);
        }
        at_ = mark;
        std::vector<Operand> run { filteredNearSet() };
        // An opening parenthesis does not continue the run, so "a (b)" leaves tokens unread and
        // the query comes back as written.
        while (isString() || is(Kind::caret) || is(Kind::openBrace) || is(Kind::minus))
            run.push_back(filteredNearSet());
        return merged(run, " ");
    }

    // Parentheses widen the span but leave no mark in the key, so title:(a) and title:a compare
    // equal and "a OR (a)" loses its second operand together with both parentheses.
    Operand group(std::size_t begin, const std::string& columns, int depth)
    {
        take(is(Kind::open));
        const Operand inner = orExpression(depth + 1);
        const Token& close = take(is(Kind::close));
        return { begin, close.end, columns.empty() ? inner.key : "C" + columns + "(" + inner.key + ")" };
    }

    // Only looks ahead. A string counts as a column name when a colon follows it, and a leading
    // minus shifts both tests by one token.
    bool startsColumns() const
    {
        const std::size_t name = is(Kind::minus) ? 1 : 0;
        return is(Kind::openBrace, name) || (isString(name) && is(Kind::colon, name + 1));
    }

    // Reads the filter up to its colon, which the caller takes. Names keep their order in the key,
    // so {a b} and {b a} are not merged.
    std::string columnSet()
    {
        std::string key;
        if (is(Kind::minus)) {
            ++at_;
            key += '-';
        }
        if (!is(Kind::openBrace))
            return key + take(isString()).text;
        ++at_;
        key += '{';
        while (isString()) {
            key += tokens_[at_++].text;
            key += '\x1f';
        }
        take(is(Kind::closeBrace));
        return key + '}';
    }

    // Needs a current token; unit checks that before the first call and its loop before each later
    // one.
    Operand filteredNearSet()
    {
        const std::size_t begin = tokens_[at_].begin;
        std::string columns;
        if (startsColumns()) {
            columns = columnSet();
            take(is(Kind::colon));
        }
        const Operand near = nearSet();
        return { begin, near.end, columns.empty() ? near.key : "C" + columns + "(" + near.key + ")" };
    }

    Operand nearSet()
    {
        if (at_ >= tokens_.size())
            throw Unreadable {};
        const std::size_t begin = tokens_[at_].begin;
        // NEAR is a keyword only as a bareword directly before a parenthesis; otherwise it is read
        // as a phrase.
        if (is(Kind::word) && tokens_[at_].text == "NEAR" && is(Kind::open, 1)) {
            at_ += 2;
            std::string key = "N(";
            do {
                // The phrases go straight into the key without passing through merged, so NEAR(a
                // a) keeps both.
                key += phrase().key;
                key += '\x1f';
            } while (isString());
            if (is(Kind::comma)) {
                ++at_;
                key += ',' + take(isString()).text;
            }
            const Token& close = take(is(Kind::close));
            return { begin, close.end, key + ")" };
        }
        std::string key;
        if (is(Kind::caret)) {
            ++at_;
            // Part of the key, so ^a and a are different operands.
            key = "^";
        }
        const Operand words = phrase();
        return { begin, words.end, key + words.key };
    }

    Operand phrase()
    {
        const std::size_t begin = tokens_[at_].begin;
        std::string key = "P(";
        for (;;) {
            const Token& string = take(isString());
            key += string.text;
            std::size_t end = string.end;
            // The star belongs to both span and key: a* and a are not repeats of each other, and
            // dropping a* takes its star along.
            if (is(Kind::star)) {
                end = tokens_[at_++].end;
                key += '*';
            }
            key += '\x1f';
            if (!is(Kind::plus))
                return { begin, end, key + ")" };
            ++at_;
        }
    }

    // The run as one operand: each operand equal to an earlier one is noted with the gap and
    // operator before it, and the run's key is that of what is left.
    Operand merged(const std::vector<Operand>& run, std::string_view mark)
    {
        if (run.size() == 1)
            return run.front();
        // The views point into the keys of run, which outlives both containers.
        std::unordered_set<std::string_view> seen;
        std::vector<std::string_view> kept;
        for (std::size_t i = 0; i < run.size(); ++i) {
            // In "a OR b OR a" the second a is noted as bytes 6 to 11, from the end of b, so its
            // OR goes too and "a OR b" remains.
            if (seen.insert(run[i].key).second)
                kept.push_back(run[i].key);
            else
                repeats_.emplace_back(run[i - 1].end, run[i].end);
        }
        // A run reduced to one operand takes that operand's own key, which lets the enclosing run
        // see it as a repeat: "(a OR a) AND a" becomes "(a)".
        if (kept.size() == 1)
            return { run.front().begin, run.back().end, std::string(kept.front()) };
        std::string key(mark);
        key += '(';
        for (const std::string_view part : kept) {
            key += part;
            key += '\x1f';
        }
        // The key follows the order and the mark, so "a OR b" and "b OR a" stay distinct, as do "a
        // b" and "a AND b".
        return { run.front().begin, run.back().end, key + ")" };
    }

    // Held by reference: the token list must outlive the finder.
    const std::vector<Token>& tokens_;
    std::size_t at_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> repeats_;
};

} // namespace

std::string mergedRepeats(std::string_view query)
{
    const std::vector<Token> list = tokens(query);
    std::optional<std::vector<std::pair<std::size_t, std::size_t>>> repeats = RepeatFinder(list).repeats();
    if (!repeats || repeats->empty())
        return std::string(query);
    // Spans of nested runs may overlap: drop their union.
    std::ranges::sort(*repeats);
    std::string text;
    std::size_t from = 0;
    for (const auto& [begin, end] : *repeats) {
        if (begin > from)
            text.append(query.substr(from, begin - from));
        // Never moves back. "(a a) AND (a a)" gives the spans 2-4, 5-15 and 12-14; the last lies
        // inside the one before, so it copies nothing and the result is "(a)".
        from = std::max(from, end);
    }
    text.append(query.substr(from));
    return text;
}

// Example: title:foo NEAR(a b, 5) has 3 terms, foo, a and b. A quoted string counts once for each
// word the tokenizer finds in it.
std::size_t termCount(std::string_view query)
{
    const std::vector<Token> list = tokens(query);
    std::size_t count = 0;
    bool inBraces = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Token& token = list[i];
        if (token.kind == Kind::openBrace || token.kind == Kind::closeBrace)
            inBraces = token.kind == Kind::openBrace;
        if (token.kind != Kind::word && token.kind != Kind::quoted)
            continue;
        const bool next = i + 1 < list.size();
        const bool columnName = inBraces || (next && list[i + 1].kind == Kind::colon);
        const bool nearKeyword
            = token.kind == Kind::word && token.text == "NEAR" && next && list[i + 1].kind == Kind::open;
        const bool nearDistance = i > 0 && list[i - 1].kind == Kind::comma;
        // A bareword joined by a no-break space or a middle dot is still several words to FTS5.
        if (!columnName && !nearKeyword && !nearDistance)
            count += FTSTokenizer::count(token.text);
    }
    return count;
}

// Uses the same exclusions as termCount, so column names, the NEAR keyword and NEAR distances do
// not become phrases.
std::vector<Phrase> phrases(std::string_view query)
{
    const std::vector<Token> list = tokens(query);
    std::vector<Phrase> found;
    bool inBraces = false;
    bool joined = false; // the last token was a "+" after a phrase
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Token& token = list[i];
        const bool wasJoined = std::exchange(joined, false);
        if (token.kind == Kind::openBrace || token.kind == Kind::closeBrace)
            inBraces = token.kind == Kind::openBrace;
        if (token.kind == Kind::plus) {
            joined = !found.empty();
            continue;
        }
        if (token.kind == Kind::star && !found.empty()) {
            found.back().prefix = true;
            continue;
        }
        if (token.kind != Kind::word && token.kind != Kind::quoted)
            continue;
        const bool next = i + 1 < list.size();
        if (inBraces || (next && list[i + 1].kind == Kind::colon)
            || (token.kind == Kind::word && token.text == "NEAR" && next && list[i + 1].kind == Kind::open)
            || (i > 0 && list[i - 1].kind == Kind::comma))
            continue;
        std::vector<std::string> words;
        for (FTSTokenizer::Token& word : FTSTokenizer::tokens(token.text))
            words.push_back(std::move(word.text));
        if (words.empty())
            continue;
        // one + two* gives a single prefix phrase of two words. The flag is cleared on joining
        // because a star before the plus marked a word that is no longer the last.
        if (wasJoined) {
            found.back().words.insert(found.back().words.end(), words.begin(), words.end());
            found.back().prefix = false;
        } else {
            found.push_back({ std::move(words), false });
        }
    }
    return found;
}

// Merging comes before counting, so one word repeated 65 times with OR counts as one term and
// passes. Exactly maxTerms is still accepted.
std::string bounded(std::string_view query)
{
    std::string merged = mergedRepeats(query);
    const std::size_t terms = termCount(merged);
    if (terms > maxTerms)
        throw OneNoteExportError::sqlite("step: query too long: " + std::to_string(terms) + " terms (at most "
            + std::to_string(maxTerms) + ")");
    return merged;
}

} // namespace KorvidKit::FTSQueryBounds
