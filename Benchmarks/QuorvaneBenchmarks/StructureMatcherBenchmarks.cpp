#include "HostileStructure.h"
#include "SampleTexts.h"

#include "Quorvane/Core/Editor/SourceStructureMatcher.h"
#include "Quorvane/Core/Editor/StructureMates.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// Jump to Match on hostile texts of 1 MiB, and on ordinary text of each shape's mode for
// comparison: the mate index (what the editor builds on a worker, and on the window's thread when
// the command finds none current), one bracket scan, and the tag and section rules the command
// falls back to. Each must stay within 100 ms; the index is the background work, within a second.
using namespace Quorvane;

namespace {

constexpr qsizetype mebibyte = 1024 * 1024;

using Shape = TestSupport::StructureShape;

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = [] {
        std::vector<Shape> shapes = TestSupport::hostileStructureShapes();
        for (const AppMode mode : { AppMode::html, AppMode::markdown, AppMode::xml, AppMode::mermaid,
                 AppMode::javascript, AppMode::shell, AppMode::yaml }) {
            shapes.push_back({ "ordinary_" + rawValue(mode).toStdString(), mode,
                [mode](qsizetype n) { return SampleTexts::make(mode, n); } });
        }
        return shapes;
    }();
    return all;
}

void mateIndex(benchmark::State& state, const Shape& shape)
{
    const QString text = shape.make(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(SourceMateIndex(text, shape.mode));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void bracketScan(benchmark::State& state, const Shape& shape)
{
    const QString text = shape.make(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(SourceStructureMatcher::bracketMate(text, text.size() / 2, shape.mode));
}

void structureRules(benchmark::State& state, const Shape& shape)
{
    const QString text = shape.make(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(StructureMates::structureMate(text, text.size() / 2, shape.mode));
}

const int registered = [] {
    for (const Shape& shape : shapes()) {
        for (const auto& [name, run] : { std::pair { "mate_index/", &mateIndex },
                 { "bracket_scan/", &bracketScan }, { "structure_rules/", &structureRules } }) {
            benchmark::RegisterBenchmark((name + shape.name).c_str(), run, shape)
                ->Arg(mebibyte)
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime();
        }
    }
    return 0;
}();

} // namespace
