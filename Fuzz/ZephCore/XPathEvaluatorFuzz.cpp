/*
 * Runs fuzzed XPath expressions against fuzzed XML and discards the result, so the target looks
 * for crashes and hangs rather than wrong answers.
 */
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"
#include "ZephCore/StructuredParsers/XPathEvaluator.h"

#include <algorithm>

// The first line is the expression, the rest the document.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Without a newline, find gives npos, which min clamps to the size; substr below would throw
    // on npos. The whole input is then the expression and the document is empty.
    const std::size_t lineEnd = std::min(input.find('\n'), input.size());
    const ZephCore::XMLParseResult parsed = ZephCore::XMLStructuredParser::parse(input.substr(lineEnd));
    const auto* tree = std::get_if<ZephCore::XMLTree>(&parsed);
    // An unparsable document still gets its expression evaluated, against a default tree.
    const ZephCore::XMLTree fallback;
    (void)ZephCore::XPathEvaluator::evaluate(input.substr(0, lineEnd), (tree ? *tree : fallback).root());
    return 0;
}
