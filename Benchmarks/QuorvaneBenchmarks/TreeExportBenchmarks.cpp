// The tree HTML export of a 20 MB JSON text against its structured parse (target: at most 1x).
#include "Quorvane/Core/Export/ExportSupport.h"

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The first call builds the text and later calls return the same string, so both benchmarks work
// on identical input. Size is checked before each record, so the text ends with a whole record,
// slightly past 20,000,000 bytes.
const std::string& twentyMegabytesOfJSON()
{
    static const std::string text = [] {
        std::string made = "{\"items\":[";
        for (int index = 0; made.size() < 20'000'000; ++index) {
            if (index > 0)
                made += ',';
            // The name carries <, > and &, so the HTML page has reserved characters to deal with
            // in every record.
            made += "{\"id\":" + std::to_string(index) + ",\"name\":\"item <" + std::to_string(index)
                + "> & more\",\"tags\":[\"a\",\"b\",\"c\"],\"ok\":true,\"price\":12.5,\"note\":null}";
        }
        return made + "]}";
    }();
    return text;
}

void BM_StructuredParse(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ZephCore::JSONStructuredParser::parse(twentyMegabytesOfJSON()));
}

void BM_TreeHTMLPage(benchmark::State& state)
{
    // Parsed once ahead of the loop, so only the page is timed. Keep this variable alive as long
    // as root, which may refer into it.
    const auto parsed = ZephCore::JSONStructuredParser::parse(twentyMegabytesOfJSON());
    const auto& root = std::get<ZephCore::JSONTree>(parsed).root();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Quorvane::QuorvaneExportSupport::jsonTreePage("bench", root));
    }
}

} // namespace

BENCHMARK(BM_StructuredParse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeHTMLPage)->Unit(benchmark::kMillisecond)->Iterations(3);
