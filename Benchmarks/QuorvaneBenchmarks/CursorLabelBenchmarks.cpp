// One caret move with the status row's label shown: the line index is built once per text, so a
// move costs a binary search whatever the text's size. Target: 5 MB at most 2× the cost of 50 KB.
#include "Quorvane/Core/Editor/SourceLineIndex.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QString textOf(qsizetype bytes)
{
    const QString line = u"  <item id=\"42\">some text of a line in the document</item>\n"_s;
    QString text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes)
        text += line;
    return text;
}

void caretMove(benchmark::State& state)
{
    const QString text = textOf(state.range(0));
    Quorvane::SourceLineIndex index;
    index.lineColumn(text, 0);
    qsizetype caret = 0;
    for (auto _ : state) {
        caret = (caret + 7919) % text.size();
        benchmark::DoNotOptimize(Quorvane::cursorPositionLabel(index.lineColumn(text, caret), 0));
    }
}

} // namespace

BENCHMARK(caretMove)->Arg(50'000)->Arg(5'000'000);
