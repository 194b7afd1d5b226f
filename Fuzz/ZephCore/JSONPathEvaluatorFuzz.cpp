/*
 * Splits the input into a path expression and a JSON document, runs the one on the other, then
 * walks the tree and evaluates the path that each visited node gives for itself.
 */
#include "ZephCore/StructuredParsers/JSONPathEvaluator.h"
#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include <algorithm>
#include <cstdlib>

// The first line is the expression, the rest the document. Besides running the expression, every
// node's own path must select that node again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Without a line feed, find gives npos and min turns it into the input's size: the whole input
    // is the expression and the document is empty. Otherwise the document starts with the line
    // feed, which is white space in JSON.
    const std::size_t lineEnd = std::min(input.find('\n'), input.size());
    const ZephCore::JSONParseResult parsed = ZephCore::JSONStructuredParser::parse(input.substr(lineEnd));
    const auto* tree = std::get_if<ZephCore::JSONTree>(&parsed);
    // Lets the expression run even when the document does not parse.
    const ZephCore::JSONTree fallback;
    (void)ZephCore::JSONPathEvaluator::evaluate(input.substr(0, lineEnd), (tree ? *tree : fallback).root());
    if (!tree)
        return 0;
    const ZephCore::JSONNode* root = &tree->root();
    std::vector<const ZephCore::JSONNode*> pending { root };
    // At most 256 nodes are checked, as each one costs a whole evaluation.
    for (int checked = 0; !pending.empty() && checked < 256; ++checked) {
        const ZephCore::JSONNode* node = pending.back();
        pending.pop_back();
        const auto result = ZephCore::JSONPathEvaluator::evaluate(node->path(), *root);
        const auto* matches = std::get_if<std::vector<const ZephCore::JSONNode*>>(&result);
        if (!matches || std::find(matches->begin(), matches->end(), node) == matches->end())
            std::abort();
        for (const ZephCore::JSONNode& child : node->children())
            pending.push_back(&child);
    }
    return 0;
}
