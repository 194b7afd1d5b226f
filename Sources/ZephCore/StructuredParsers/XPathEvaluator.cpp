#include "ZephCore/StructuredParsers/XPathEvaluator.h"

#include "ZephCore/StructuredParsers/ExpressionCursor.h"
#include "ZephCore/StructuredParsers/PathSyntax.h"
#include "ZephCore/StructuredParsers/SourceCursor.h"
#include "ZephCore/StructuredParsers/XMLTreeStorage.h"

#include <algorithm>
#include <span>

namespace ZephCore {

namespace {

using detail::CanonicalMatcher;
using detail::ExpressionCursor;

struct Position {
    std::int64_t position = 0;
};
struct Attribute {
    CanonicalMatcher name;
    CanonicalMatcher value;
};
using Predicate = std::variant<Position, Attribute>;

struct Step {
    // None for "*", which takes an element of any name: the step of a name a path cannot spell.
    std::optional<CanonicalMatcher> name;
    std::vector<Predicate> predicates;
    // Where the step starts in the expression, for a report of too much work.
    std::int64_t location = 0;
};

using NodeList = std::vector<const XMLStructuredNode*>;

// Read scalar by scalar, so a name that begins with a mark, or ends in a character that joins
// what follows, reads as the tree wrote it.
std::string readName(ExpressionCursor& cursor)
{
    const std::string_view name
        = cursor.readScalarName(detail::isXPathNameStartScalar, detail::isXPathNameScalar);
    if (name.empty())
        cursor.fail("Expected element name");
    return std::string(name);
}

// After the "[".
Predicate readPredicate(ExpressionCursor& cursor)
{
    cursor.skipWhitespace();
    if (!cursor.peek("@")) {
        const std::int64_t position = cursor.readInteger(false);
        cursor.skipWhitespace();
        cursor.require("]", "Expected ']'");
        return Position { position };
    }
    cursor.advance();
    std::string name = readName(cursor);
    cursor.skipWhitespace();
    cursor.require("=", "Expected '='");
    cursor.skipWhitespace();
    if (cursor.atEnd() || (cursor.currentScalar() != '\'' && cursor.currentScalar() != '"'))
        cursor.fail("Expected quoted attribute value");
    std::optional<std::string> value = cursor.readQuoted(false);
    if (!value)
        cursor.fail("Unterminated quoted string");
    cursor.skipWhitespace();
    cursor.require("]", "Expected ']'");
    return Attribute { CanonicalMatcher(std::move(name)), CanonicalMatcher(std::move(*value)) };
}

std::vector<Step> parse(std::string_view expression)
{
    ExpressionCursor cursor(expression);
    cursor.skipWhitespace();
    // A mark after a "/" may begin the name that follows.
    if (!cursor.startsWith("/"))
        cursor.fail("XPath must begin with '/'");
    std::vector<Step> steps;
    while (true) {
        cursor.skipWhitespace();
        if (cursor.atEnd())
            return steps;
        const std::int64_t location = cursor.location();
        if (!cursor.startsWith("/"))
            cursor.fail("Expected '/'");
        cursor.advancePast("/");
        Step step { std::nullopt, {}, location };
        if (cursor.peek("*"))
            cursor.advancePast("*");
        else
            step.name = CanonicalMatcher(readName(cursor));
        while (cursor.peek("[")) {
            cursor.advance();
            step.predicates.push_back(readPredicate(cursor));
        }
        steps.push_back(std::move(step));
    }
}

// Compares a name or value as written in the source, read as the tree reads it: malformed bytes
// as U+FFFD.
bool matchesWritten(const CanonicalMatcher& matcher, std::string_view written)
{
    if (std::all_of(
            written.begin(), written.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return matcher.matches(written);
    std::string readable;
    detail::appendSanitized(readable, written);
    return matcher.matches(readable);
}

// Reads the element's attributes in place, one visit each past the first (which the element's
// own visit covers) and one more per KiB, so a long attribute costs what reading it costs.
bool hasAttribute(const XMLStructuredNode& element, const Attribute& wanted, detail::WorkBudget& budget,
    std::int64_t location)
{
    detail::WrittenAttributes written = writtenAttributes(element);
    std::string_view name;
    std::string_view value;
    bool first = true;
    while (written.next(name, value)) {
        budget.spend((first ? 0 : 1) + (name.size() + value.size()) / 1024, location);
        first = false;
        if (matchesWritten(wanted.name, name) && matchesWritten(wanted.value, value))
            return true;
    }
    return false;
}

void applyStep(const Step& step, const XMLStructuredNode& node, NodeList& out, detail::WorkBudget& budget)
{
    const std::span<const XMLStructuredNode> children = node.children();
    budget.spend(children.size() + 1, step.location);
    NodeList matches;
    for (const XMLStructuredNode& child : children) {
        if (child.kind() == XMLStructuredNodeKind::element
            && (!step.name || step.name->matches(child.name())))
            matches.push_back(&child);
    }
    for (const Predicate& predicate : step.predicates) {
        budget.spend(matches.size() + 1, step.location);
        if (const auto* attribute = std::get_if<Attribute>(&predicate)) {
            std::erase_if(matches, [&](const XMLStructuredNode* element) {
                return !hasAttribute(*element, *attribute, budget, step.location);
            });
            continue;
        }
        const std::int64_t position = std::get<Position>(predicate).position;
        if (position < 1 || position > static_cast<std::int64_t>(matches.size()))
            matches.clear();
        else
            matches = { matches[static_cast<std::size_t>(position - 1)] };
    }
    out.insert(out.end(), matches.begin(), matches.end());
}

} // namespace

namespace XPathEvaluator {

XPathResult evaluate(std::string_view expression, const XMLStructuredNode& root, std::uint64_t visitLimit)
{
    return detail::evaluatePath<XPathError>(expression, root, visitLimit, parse, applyStep);
}

} // namespace XPathEvaluator

} // namespace ZephCore
