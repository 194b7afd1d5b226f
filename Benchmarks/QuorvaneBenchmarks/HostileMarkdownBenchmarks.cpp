/*
 * Registers its benchmarks at run time, one for each pairing of a Markdown shape with a renderer
 * or highlighter mode, because the shapes come from a list and not from fixed functions. Each body
 * makes its text from the shape's generator before the timed loop, then repeats one call on it. An
 * ordinary sample runs beside the hostile shapes as a yardstick.
 */
#include "HostileMarkdown.h"
#include "SampleTexts.h"

#include "Platform/Regex.h"
#include "Quorvane/Core/Highlighting/SyntaxHighlighter.h"
#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/MarkdownRendererDetail.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

// Render and highlight CPU time of hostile Markdown shapes at 1 MiB: each must stay within a
// second. The "patterns" rows run the inline passes as the regular expressions they replaced, at
// a size where that still ends, for comparison.
using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype mebibyte = 1024 * 1024;

using Shape = TestSupport::MarkdownShape;

const std::vector<Shape>& shapes()
{
    // Built on the first call, so the list is ready even though that call comes during static
    // initialisation.
    static const std::vector<Shape> all = [] {
        std::vector<Shape> shapes = TestSupport::hostileMarkdownShapes();
        shapes.push_back({ "ordinary", [](qsizetype n) { return SampleTexts::make(AppMode::markdown, n); } });
        return shapes;
    }();
    return all;
}

void render(benchmark::State& state, const Shape& shape)
{
    const QString text = shape.make(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownRenderer::toHTML(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void renderWithPatterns(benchmark::State& state, const Shape& shape)
{
    const QString text = shape.make(state.range(0));
    // Calls the inline step directly on the whole text, so block parsing is not part of this
    // figure.
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownRenderer::detail::renderInlineWith(
            text, {}, {}, MarkdownRenderer::detail::InlineMatching::patterns));
}

void highlight(benchmark::State& state, const Shape& shape, AppMode mode)
{
    const QString text = shape.make(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(SyntaxHighlighter::roles(text, mode, true));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

// The initialiser exists for its side effect: it runs before main, so the benchmarks are
// registered by the time the library looks for them.
const int registered = [] {
    for (const Shape& shape : shapes()) {
        // The name is the group plus the shape, such as "render/ordinary". Process CPU time counts
        // the work of all threads, not just the one running the loop.
        benchmark::RegisterBenchmark(("render/" + shape.name).c_str(), render, shape)
            ->Arg(mebibyte)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        for (const AppMode mode : { AppMode::markdown, AppMode::json, AppMode::xml, AppMode::mermaid,
                 AppMode::javascript, AppMode::toml }) {
            benchmark::RegisterBenchmark(
                ("highlight/" + rawValue(mode).toStdString() + "/" + shape.name).c_str(), highlight, shape,
                mode)
                ->Arg(mebibyte)
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime();
        }
    }
    // Only shapes with these names run through the patterns, at 16,384 units, a 64th of the size
    // used above, and for a single iteration, which bounds the time they take. A name absent from
    // the list registers nothing.
    for (const char* name : { "brackets", "footnote_openers", "image_openers" }) {
        for (const Shape& shape : shapes()) {
            if (shape.name == name)
                benchmark::RegisterBenchmark(
                    ("inline_patterns/" + shape.name).c_str(), renderWithPatterns, shape)
                    ->Arg(16 * 1024)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1)
                    ->MeasureProcessCPUTime();
        }
    }
    return 0;
}();

} // namespace
