#include "GeneratedInputs.h"

#include "ZephCore/TransformEngine/TextKindDetector.h"
#include "ZephCore/TransformEngine/TransformError.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace ZephCoreBenchmarks;

// The text the app parses at once on its main thread, at most 256,000 characters.
const std::string& jsonText()
{
    static const std::string text = [] {
        std::string json = generatedJson(256000);
        json.resize(json.rfind('}', 256000 - 2) + 1);
        return json + "]";
    }();
    return text;
}

void rankJson(benchmark::State& state)
{
    const ZephCore::TransformRegistry& registry = ZephCore::TransformRegistry::shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.ranked(jsonText()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(jsonText().size()));
}
BENCHMARK(rankJson)->Unit(benchmark::kMicrosecond);

void rankJsonInJsonMode(benchmark::State& state)
{
    const ZephCore::TransformRegistry& registry = ZephCore::TransformRegistry::shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.ranked(jsonText(), ZephCore::TextKind::json));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(jsonText().size()));
}
BENCHMARK(rankJsonInJsonMode)->Unit(benchmark::kMicrosecond);

// The yardstick: one plain nlohmann-json parse of the same text into a value.
void parseJsonWithNlohmann(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(jsonText()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(jsonText().size()));
}
BENCHMARK(parseJsonWithNlohmann)->Unit(benchmark::kMicrosecond);

// Detection reads a whole document at every edit; it must stay linear in the document's size.
void detectJsonKind(benchmark::State& state)
{
    const std::string text = generatedJson(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ZephCore::TextKindDetector::detect(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(detectJsonKind)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

void transformById(benchmark::State& state, const char* id, std::string (*input)(std::size_t))
{
    const std::string text = input(1 << 20);
    const ZephCore::TransformPointer transform = ZephCore::TransformRegistry::shared().byId(id);
    for (auto _ : state)
        benchmark::DoNotOptimize(transform->transform(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(transformById, jsonBeautify, "json.beautify", generatedJson)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(transformById, jsonMinify, "json.minify", generatedJson)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(transformById, xmlBeautify, "xml.beautify", generatedXml)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(transformById, linesSort, "lines.sort", generatedLines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(transformById, linesUnique, "lines.unique", generatedLines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(transformById, ascii, "ascii", generatedBinary)->Unit(benchmark::kMillisecond);

// Hostile shapes for the pretty printers. Zeros 500 arrays deep pretty-print to about 500 times
// their text; one element with many attributes costs libxml2 time by the square of their number.
std::string deepZeros(std::size_t size)
{
    std::string text(500, '[');
    text += '0';
    while (text.size() + 502 < size)
        text += ",0";
    return text + std::string(500, ']');
}

std::string manyAttributes(std::size_t size)
{
    std::string text = "<a";
    for (std::size_t i = 0; text.size() + 16 < size; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    return text + "/>";
}

// Until the result is refused at `limit` (or made, below it); the arguments are the text's size
// and the limit in KiB.
void hostileBeautify(benchmark::State& state, const char* id, std::string (*input)(std::size_t))
{
    const std::string text = input(static_cast<std::size_t>(state.range(0)));
    ZephCore::TransformOptions options;
    options.outputLimit = static_cast<std::size_t>(state.range(1)) << 10;
    const ZephCore::TransformPointer transform = ZephCore::TransformRegistry::shared().byId(id);
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(transform->transform(text, options));
        } catch (const ZephCore::TransformError&) {
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
// 16 KiB within the 1 MiB the window tries at once, then 1 MiB within the full 256 MiB (on a worker).
BENCHMARK_CAPTURE(hostileBeautify, deepJson, "json.beautify", deepZeros)
    ->Args({ 16 << 10, 1 << 10 })
    ->Args({ 1 << 20, 256 << 10 })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostileBeautify, xmlAttributes, "xml.beautify", manyAttributes)
    ->Args({ 16 << 10, 1 << 10 })
    ->Args({ 256 << 10, 256 << 10 })
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
