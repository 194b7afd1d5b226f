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

QString repeated(QStringView piece, qsizetype times)
{
    QString out;
    out.reserve(piece.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct Shape {
    std::string name;
    std::function<QString(qsizetype)> make;
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all {
        { "brackets", [](qsizetype n) { return u"# t\n\n"_s + repeated(u"[", n) + u"]x](y)"_s; } },
        { "footnote_openers", [](qsizetype n) { return repeated(u"[^", n / 2) + u" ]"_s; } },
        { "image_openers", [](qsizetype n) { return repeated(u"![", n / 2) + u"]x](y)"_s; } },
        { "link_heads", [](qsizetype n) { return repeated(u"](", n / 2); } },
        { "links_without_target_end", [](qsizetype n) { return repeated(u"[a](b", n / 5); } },
        { "asterisks", [](qsizetype n) { return repeated(u"*", n); } },
        { "underscores", [](qsizetype n) { return repeated(u"_a", n / 2); } },
        { "backticks", [](qsizetype n) { return repeated(u"`", n); } },
        { "angle_brackets", [](qsizetype n) { return repeated(u"<", n); } },
        { "quote_markers", [](qsizetype n) { return repeated(u"> ", n / 2); } },
        { "backslashes", [](qsizetype n) { return repeated(u"\\", n); } },
        { "long_link_title", [](qsizetype n) { return u"[a](b \""_s + repeated(u"t", n) + u"\")"_s; } },
        { "unclosed_fence", [](qsizetype n) { return u"```\n"_s + repeated(u"```x\n", n / 5); } },
        { "table_cells",
            [](qsizetype n) {
                constexpr qsizetype columns = 100;
                const QString table
                    = u"|"_s + repeated(u"a|", columns) + u"\n|"_s + repeated(u"---|", columns) + u'\n';
                return table + repeated(u"|"_s + repeated(u"[b|", columns) + u'\n', n / (3 * columns + 2));
            } },
        { "nested_list",
            [](qsizetype n) {
                QString list;
                for (qsizetype line = 0; list.size() < n; ++line)
                    list += QString(line / 4, u'\t') + QString(line % 4, u' ') + u"- a\n"_s;
                return list;
            } },
        { "ordinary", [](qsizetype n) { return SampleTexts::make(AppMode::markdown, n); } },
    };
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

const int registered = [] {
    for (const Shape& shape : shapes()) {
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
