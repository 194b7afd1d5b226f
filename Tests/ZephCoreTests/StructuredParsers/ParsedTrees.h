#pragma once

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Helpers shared by the parser and evaluator tests.
namespace ZephCoreTests {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool plainAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool plainAllocator = false;
#else
constexpr bool plainAllocator = true;
#endif
#else
constexpr bool plainAllocator = true;
#endif

// Death tests that cap the address space run in a fresh copy of the test program: a forked child
// inherits the heaps of the threads earlier tests ran, whose reserved room a cap does not count.
inline void runDeathTestsAfresh()
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}

// Leaves this process room for `allowance` more bytes of address space; ends it with 3 when the
// limit cannot be set.
inline void capAddressSpace(std::size_t allowance)
{
    std::ifstream status("/proc/self/statm");
    std::size_t pages = 0;
    status >> pages;
    const rlim_t cap = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + allowance;
    const rlimit limit { cap, cap };
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(3);
}

// The tree of a text that must parse; an empty node (and a test failure) when it does not.
template <typename Node, typename Error> Node parsedOrFailed(std::variant<Node, Error> result)
{
    if (const auto* error = std::get_if<Error>(&result)) {
        ADD_FAILURE() << "parse failed: " << error->message << " at " << error->location;
        return {};
    }
    return std::get<Node>(std::move(result));
}

// The tree holds the nodes: keep it while using them.
inline ZephCore::JSONTree parsedJSON(std::string_view text)
{
    return parsedOrFailed(ZephCore::JSONStructuredParser::parse(text));
}

inline ZephCore::XMLTree parsedXML(std::string_view text)
{
    return parsedOrFailed(ZephCore::XMLStructuredParser::parse(text));
}

inline std::span<const ZephCore::JSONNode> childrenOf(const ZephCore::JSONNode& node)
{
    return node.children();
}
inline std::span<const ZephCore::XMLStructuredNode> childrenOf(const ZephCore::XMLStructuredNode& node)
{
    return node.children();
}
inline std::string pathOf(const ZephCore::JSONNode& node)
{
    return node.path();
}
inline std::string pathOf(const ZephCore::XMLStructuredNode& node)
{
    return node.path();
}

template <typename Node> void appendPreOrder(const Node& node, std::vector<const Node*>& nodes)
{
    nodes.push_back(&node);
    for (const Node& child : childrenOf(node))
        appendPreOrder(child, nodes);
}

// Every node of the tree, parents before children, in source order.
template <typename Node> std::vector<const Node*> preOrder(const Node& root)
{
    std::vector<const Node*> nodes;
    appendPreOrder(root, nodes);
    return nodes;
}

// The paths of an evaluation's nodes, or its error as "message @ location".
template <typename Node, typename Error>
std::vector<std::string> selectedPaths(const std::variant<std::vector<const Node*>, Error>& result)
{
    if (const auto* error = std::get_if<Error>(&result))
        return { error->message + " @ " + std::to_string(error->location) };
    std::vector<std::string> paths;
    for (const Node* node : std::get<std::vector<const Node*>>(result))
        paths.push_back(pathOf(*node));
    return paths;
}

} // namespace ZephCoreTests
