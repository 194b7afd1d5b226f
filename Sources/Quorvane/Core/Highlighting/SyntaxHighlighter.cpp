#include "Quorvane/Core/Highlighting/SyntaxHighlighter.h"

#include "Platform/Regex.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace Quorvane::SyntaxHighlighter {

namespace {

using enum ColorRole;

struct Pattern {
    const char16_t* pattern;
    ColorRole role;
    bool multiline = false;
};

// Line and block comments; the caller applies it with "^" and "$" matching at every line.
constexpr const char16_t* cLikeComment = uR"re(//.*$|/\*[\s\S]*?\*/)re";
constexpr const char16_t* decimalNumber = uR"re(\b\d+(?:\.\d+)?\b)re";
constexpr const char16_t* quotedConfigString = uR"re("(?:[^"\\]|\\.)*"|'[^']*')re";
constexpr const char16_t* hashComment = uR"re((?m)#.*$)re";

// Tried only where `linkStart` says a link starts: from each of a run of brackets, the pattern
// would rescan the run up to its closing bracket.
constexpr const char16_t* markdownLink = uR"re(\[[^\]\n]+\]\([^)\n]+\))re";

constexpr Pattern jsonRules[] = {
    { uR"re("(?:[^"\\]|\\.)*")re", stringColor },
    { uR"re("(?:[^"\\]|\\.)*"(?=\s*:))re", keyColor },
    { uR"re((?<![\w"])-?\b\d+(?:\.\d+)?(?:[eE][-+]?\d+)?\b)re", numberColor },
    { uR"re(\b(?:true|false|null)\b)re", keywordColor },
    { uR"re([{}\[\],:])re", punctuationColor },
};

constexpr Pattern xmlishRules[] = {
    { uR"re(<!--[\s\S]*?-->)re", commentColor },
    { uR"re(<![^>]+>|<\?[^>]+\?>)re", commentColor },
    { uR"re("[^"]*"|'[^']*')re", attrValueColor },
    { uR"re(\b[A-Za-z_][\w-]*(?=\s*=))re", attrNameColor },
    { uR"re(</?[A-Za-z][\w:-]*)re", tagColor },
    { uR"re([<>/])re", punctuationColor },
};

constexpr Pattern markdownRules[] = {
    { uR"re(```[\s\S]*?```)re", codeColor },
    { uR"re(`[^`\n]+`)re", codeColor },
    { uR"re((?m)^#{1,6}[^\n]*$)re", headingColor },
    { uR"re(\*\*[^*\n]+\*\*|__[^_\n]+__)re", tokenColor },
    { uR"re((?<![*A-Za-z0-9])\*[^*\n]+\*(?![*A-Za-z0-9]))re", tokenColor },
    { markdownLink, linkColor },
    { uR"re((?m)^\s*(?:[-*+]|>)\s)re", punctuationColor },
    { uR"re((?m)^\s*\d+\.\s)re", punctuationColor },
};

// The node rule tries double parentheses before single ones, so "a((b))" is coloured whole.
constexpr Pattern mermaidRules[] = {
    { uR"re((?m)^\s*%%.*$)re", commentColor },
    { uR"re(%%\{[\s\S]*?\}%%)re", keywordColor },
    { uR"re((?m)^\s*(?:flowchart|graph|sequenceDiagram|classDiagram|stateDiagram(?:-v2)?|erDiagram|journey|gantt|pie|mindmap|timeline|gitGraph|requirementDiagram|C4Context|C4Container|C4Component|xychart-beta|quadrantChart|sankey-beta|block-beta)\b.*$)re",
        headingColor },
    { uR"re(-->|==>|-.->|--x|<--|<==|o--|\|[^|\n]+\|)re", tokenColor },
    { uR"re(\b[A-Za-z0-9_]+(?:\[[^\]\n]*\]|\{[^\}\n]*\}|\(\([^\)\n]*\)\)|\([^\)\n]*\)|>[^\n<]+<))re",
        keyColor },
    { uR"re(\"[^\"\n]*\"|'[^'\n]*')re", stringColor },
    { decimalNumber, numberColor },
};

// The opening square bracket inside the punctuation classes is escaped: ICU reads a bare one as a
// nested class and refuses the pattern.
constexpr Pattern shellRules[] = {
    { hashComment, commentColor },
    { uR"re("(?:[^"\\]|\\.)*"|'[^']*')re", stringColor },
    { uR"re(\b(?:if|then|else|elif|fi|for|while|until|do|done|case|esac|function|select|in|export|alias|source|return|local|readonly|unset|set|shift|trap|test)\b)re",
        keywordColor },
    { uR"re(\$[A-Za-z_][A-Za-z0-9_]*|\$\{[^}\n]+\})re", keyColor },
    { uR"re((?m)^\s*(?:export\s+)?[A-Za-z_][A-Za-z0-9_]*(?==))re", attrNameColor },
    { uR"re([|&;(){}\[\]<>])re", punctuationColor },
};

constexpr Pattern pythonRules[] = {
    { hashComment, commentColor },
    { uR"re((?s)"""[\s\S]*?"""|'''[\s\S]*?'''|"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')re", stringColor },
    { uR"re(\b(?:def|class|return|if|elif|else|for|while|try|except|finally|raise|with|as|import|from|pass|break|continue|lambda|yield|async|await|global|nonlocal|True|False|None|and|or|not|in|is)\b)re",
        keywordColor },
    { decimalNumber, numberColor },
    { uR"re([{}()\[\]:,.])re", punctuationColor },
};

constexpr Pattern goRules[] = {
    { cLikeComment, commentColor, true },
    { uR"re(`[\s\S]*?`|"(?:[^"\\]|\\.)*")re", stringColor },
    { uR"re(\b(?:package|import|func|return|if|else|for|range|switch|case|default|break|continue|type|struct|interface|map|chan|go|defer|select|var|const|true|false|nil)\b)re",
        keywordColor },
    { decimalNumber, numberColor },
    { uR"re([{}()\[\];,.=:])re", punctuationColor },
};

constexpr Pattern swiftRules[] = {
    { cLikeComment, commentColor, true },
    { uR"re("(?:[^"\\]|\\.)*")re", stringColor },
    { uR"re(\b(?:import|let|var|func|return|if|else|for|while|repeat|switch|case|default|break|continue|class|struct|enum|protocol|extension|init|deinit|self|super|public|private|fileprivate|internal|open|static|throws|throw|try|catch|guard|defer|in|as|is|nil|true|false|where|associatedtype|typealias|actor|await|async)\b)re",
        keywordColor },
    { decimalNumber, numberColor },
    { uR"re([{}()\[\];,.?:])re", punctuationColor },
};

constexpr Pattern yamlRules[] = {
    { hashComment, commentColor },
    { quotedConfigString, stringColor },
    { uR"re((?m)^\s*[-?]\s)re", punctuationColor },
    { uR"re((?m)^\s*[A-Za-z0-9_.-]+(?=\s*:))re", keyColor },
    { uR"re(\b(?:true|false|null|yes|no|on|off)\b)re", keywordColor },
    { decimalNumber, numberColor },
};

constexpr Pattern tomlRules[] = {
    { hashComment, commentColor },
    { quotedConfigString, stringColor },
    { uR"re((?m)^\s*\[+\s*[^\]\n]+\s*\]+)re", headingColor },
    { uR"re((?m)^\s*[A-Za-z0-9_.-]+(?=\s*=))re", keyColor },
    { uR"re(\b(?:true|false)\b)re", keywordColor },
    { decimalNumber, numberColor },
};

constexpr Pattern iniRules[] = {
    { uR"re((?m)[#;].*$)re", commentColor },
    { uR"re((?m)^\s*\[[^\]\n]+\])re", headingColor },
    { uR"re((?m)^\s*[A-Za-z0-9_.-]+(?=\s*[=:]))re", keyColor },
    { quotedConfigString, stringColor },
    { uR"re(\b(?:true|false|yes|no|on|off)\b)re", keywordColor },
};

std::vector<Rule> javaScriptRules(bool typescript)
{
    QString keywords
        = uR"re(\b(?:const|let|var|function|return|if|else|for|while|do|switch|case|break|continue|class|extends|new|this|super|import|export|from|default|async|await|try|catch|finally|throw|typeof|instanceof|in|of|yield|true|false|null|undefined)re"_s;
    if (typescript)
        keywords
            += uR"re(|interface|type|namespace|declare|public|private|protected|readonly|implements|enum|abstract|as|keyof|infer)re"_s;
    keywords += uR"re()\b)re"_s;
    return {
        { QString::fromUtf16(cLikeComment), commentColor, true },
        { uR"re(`(?:[^`\\]|\\.)*`|"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')re"_s, stringColor },
        { keywords, keywordColor },
        { uR"re(\b\d+(?:\.\d+)?(?:e[-+]?\d+)?\b)re"_s, numberColor },
        { uR"re([{}()\[\];,.?:])re"_s, punctuationColor },
    };
}

// A backslash before everything but ASCII letters, digits and spaces; ICU reads an escaped
// character that is not alphanumeric as itself.
QString escapedForPattern(const QString& literal)
{
    QString escaped;
    escaped.reserve(literal.size() * 2);
    for (const QChar ch : literal) {
        const char16_t unit = ch.unicode();
        const bool plain = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z')
            || (unit >= u'0' && unit <= u'9') || unit == u' ';
        if (!plain)
            escaped.append(u'\\');
        escaped.append(ch);
    }
    return escaped;
}

std::vector<Rule> zephKeysRules()
{
    std::vector<Rule> rules { { uR"re(\{[^{}\n]+\})re"_s, tokenColor } };
    for (const auto& [alias, transform] : ZephCore::TransformRegistry::keysCommandAliases())
        rules.push_back(
            { uR"re(\{\s*)re"_s + escapedForPattern(QString::fromStdString(alias)) + uR"re(\s*\})re"_s,
                keywordColor });
    rules.push_back({ uR"re(\{\s*pause\s+\d+\s*\})re"_s, numberColor });
    return rules;
}

template <std::size_t N> std::vector<Rule> toRules(const Pattern (&patterns)[N])
{
    std::vector<Rule> rules;
    rules.reserve(N);
    for (const Pattern& pattern : patterns)
        rules.push_back({ QString::fromUtf16(pattern.pattern), pattern.role, pattern.multiline });
    return rules;
}

std::vector<Rule> literalRules(AppMode mode)
{
    switch (mode) {
    case AppMode::json:
        return toRules(jsonRules);
    case AppMode::xml:
    case AppMode::svg:
    case AppMode::html:
        return toRules(xmlishRules);
    case AppMode::markdown:
        return toRules(markdownRules);
    case AppMode::mermaid:
        return toRules(mermaidRules);
    case AppMode::zephkeys:
        return zephKeysRules();
    case AppMode::javascript:
        return javaScriptRules(false);
    case AppMode::typescript:
        return javaScriptRules(true);
    case AppMode::shell:
        return toRules(shellRules);
    case AppMode::python:
        return toRules(pythonRules);
    case AppMode::go:
        return toRules(goRules);
    case AppMode::swift:
        return toRules(swiftRules);
    case AppMode::yaml:
        return toRules(yamlRules);
    case AppMode::toml:
        return toRules(tomlRules);
    case AppMode::ini:
        return toRules(iniRules);
    case AppMode::automatic:
    case AppMode::plain:
    case AppMode::ascii:
        break;
    }
    return {};
}

struct CacheKey {
    QString pattern;
    bool multiline = false;

    bool operator<(const CacheKey& other) const
    {
        return multiline != other.multiline ? multiline < other.multiline : pattern < other.pattern;
    }
};

const QString& unboundedBlanks()
{
    static const QString prefix = uR"re((?m)^\s*)re"_s;
    return prefix;
}

// Every white space character except the seven after which "(?m)^" matches again.
const QString& boundedBlanks()
{
    static const QString prefix = uR"re((?m)^[^\S\n\x0B\f\r\x{85}\x{2028}\x{2029}]*)re"_s;
    return prefix;
}

bool isLineTerminator(char16_t unit)
{
    return unit == u'\n' || unit == 0x0B || unit == u'\f' || unit == u'\r' || unit == 0x85 || unit == 0x2028
        || unit == 0x2029;
}

// The next line start at or after `from` whose line holds more than blanks and tabs. A rule that
// begins with line-bound blanks needs a character that is not white space on its first line, so
// it cannot match at the other line starts; skipping them keeps runs of blank lines cheap.
std::int64_t nextLineWithContent(std::u16string_view text, std::int64_t from)
{
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t start = from;
    if (start > 0 && !isLineTerminator(text[static_cast<std::size_t>(start - 1)])) {
        while (start < length && !isLineTerminator(text[static_cast<std::size_t>(start)]))
            ++start;
        ++start;
    }
    while (start < length) {
        std::int64_t at = start;
        while (at < length
            && (text[static_cast<std::size_t>(at)] == u' ' || text[static_cast<std::size_t>(at)] == u'\t'))
            ++at;
        if (at < length && !isLineTerminator(text[static_cast<std::size_t>(at)]))
            return start;
        start = at + 1;
    }
    return -1;
}

// Where the Markdown link pattern can match: a "[", a label without "]" or a line feed up to a
// "]", "(", a target without ")" or a line feed up to a ")". Every "[" before a label's end shares
// that end, so a failed one sends the search past it; target ends are remembered, as later
// labels may start inside a target that came to nothing. Asked with a rising `from`, linear.
class LinkStarts {
public:
    explicit LinkStarts(std::u16string_view text)
        : text_(text)
    {
    }

    // The first position at or after `from` where a link starts, or -1.
    std::int64_t operator()(std::int64_t from)
    {
        const auto length = static_cast<std::int64_t>(text_.size());
        std::int64_t open = from;
        while (open < length) {
            while (open < length && at(open) != u'[')
                ++open;
            if (open >= length)
                return -1;
            std::int64_t close = open + 1;
            while (close < length && at(close) != u']' && at(close) != u'\n')
                ++close;
            if (close >= length)
                return -1;
            if (close == open + 1) {
                open = close;
                continue;
            }
            if (at(close) == u']' && close + 1 < length && at(close + 1) == u'(') {
                const std::int64_t end = targetEnd(close + 2);
                if (end < length && at(end) == u')' && end > close + 2)
                    return open;
            }
            open = close + 1;
        }
        return -1;
    }

private:
    char16_t at(std::int64_t index) const { return text_[static_cast<std::size_t>(index)]; }

    std::int64_t targetEnd(std::int64_t from)
    {
        if (from >= targetFrom_ && from <= targetEnd_)
            return targetEnd_;
        std::int64_t end = from;
        while (end < static_cast<std::int64_t>(text_.size()) && at(end) != u')' && at(end) != u'\n')
            ++end;
        targetFrom_ = from;
        targetEnd_ = end;
        return end;
    }

    std::u16string_view text_;
    std::int64_t targetFrom_ = -1;
    std::int64_t targetEnd_ = -1;
};

// ICU's work a rule may take over a text of `units` UTF-16 units: several times what a linear
// pass over it takes, so that only a pattern that rescans the text stops at it.
std::int64_t workBudget(std::size_t units)
{
    return 16 + static_cast<std::int64_t>(units / 512);
}

} // namespace

QString lineBoundLeadingBlanks(const QString& pattern)
{
    if (!pattern.startsWith(unboundedBlanks()))
        return pattern;
    return boundedBlanks() + pattern.mid(unboundedBlanks().size());
}

std::vector<Rule> rulesWithLiteralBlanks(AppMode mode)
{
    return literalRules(mode);
}

std::vector<Rule> rules(AppMode mode)
{
    std::vector<Rule> result = literalRules(mode);
    for (Rule& rule : result)
        rule.pattern = lineBoundLeadingBlanks(rule.pattern);
    return result;
}

const Platform::Regex* compiled(const QString& pattern, bool multiline)
{
    static std::mutex mutex;
    static std::map<CacheKey, std::unique_ptr<Platform::Regex>> cache;
    const std::lock_guard lock(mutex);
    CacheKey key { pattern, multiline };
    const auto found = cache.find(key);
    if (found != cache.end())
        return found->second.get();
    std::unique_ptr<Platform::Regex> regex;
    try {
        regex = std::make_unique<Platform::Regex>(
            std::u16string_view(QStringView(pattern).utf16(), static_cast<std::size_t>(pattern.size())),
            multiline ? Platform::Regex::anchorsMatchLines : 0u);
    } catch (const Platform::RegexError&) {
        // A pattern that does not compile colours nothing, without a message.
    }
    return cache.emplace(std::move(key), std::move(regex)).first->second.get();
}

std::vector<ColorRole> paint(QStringView text, std::span<const Rule> rules)
{
    std::vector<ColorRole> roles(static_cast<std::size_t>(text.size()), labelColor);
    const std::u16string_view units(text.utf16(), static_cast<std::size_t>(text.size()));
    // A whole pass takes twice a rule's budget at most: a text that rescans in several rules
    // leaves the last ones uncoloured rather than hold the pass.
    std::int64_t passBudget = 2 * workBudget(units.size());
    for (const Rule& rule : rules) {
        const Platform::Regex* regex = compiled(rule.pattern, rule.multiline);
        if (!regex)
            continue;
        const ColorRole role = rule.role;
        const auto colour = [&roles, role](const Platform::Regex::Range& range) {
            const auto begin = roles.begin() + static_cast<std::ptrdiff_t>(range.location);
            std::fill(begin, begin + static_cast<std::ptrdiff_t>(range.length), role);
        };
        // A rule past its budget colours what it found so far; the text stays readable.
        const std::int64_t budget = std::min(workBudget(units.size()), passBudget);
        if (budget <= 0)
            break;
        std::int64_t used = 0;
        if (rule.pattern.startsWith(boundedBlanks()))
            used = regex->visitMatchesAtWithin(
                units, budget, [units](std::int64_t from) { return nextLineWithContent(units, from); },
                colour);
        else if (rule.pattern == QStringView(markdownLink))
            used = regex->visitMatchesAtWithin(
                units, budget,
                [starts = LinkStarts(units)](std::int64_t from) mutable { return starts(from); }, colour);
        else
            used = regex->visitMatchesWithin(units, budget, colour);
        passBudget -= used;
    }
    return roles;
}

std::vector<Run> runsOf(std::span<const ColorRole> roles)
{
    const ColorRole* const begin = roles.data();
    const ColorRole* const end = begin + roles.size();
    // Counted first: growing a vector of several megabytes by doubling costs more than the count.
    std::size_t changes = 0;
    for (const ColorRole* at = begin; end - at > 1; ++at) // no pointer past an empty span's null
        changes += at[0] != at[1] ? 1 : 0;
    std::vector<Run> runs;
    runs.reserve(changes / 2 + 1);
    const ColorRole* at = begin;
    while (at != end) {
        const ColorRole role = *at;
        const ColorRole* const next
            = std::find_if(at + 1, end, [role](ColorRole other) { return other != role; });
        if (role != labelColor)
            runs.push_back({ at - begin, next - at, role });
        at = next;
    }
    return runs;
}

std::vector<ColorRole> roles(QStringView text, AppMode mode, bool enabled)
{
    if (!enabled || text.isEmpty())
        return {};
    const std::vector<Rule> modeRules = rules(mode);
    if (modeRules.empty())
        return {};
    return paint(text, modeRules);
}

std::vector<Run> highlight(QStringView text, AppMode mode, bool enabled)
{
    return runsOf(roles(text, mode, enabled));
}

} // namespace Quorvane::SyntaxHighlighter
