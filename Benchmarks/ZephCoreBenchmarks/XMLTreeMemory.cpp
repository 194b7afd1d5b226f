// How much memory the XML parser's tree takes for texts of a few shapes, against the text's own
// size, and how long path queries that hit the evaluators' work limit take to end (with the
// resident growth on the way for a descent over one wide level).
//
//   XMLTreeMemory            all shapes, one line each
//
// "retained" is what the allocator holds for the finished tree (mallinfo2), "peak" the growth of
// the resident set while parsing (VmHWM after clearing it); both over the text's size.

#include "ProcessMemory.h"

#include "ZephCore/StructuredParsers/JSONPathEvaluator.h"
#include "ZephCore/StructuredParsers/JSONStructuredParser.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"
#include "ZephCore/StructuredParsers/XPathEvaluator.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <variant>

using namespace ZephCore;

namespace {

constexpr std::size_t mebibyte = std::size_t { 1 } << 20;

using ProcessMemory::allocatedBytes;
using ProcessMemory::resetPeak;
using ProcessMemory::statusKiB;

// Adds whole units while the tail still fits, so the text stays within size unless head and tail
// alone exceed it. The unit must not be empty, or the loop could run forever. For "[", "0,", "0]"
// and 64 MiB (67,108,864 bytes) it adds 33,554,430 units: 67,108,863 bytes and, with the tail's
// zero, 33,554,431 numbers.
std::string repeatedUpTo(
    std::string_view head, std::string_view unit, std::string_view tail, std::size_t size)
{
    std::string text(head);
    while (text.size() + unit.size() + tail.size() <= size)
        text += unit;
    text += tail;
    return text;
}

// Puts the empty c elements inside the innermost of depth nested ones. A name is padded with n and
// ends in 100 + i, so depth 500 with length 200 gives 197 n's and then 100 to 599, a different
// name at each level. Names keep their length up to depth 900, while the number has three digits;
// nameLength must be at least 3, as the subtraction is unsigned.
std::string nested(int depth, std::size_t nameLength, int children)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<" + std::string(nameLength - 3, 'n') + std::to_string(100 + i) + ">";
    for (int i = 0; i < children; ++i)
        text += "<c/>";
    for (int i = depth - 1; i >= 0; --i)
        text += "</" + std::string(nameLength - 3, 'n') + std::to_string(100 + i) + ">";
    return text;
}

void measure(const char* shape, const std::string& text)
{
    // The text exists before these readings, so its own memory is part of the baseline and does
    // not count. The peak is cleared first; otherwise VmHWM could still hold the high point of an
    // earlier shape.
    resetPeak();
    const std::size_t residentBefore = statusKiB("VmRSS:");
    const std::size_t allocatedBefore = allocatedBytes();
    const auto start = std::chrono::steady_clock::now();
    const XMLParseResult result = XMLStructuredParser::parse(text);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The result is still alive here, so the difference is what the parse left allocated. The
    // clock has already stopped, so these readings add nothing to the time.
    const std::size_t retained = allocatedBytes() - allocatedBefore;
    const std::size_t peak = (statusKiB("VmHWM:") - residentBefore) * 1024;
    const auto size = static_cast<double>(text.size());
    std::printf("%-44s %8.2f MiB  retained %6.2fx  peak %6.2fx  %6.3f s  %s\n", shape, size / mebibyte,
        static_cast<double>(retained) / size, static_cast<double>(peak) / size, seconds,
        std::holds_alternative<XMLTree>(result) ? "tree" : std::get<XMLParseError>(result).message.c_str());
}

template <typename Run> void timeQuery(const char* what, Run run)
{
    const auto start = std::chrono::steady_clock::now();
    // The queries in main evaluate, format and free their result inside run, so all three count in
    // the time.
    const std::string outcome = run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-44s %6.3f s  %s\n", what, seconds, outcome.c_str());
}

// Every book in the catalog has lang='en', so no predicate narrows the set and each has all the
// books to test again: the work grows with count times books.
std::string predicates(int count)
{
    std::string text = "/catalog/book";
    for (int i = 0; i < count; ++i)
        text += "[@lang='en']";
    return text;
}

} // namespace

int main()
{
    std::printf("XML tree memory against the text (target: 16x at most)\n");
    // Each c element takes 4 bytes of text but sits below 100 names of 10,000 characters, so a
    // path kept whole in each node would cost about 1,000,000 characters for every 4 bytes.
    measure("100 nested, 10,000-char names, 1,000 <c/>", nested(100, 10'000, 1'000));
    measure("100 nested, 10,000-char names, 8,000 <c/>", nested(100, 10'000, 8'000));
    measure("500 nested, 200-char names, 10,000 <c/>", nested(500, 200, 10'000));
    const std::string record
        = "<book id='b7' lang='en'><title>A title of a book</title><price>10.5</price></book>\n";
    measure("catalog of books, 16 MiB", repeatedUpTo("<catalog>", record, "</catalog>", 16 * mebibyte));
    measure("paragraphs of prose, 16 MiB",
        repeatedUpTo("<doc>", "<p class='x'>" + std::string(400, 'w') + "</p>\n", "</doc>", 16 * mebibyte));
    measure("elements with three attributes, 16 MiB",
        repeatedUpTo("<r>", "<e a=\"1\" b=\"22\" c=\"333\"/>", "</r>", 16 * mebibyte));
    // At 4 bytes of text an element, the 16x target leaves 64 bytes for each node.
    measure("empty <a/> elements, 16 MiB", repeatedUpTo("<r>", "<a/>", "</r>", 16 * mebibyte));
    measure("<a>x</a> elements, 16 MiB", repeatedUpTo("<r>", "<a>x</a>", "</r>", 16 * mebibyte));

    std::printf("\nPath queries on a 20 MiB catalog (work limit %llu node visits)\n",
        static_cast<unsigned long long>(XPathEvaluator::maxVisits));
    const std::string catalog = repeatedUpTo("<catalog>", record, "</catalog>", 20 * mebibyte);
    const XMLParseResult parsed = XMLStructuredParser::parse(catalog);
    const XMLStructuredNode& root = std::get<XMLTree>(parsed).root();
    for (const int count : { 1, 1'000, 20'000 }) {
        const std::string expression = predicates(count);
        timeQuery(("/catalog/book + " + std::to_string(count) + " [@lang='en']").c_str(), [&] {
            const XPathResult result = XPathEvaluator::evaluate(expression, root);
            if (const auto* error = std::get_if<XPathError>(&result))
                return error->message;
            return std::to_string(std::get<std::vector<const XMLStructuredNode*>>(result).size())
                + " matches";
        });
    }
    // One outer array plus 500 inside it makes 501 opening brackets, hence the 501 closing ones.
    std::string json = "[";
    for (int i = 0; i < 500; ++i)
        json += "[";
    for (int i = 0; i < 501; ++i)
        json += "]";
    const JSONParseResult tree = JSONStructuredParser::parse(json);
    timeQuery("$..*..*..* on 500 nested arrays", [&] {
        const JSONPathResult result
            = JSONPathEvaluator::evaluate("$..*..*..*", std::get<JSONTree>(tree).root());
        if (const auto* error = std::get_if<JSONPathError>(&result))
            return error->message;
        return std::to_string(std::get<std::vector<const JSONNode*>>(result).size()) + " matches";
    });
    // One wide level: the descent must reach its limit as soon as a listing of the level would.
    const JSONParseResult wide = JSONStructuredParser::parse(repeatedUpTo("[", "0,", "0]", 64 * mebibyte));
    for (const char* expression : { "$[*]", "$..*" }) {
        // Without a fresh peak, a query could report the high point of the one before it or of the
        // parse above.
        resetPeak();
        const std::size_t residentBefore = statusKiB("VmRSS:");
        timeQuery((std::string(expression) + " on an array of 32 million numbers").c_str(), [&] {
            const JSONPathResult result
                = JSONPathEvaluator::evaluate(expression, std::get<JSONTree>(wide).root());
            // Both readings are in KiB, so dividing by 1024 gives MiB, rounded down.
            const std::string growth
                = "  (+" + std::to_string((statusKiB("VmHWM:") - residentBefore) / 1024) + " MiB) ";
            if (const auto* error = std::get_if<JSONPathError>(&result))
                return growth + error->message;
            return growth + std::to_string(std::get<std::vector<const JSONNode*>>(result).size())
                + " matches";
        });
    }
    return 0;
}
