/*
 * Times the JSON and XML structured parsers beside nlohmann-json and libxml2, each pair on the
 * same generated text at three sizes. A benchmark takes its size from the state and fetches the
 * text through a shared cache before its loop starts, so generating the sample is not timed. Each
 * one reports the bytes it parsed, which makes throughput comparable across sizes and parsers.
 */
#include "StructuredSamples.h"

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <utility>

using namespace ZephCore;
using namespace ZephCoreBenchmarks;

namespace {

// 256,000 characters is what the editor parses synchronously on every edit.
constexpr std::int64_t editorBudget = 256'000;
constexpr std::int64_t oneMegabyte = 1 << 20;
constexpr std::int64_t twentyMegabytes = 20 << 20;

void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(editorBudget)->Arg(oneMegabyte)->Arg(twentyMegabytes)->Unit(benchmark::kMillisecond);
}

// Each sample is made once per format and size.
const std::string& sample(std::string (*make)(std::size_t), std::int64_t bytes)
{
    // The key holds the generator's address as well as the size, so JSON and XML texts of equal
    // size stay apart. Map entries don't move when others are added, so references handed out
    // earlier stay valid.
    static std::map<std::pair<std::string (*)(std::size_t), std::int64_t>, std::string> made;
    // An absent key first gets an empty string, which is filled only when it was newly added.
    const auto [entry, added] = made.try_emplace({ make, bytes });
    if (added)
        entry->second = make(static_cast<std::size_t>(bytes));
    return entry->second;
}

const std::string& jsonText(std::int64_t bytes)
{
    return sample(sampleJSON, bytes);
}

const std::string& xmlText(std::int64_t bytes)
{
    return sample(sampleXML, bytes);
}

void JSONStructuredParserParse(benchmark::State& state)
{
    const std::string& text = jsonText(state.range(0));
    // Holds the latest tree across iterations, so each assignment frees the previous one inside
    // the timed loop. The nlohmann benchmark does the same, which keeps the two comparable.
    JSONParseResult shown;
    for (auto _ : state) {
        JSONParseResult result = JSONStructuredParser::parse(text);
        if (!std::holds_alternative<JSONTree>(result))
            state.SkipWithError("the sample did not parse");
        shown = std::move(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(JSONStructuredParserParse)->Apply(sizes);

void NlohmannJsonDomParse(benchmark::State& state)
{
    const std::string& text = jsonText(state.range(0));
    nlohmann::json shown;
    for (auto _ : state)
        shown = nlohmann::json::parse(text);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(NlohmannJsonDomParse)->Apply(sizes);

void XMLStructuredParserParse(benchmark::State& state)
{
    const std::string& text = xmlText(state.range(0));
    for (auto _ : state) {
        XMLParseResult result = XMLStructuredParser::parse(text);
        if (!std::holds_alternative<XMLTree>(result))
            state.SkipWithError("the sample did not parse");
        // The result is destroyed at the end of each iteration, so freeing the tree counts in the
        // time, as xmlFreeDoc does for libxml2.
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(XMLStructuredParserParse)->Apply(sizes);

void LibXml2DomParse(benchmark::State& state)
{
    const std::string& text = xmlText(state.range(0));
    for (auto _ : state) {
        // XML_PARSE_HUGE lifts libxml2's built-in size limits for the large samples, and
        // XML_PARSE_NONET keeps it off the network.
        xmlDocPtr document = xmlReadMemory(
            text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
        if (!document)
            state.SkipWithError("the sample did not parse");
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(LibXml2DomParse)->Apply(sizes);

} // namespace
