/*
 * Times colouring passes and bracket-mate lookups over generated texts, which are built before the
 * timed loop so that only the work itself counts. The colouring benchmarks come in pairs on equal
 * footing: the full pass against bare ICU matching of the same rules, and blank lines against
 * ordinary text of the same length. Modes travel as integer arguments from the two registration
 * helpers at the end, are cast back by modeOf, and appear by name in the row's label.
 */
#include "SampleTexts.h"

#include "Quorvane/Core/Editor/SourceStructureMatcher.h"
#include "Quorvane/Core/Highlighting/SyntaxHighlighter.h"

#include <benchmark/benchmark.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <random>

using namespace Quorvane;

namespace {

constexpr qsizetype megabyte = 1024 * 1024;

AppMode modeOf(const benchmark::State& state)
{
    // The cast is unchecked: the first argument must be the number of an AppMode, as the
    // registration helpers pass it.
    return static_cast<AppMode>(state.range(0));
}

// One pass of the engine: every rule of the mode over the text, as the editor runs it.
void highlightPass(benchmark::State& state)
{
    const AppMode mode = modeOf(state);
    const QString text = SampleTexts::make(mode, megabyte);
    for (auto _ : state)
        benchmark::DoNotOptimize(SyntaxHighlighter::roles(text, mode, true));
    state.SetLabel(rawValue(mode).toStdString());
    // QString holds 16-bit units, hence the factor 2: a text of 1,048,576 units counts as
    // 2,097,152 bytes a pass.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

// The floor: ICU's own find loops over the same patterns, compiled once, doing nothing per match.
void bareIcuLoops(benchmark::State& state)
{
    const AppMode mode = modeOf(state);
    const QString text = SampleTexts::make(mode, megabyte);
    // Kept for the whole run, since each matcher made below refers to its pattern and must not
    // outlive it.
    std::vector<std::unique_ptr<icu::RegexPattern>> patterns;
    for (const SyntaxHighlighter::Rule& rule : SyntaxHighlighter::rules(mode)) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where {};
        const icu::UnicodeString source(
            QStringView(rule.pattern).utf16(), static_cast<std::int32_t>(rule.pattern.size()));
        // The multiline flag lets ^ and $ match at every line break, so it follows each rule's own
        // setting; without it a rule anchored to line starts would match only at the start of the
        // text.
        patterns.emplace_back(icu::RegexPattern::compile(
            source, rule.multiline ? std::uint32_t { UREGEX_MULTILINE } : 0u, where, status));
        // An error set before the timed loop makes that loop run no iterations, so a shortened
        // pattern list never yields a figure.
        if (U_FAILURE(status))
            state.SkipWithError("a pattern does not compile");
    }
    for (auto _ : state) {
        std::int64_t matches = 0;
        for (const auto& pattern : patterns) {
            // Fresh for each pattern, because ICU calls do nothing once they are handed a failed
            // status.
            UErrorCode status = U_ZERO_ERROR;
            UText utext = UTEXT_INITIALIZER;
            // Wraps the string's own buffer without copying it, so the text must stay alive and
            // unchanged while matching.
            utext_openUChars(&utext, QStringView(text).utf16(), text.size(), &status);
            std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
            matcher->reset(&utext);
            // Zero lifts ICU's limit on backtracking memory, which could otherwise end a find on a
            // long text with an error.
            matcher->setStackLimit(0, status);
            while (matcher->find(status) && U_SUCCESS(status))
                ++matches;
            utext_close(&utext);
        }
        benchmark::DoNotOptimize(matches);
    }
    state.SetLabel(rawValue(mode).toStdString());
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

// Runs of blank lines against ordinary text of the same size, in the modes whose rules anchor
// leading blanks at line starts.
void blankLinePass(benchmark::State& state)
{
    const AppMode mode = modeOf(state);
    const QString text = SampleTexts::blankLines(100'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(SyntaxHighlighter::roles(text, mode, true));
    state.SetLabel(rawValue(mode).toStdString());
}

void ordinaryPassOfBlankLineSize(benchmark::State& state)
{
    const AppMode mode = modeOf(state);
    // Takes its length from the blank-line text, so the two rows differ in content and not in
    // size.
    const QString text = SampleTexts::make(mode, SampleTexts::blankLines(100'000).size());
    for (auto _ : state)
        benchmark::DoNotOptimize(SyntaxHighlighter::roles(text, mode, true));
    state.SetLabel(rawValue(mode).toStdString());
}

// One mate lookup from the index per caret move: the caret walks the text in steps of up to a
// line either way, and jumps somewhere else now and then.
void mateLookup(benchmark::State& state)
{
    const QString text = SampleTexts::make(AppMode::json, state.range(0));
    const SourceMateIndex index(text, AppMode::json);
    // The fixed seed repeats the same walk on each run, which keeps results comparable.
    std::mt19937 random(5);
    // Both ends are inclusive: a caret may also stand after the last character.
    std::uniform_int_distribution<qsizetype> anywhere(0, text.size());
    std::uniform_int_distribution<qsizetype> step(-80, 80);
    std::vector<qsizetype> carets(4096);
    qsizetype caret = anywhere(random);
    for (std::size_t move = 0; move < carets.size(); ++move) {
        // Jumps at moves 0, 512, 1024 and so on, eight times in 4096 moves. Other moves are
        // clamped to the text: from caret 30, a step of -80 lands on 0.
        caret = move % 512 == 0 ? anywhere(random)
                                : std::clamp<qsizetype>(caret + step(random), 0, text.size());
        carets[move] = caret;
    }
    // The carets are drawn beforehand and replayed in a ring, after 4095 comes 0, so the random
    // generator stays out of the timing.
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.mate(carets[next]));
        next = (next + 1) % carets.size();
    }
}

void mateIndexBuild(benchmark::State& state)
{
    const QString text = SampleTexts::make(AppMode::json, state.range(0));
    // Each iteration builds a whole index and destroys it again; both are timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(SourceMateIndex(text, AppMode::json));
}

void modes(benchmark::internal::Benchmark* benchmark)
{
    for (const AppMode mode : { AppMode::json, AppMode::javascript, AppMode::markdown, AppMode::yaml })
        benchmark->Arg(static_cast<int>(mode));
    benchmark->Unit(benchmark::kMillisecond);
}

void blankLineModes(benchmark::internal::Benchmark* benchmark)
{
    for (const AppMode mode : { AppMode::yaml, AppMode::markdown, AppMode::mermaid })
        benchmark->Arg(static_cast<int>(mode));
    benchmark->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(highlightPass)->Apply(modes);
BENCHMARK(bareIcuLoops)->Apply(modes);
BENCHMARK(blankLinePass)->Apply(blankLineModes);
BENCHMARK(ordinaryPassOfBlankLineSize)->Apply(blankLineModes);
// Run at 51,200 and 5,242,880 units, so a lookup cost that grows with the text would show between
// the two rows.
BENCHMARK(mateLookup)->Arg(50 * 1024)->Arg(5 * megabyte);
BENCHMARK(mateIndexBuild)->Arg(5 * megabyte)->Unit(benchmark::kMillisecond);
