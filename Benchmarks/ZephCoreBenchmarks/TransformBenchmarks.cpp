#include "GeneratedInputs.h"

#include "ZephCore/TransformEngine/TextKindDetector.h"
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

} // namespace

BENCHMARK_MAIN();
