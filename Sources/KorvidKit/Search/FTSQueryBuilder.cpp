/*
 * Turns lists of search terms into the text of an FTS5 match expression. A raw expression that is
 * not blank wins over the lists and is only trimmed; its syntax is not checked here. Otherwise
 * each term is quoted, so operators and punctuation typed inside it are plain text to FTS5.
 */
#include "KorvidKit/Search/FTSQueryBuilder.h"

#include "KorvidKit/Search/FTSTokenizer.h"
#include "KorvidKit/detail/Characters.h"
#include "Platform/Unicode.h"

namespace KorvidKit::FTSQueryBuilder {

namespace {

// Inner quotes are doubled: the term say "hi" becomes "say ""hi""". The prefix goes outside the
// quotes, where FTS5 reads it as an operator.
std::vector<std::string> quotedTerms(const std::vector<std::string>& terms, std::string_view prefix)
{
    std::vector<std::string> quoted;
    for (const std::string& term : terms) {
        const std::string_view trimmed = Platform::trimmedWhiteSpace(term);
        // A term with no word in it ("-", "&", an emoji) would be a phrase that matches nothing.
        if (FTSTokenizer::count(trimmed, 1) == 0)
            continue;
        std::string text(prefix);
        text += '"';
        for (const char c : trimmed) {
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
        quoted.push_back(std::move(text));
    }
    return quoted;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

} // namespace

// Required a and b with excluded c and d give "a" AND "b" NOT "c" NOT "d". NOT binds tighter than
// AND and so attaches to "b" alone, which still excludes c and d from the whole result.
std::optional<std::string> build(const StructuredSearchQuery& query)
{
    const std::vector<std::string> required = quotedTerms(query.required, "");
    const std::vector<std::string> excluded = quotedTerms(query.excluded, "NOT ");
    if (required.empty() && excluded.empty())
        return std::nullopt;
    std::vector<std::string> parts;
    if (!required.empty())
        parts.push_back(joined(required, " AND "));
    if (!excluded.empty())
        parts.push_back(joined(excluded, " "));
    // A space is enough here, since each excluded part already starts with its own NOT.
    return joined(parts, " ");
}

std::vector<std::string> plainTerms(std::string_view text)
{
    std::vector<std::string> terms;
    for (const std::string_view piece : detail::splitAtScalars(text, Platform::isWhiteSpace))
        terms.emplace_back(piece);
    return terms;
}

std::optional<std::string> resolve(const std::vector<std::string>& required,
    const std::vector<std::string>& excluded, const std::optional<std::string>& rawFTS)
{
    if (rawFTS) {
        const std::string_view trimmed = Platform::trimmedWhiteSpace(*rawFTS);
        if (!trimmed.empty())
            return std::string(trimmed);
    }
    return build({ required, excluded });
}

} // namespace KorvidKit::FTSQueryBuilder
