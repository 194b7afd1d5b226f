// The find panel over a 5 MB text with 100,000 literal matches. Targets: rebuilding the result
// list costs at most 3x one ICU find-all of the same pattern over the same text; Replace All costs
// at most 2x ICU's own replace-all. Compare findList/icuFindAll and replaceAll*/icuReplaceAll.
//
// And over texts of one character, where every unit is a hit: "(" typed into Find over 16 MiB of
// "(", Replace All of regex a with $0$0 over 1 MiB of a. The *Keystroke cases are what the window's
// thread does at the key (the first slice, its rows taken); target at most 100 ms. The *Whole cases
// are the worker's part to the end, for the record.
#include "Quorvane/Core/Commands/SourceFind.h"
#include "Quorvane/Core/Commands/SourceSearch.h"

#include "Platform/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// The allocator settings of quorvane's main: freed buffers stay on the heap for reuse instead of
// being returned and faulted in again at the next search.
const bool appAllocator = [] {
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    return true;
}();

// 100,000 lines of about 52 units, one "Needle" in each.
const QString& sampleText()
{
    static const QString text = [] {
        QString built;
        built.reserve(5'300'000);
        for (int line = 0; line < 100'000; ++line)
            built += u"line "_s + QString::number(line).rightJustified(6, u'0')
                + u": some words around a Needle and more\ttext\n"_s;
        return built;
    }();
    return text;
}

std::u16string_view utf16(const QString& text)
{
    return { reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()) };
}

void icuFindAll(benchmark::State& state)
{
    const Platform::Regex regex(u"needle", Platform::Regex::caseInsensitive);
    for (auto _ : state) {
        std::int64_t count = 0;
        regex.visitMatches(utf16(sampleText()), [&count](const Platform::Regex::Range&) { ++count; });
        benchmark::DoNotOptimize(count);
        if (count != 100'000)
            state.SkipWithError("wrong count");
    }
}

void limitedFindAll(benchmark::State& state)
{
    Platform::Regex regex(u"needle", Platform::Regex::caseInsensitive);
    regex.setLimits(SourceFind::timeLimit, SourceFind::stackLimit);
    for (auto _ : state) {
        std::int64_t count = 0;
        regex.visitMatches(utf16(sampleText()), [&count](const Platform::Regex::Range&) { ++count; });
        benchmark::DoNotOptimize(count);
    }
}

void findList(benchmark::State& state)
{
    const SourceFindOptions options { u"needle"_s, {}, false, false, false };
    for (auto _ : state) {
        const std::vector<SourceFindMatch> rows = SourceFind::sourceFindMatches(
            sampleText(), SourceFind::literalSourceMatches(sampleText(), options));
        if (rows.size() != 100'000 || rows.back().line != 100'000)
            state.SkipWithError("wrong list");
        benchmark::DoNotOptimize(rows.data());
    }
}

// The two halves of the list: the literal search, and the rows built from its ranges.
void literalSearch(benchmark::State& state)
{
    const SourceFindOptions options { u"needle"_s, {}, false, false, false };
    for (auto _ : state)
        benchmark::DoNotOptimize(SourceFind::literalSourceMatches(sampleText(), options).size());
}

void listRows(benchmark::State& state)
{
    const SourceFindOptions options { u"needle"_s, {}, false, false, false };
    const std::vector<IndexRange> ranges = SourceFind::literalSourceMatches(sampleText(), options);
    for (auto _ : state)
        benchmark::DoNotOptimize(SourceFind::sourceFindMatches(sampleText(), ranges).size());
}

void icuReplaceAll(benchmark::State& state)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where {};
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString(u"needle"), UREGEX_CASE_INSENSITIVE, where, status));
    const icu::UnicodeString text(false, reinterpret_cast<const UChar*>(sampleText().utf16()),
        static_cast<std::int32_t>(sampleText().size()));
    for (auto _ : state) {
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
        const icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString(u"[$0]"), status);
        benchmark::DoNotOptimize(replaced.length());
    }
}

void replaceAllRegex(benchmark::State& state)
{
    const SourceFindOptions options { u"needle"_s, u"[$0]"_s, true, false, false };
    const std::vector<IndexRange> listed = SourceFind::regexSourceMatches(sampleText(), options).ranges;
    for (auto _ : state) {
        const SourceFind::Replaced replaced = SourceFind::replacingAll(sampleText(), listed, options);
        benchmark::DoNotOptimize(replaced.text->size());
    }
}

void replaceAllLiteral(benchmark::State& state)
{
    const SourceFindOptions options { u"needle"_s, u"[Needle]"_s, false, false, false };
    const std::vector<IndexRange> listed = SourceFind::literalSourceMatches(sampleText(), options);
    for (auto _ : state) {
        const SourceFind::Replaced replaced = SourceFind::replacingAll(sampleText(), listed, options);
        benchmark::DoNotOptimize(replaced.text->size());
    }
}

const QString& parens()
{
    static const QString text(16 * 1024 * 1024, u'(');
    return text;
}

const QString& letters()
{
    static const QString text(1024 * 1024, u'a');
    return text;
}

// The first slice on the window's thread, as the find controller runs it.
const auto firstSlice = std::chrono::milliseconds(15);

bool past(std::chrono::steady_clock::time_point deadline)
{
    return std::chrono::steady_clock::now() >= deadline;
}

void findKeystroke(benchmark::State& state, const SourceFindOptions& options)
{
    for (auto _ : state) {
        SourceFind::SourceSearch search(parens(), options);
        const auto deadline = std::chrono::steady_clock::now() + firstSlice;
        search.run([deadline] { return past(deadline); });
        const std::vector<SourceFindMatch> rows = search.takeRows();
        state.counters["rows"] = static_cast<double>(rows.size());
        benchmark::DoNotOptimize(rows.data());
    }
}

void findWhole(benchmark::State& state, const SourceFindOptions& options)
{
    for (auto _ : state) {
        SourceFind::SourceSearch search(parens(), options);
        search.run([] { return false; });
        if (search.counted() != parens().size() || search.takeRows().size() != 10'000)
            state.SkipWithError("wrong count");
    }
}

void findParenKeystroke(benchmark::State& state)
{
    findKeystroke(state, { u"("_s, {}, false, false, false });
}

void findParenWhole(benchmark::State& state)
{
    findWhole(state, { u"("_s, {}, false, false, false });
}

void findRegexParenKeystroke(benchmark::State& state)
{
    findKeystroke(state, { u"\\("_s, {}, true, false, false });
}

void findRegexParenWhole(benchmark::State& state)
{
    findWhole(state, { u"\\("_s, {}, true, false, false });
}

const SourceFindOptions doubling { u"a"_s, u"$0$0"_s, true, false, false };

void replaceAllDoublingKeystroke(benchmark::State& state)
{
    for (auto _ : state) {
        SourceFind::SourceReplaceAll replacing(letters(), doubling);
        const auto deadline = std::chrono::steady_clock::now() + firstSlice;
        benchmark::DoNotOptimize(replacing.run([deadline] { return past(deadline); }));
    }
}

void replaceAllDoublingWhole(benchmark::State& state)
{
    for (auto _ : state) {
        SourceFind::SourceReplaceAll replacing(letters(), doubling);
        replacing.run([] { return false; });
        const std::optional<SourceFind::SourceReplaceAll::Change> change = replacing.takeChange();
        if (!change || change->inserted.isEmpty())
            state.SkipWithError("wrong result");
    }
}

} // namespace

BENCHMARK(findParenKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(findParenWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(findRegexParenKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(findRegexParenWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(replaceAllDoublingKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(replaceAllDoublingWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(icuFindAll)->Unit(benchmark::kMillisecond);
BENCHMARK(limitedFindAll)->Unit(benchmark::kMillisecond);
BENCHMARK(findList)->Unit(benchmark::kMillisecond);
BENCHMARK(literalSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(listRows)->Unit(benchmark::kMillisecond);
BENCHMARK(icuReplaceAll)->Unit(benchmark::kMillisecond);
BENCHMARK(replaceAllRegex)->Unit(benchmark::kMillisecond);
BENCHMARK(replaceAllLiteral)->Unit(benchmark::kMillisecond);
