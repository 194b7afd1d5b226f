/*
 * Turns a path expression into a list of steps, then applies the steps to tree nodes, each adding
 * the nodes it selects to an output list. Syntax errors end the parse through the cursor, while a
 * step that doesn't fit a node's kind, such as an index on an object, just selects nothing. Work
 * is charged to one budget passed down through the step functions, before the children it pays for
 * are looked at. The lists hold bare pointers into the tree, so the tree must outlive them.
 */
#include "ZephCore/StructuredParsers/JSONPathEvaluator.h"

#include "ZephCore/StructuredParsers/ExpressionCursor.h"
#include "ZephCore/StructuredParsers/PathSyntax.h"

#include "Platform/Unicode.h"

#include <span>

namespace ZephCore {

namespace {

using detail::CanonicalMatcher;
using detail::ExpressionCursor;

struct ChildKey {
    CanonicalMatcher key;
};
// Kept as written, sign included: a negative index can only be resolved against the size of the
// array it meets, which differs from node to node.
struct Index {
    std::int64_t index = 0;
};
struct RecursiveKey {
    CanonicalMatcher key;
};
struct Wildcard { };
struct RecursiveAll { };

struct Step {
    std::variant<ChildKey, Index, RecursiveKey, Wildcard, RecursiveAll> selector;
    // Where the step starts in the expression, for a report of too many matches.
    std::int64_t location = 0;
};

using NodeList = std::vector<const JSONNode*>;

bool isContainer(const JSONNode& node)
{
    return node.kind() == JSONValueKind::object || node.kind() == JSONValueKind::array;
}

// Parses one step after the "$" or a previous step; the cursor stands at its first character.
Step parseStep(ExpressionCursor& cursor)
{
    // Taken before the dots or bracket are consumed, so a later limit error points at the start of
    // the step.
    const std::int64_t start = cursor.location();
    // Tested before the single dot, which would also match the first character of ".." and leave
    // the second to be read as a name.
    if (cursor.peek("..")) {
        cursor.advancePast("..");
        if (cursor.peek("*")) {
            cursor.advance();
            return { RecursiveAll {}, start };
        }
        const std::string_view name = cursor.readName(detail::isJSONPathNameScalar);
        if (name.empty())
            cursor.fail("Expected identifier");
        return { RecursiveKey { CanonicalMatcher(std::string(name)) }, start };
    }
    if (cursor.peek(".")) {
        cursor.advance();
        if (cursor.peek("*")) {
            cursor.advance();
            return { Wildcard {}, start };
        }
        const std::string_view name = cursor.readName(detail::isJSONPathNameScalar);
        if (name.empty())
            cursor.fail("Expected identifier");
        return { ChildKey { CanonicalMatcher(std::string(name)) }, start };
    }
    if (cursor.peek("[")) {
        cursor.advance();
        cursor.skipWhitespace();
        if (cursor.peek("*")) {
            cursor.advance();
            cursor.skipWhitespace();
            cursor.require("]", "Expected ']'");
            return { Wildcard {}, start };
        }
        // The end is ruled out first, as there is no current character to compare there.
        if (!cursor.atEnd() && (cursor.currentScalar() == '\'' || cursor.currentScalar() == '"')) {
            std::optional<std::string> key = cursor.readQuoted(true);
            if (!key)
                cursor.fail("Unterminated quoted string");
            cursor.skipWhitespace();
            cursor.require("]", "Expected ']'");
            return { ChildKey { CanonicalMatcher(std::move(*key)) }, start };
        }
        const std::int64_t index = cursor.readInteger(true);
        cursor.skipWhitespace();
        cursor.require("]", "Expected ']'");
        return { Index { index }, start };
    }
    // A character can hold any number of marks: it is cut to a readable length.
    cursor.fail("Unexpected '" + Platform::excerpt(cursor.current()) + "' \u2014 expected '.', '..', or '['");
}

// Blanks may stand before "$" and between steps, so " $ .a [0]" gives two steps. "$" alone gives
// an empty list. Every pass consumes at least the start of a step or fails, so the loop ends.
std::vector<Step> parse(std::string_view expression)
{
    ExpressionCursor cursor(expression);
    cursor.skipWhitespace();
    cursor.require("$", "Expected '$'");
    std::vector<Step> steps;
    while (true) {
        cursor.skipWhitespace();
        if (cursor.atEnd())
            return steps;
        steps.push_back(parseStep(cursor));
    }
}

// Appends, in pre-order, every descendant of `node` that `keep` accepts. A level is counted
// whole as the walk enters it, as a wildcard counts the children it lists, and the walk holds one
// place per level rather than a level's children: a wide array ends the descent as soon as it
// ends "[*]", before any of it is listed.
template <typename Predicate>
void collectRecursive(
    const JSONNode& node, Predicate keep, NodeList& out, detail::WorkBudget& budget, std::int64_t location)
{
    budget.spend(node.children().size(), location);
    // An explicit stack, so deep nesting uses heap memory and not the call stack. For
    // {"a":{"b":1},"c":2} the walk visits a, b, c, charging 2 for the outer level and 1 for the
    // inner; the starting node itself is never a candidate.
    std::vector<std::span<const JSONNode>> unvisited { node.children() };
    while (!unvisited.empty()) {
        std::span<const JSONNode>& siblings = unvisited.back();
        if (siblings.empty()) {
            unvisited.pop_back();
            continue;
        }
        const JSONNode& next = siblings.front();
        // The place moves on before the push below, which may reallocate the stack and leave this
        // reference dangling. The node reference stays good because it points into the tree.
        siblings = siblings.subspan(1);
        if (keep(next))
            out.push_back(&next);
        // Descent goes on below a node that was kept, so matches nested inside a match are listed
        // too.
        if (const std::span<const JSONNode> children = next.children(); !children.empty()) {
            budget.spend(children.size(), location);
            unvisited.push_back(children);
        }
    }
}

// The root and array elements have no key and so never match.
bool keyMatches(const JSONNode& node, const CanonicalMatcher& key)
{
    const std::optional<std::string_view> name = node.key();
    return name && key.matches(*name);
}

void applyStep(const Step& step, const JSONNode& node, NodeList& out, detail::WorkBudget& budget)
{
    // Charged even when nothing is selected, so steps over many scalars still use up the budget.
    budget.spend(1, step.location);
    std::visit(
        [&](const auto& selector) {
            using Selector = std::decay_t<decltype(selector)>;
            if constexpr (std::is_same_v<Selector, ChildKey>) {
                if (node.kind() != JSONValueKind::object)
                    return;
                // The whole object is charged because the loop doesn't stop at a match: members
                // with duplicate keys are all selected.
                budget.spend(node.children().size(), step.location);
                for (const JSONNode& child : node.children()) {
                    if (keyMatches(child, selector.key))
                        out.push_back(&child);
                }
            } else if constexpr (std::is_same_v<Selector, Index>) {
                if (node.kind() != JSONValueKind::array)
                    return;
                const auto count = static_cast<std::int64_t>(node.children().size());
                // With 3 elements, -1 becomes 2, while -4 becomes -1 and selects nothing. Adding a
                // count to a negative number can't overflow.
                const std::int64_t index = selector.index < 0 ? selector.index + count : selector.index;
                if (index >= 0 && index < count)
                    out.push_back(&node.children()[static_cast<std::size_t>(index)]);
            } else if constexpr (std::is_same_v<Selector, Wildcard>) {
                if (!isContainer(node))
                    return;
                budget.spend(node.children().size(), step.location);
                for (const JSONNode& child : node.children())
                    out.push_back(&child);
            } else if constexpr (std::is_same_v<Selector, RecursiveKey>) {
                collectRecursive(
                    node, [&](const JSONNode& candidate) { return keyMatches(candidate, selector.key); }, out,
                    budget, step.location);
            } else {
                collectRecursive(
                    node, [](const JSONNode&) { return true; }, out, budget, step.location);
            }
        },
        step.selector);
}

} // namespace

namespace JSONPathEvaluator {

JSONPathResult evaluate(std::string_view expression, const JSONNode& root, std::uint64_t visitLimit)
{
    return detail::evaluatePath<JSONPathError>(expression, root, visitLimit, parse,
        [](const Step& step, const JSONNode& node, NodeList& out, detail::WorkBudget& budget) {
            applyStep(step, node, out, budget);
            // Checked once a node's matches are in, so the list may pass the limit before the
            // failure; exactly maxMatchCount matches are still accepted.
            if (out.size() > maxMatchCount)
                ExpressionCursor::failAt(
                    "Too many matches (more than " + std::to_string(maxMatchCount) + ")", step.location);
        });
}

} // namespace JSONPathEvaluator

} // namespace ZephCore
