// A column paste of 1,000 rows near the end of a 5 MB text against a plain paste of the same
// rows joined, at the same caret, in one run (target: at most 3×); and what the edit history holds
// after 200 one-character edits spread over a 10 MB text (target: at most 2× the text).
#include "Quorvane/Core/Editor/RectangularText.h"
#include "Quorvane/Core/Editor/SourceEditHistory.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

QString linesOf(qsizetype units)
{
    const QString line = u"    \"name\": \"a value of some length\", \"n\": 42,\n"_s;
    QString text;
    text.reserve(units + line.size());
    while (text.size() < units)
        text += line;
    return text;
}

void columnPasteAgainstPlainPaste(benchmark::State& state)
{
    const QString text = linesOf(5 * 1024 * 1024);
    QStringList rows;
    for (int row = 0; row < 1000; ++row)
        rows.append(u"row "_s + QString::number(row));
    const QString joined = rows.join(u'\n');
    // 1,100 lines before the end, so every row lands on a line of its own.
    const qsizetype caret = text.size() - 1100 * 48 + 10;
    qint64 column = 0;
    qint64 plain = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(RectangularText::paste(text, {}, caret, rows));
        column += timer.nsecsElapsed();
        timer.restart();
        QString pasted = text;
        pasted.insert(caret, joined);
        benchmark::DoNotOptimize(pasted);
        plain += timer.nsecsElapsed();
    }
    state.counters["ratio"] = static_cast<double>(column) / static_cast<double>(std::max<qint64>(1, plain));
}

void historyAfterTwoHundredEditsOfTenMegabytes(benchmark::State& state)
{
    QString text = linesOf(10 * 1024 * 1024);
    for (auto _ : state) {
        // Five seconds between edits: each its own entry, no typing run.
        QDateTime now = QDateTime::currentDateTime();
        SourceEditHistory history([&now] { return now = now.addSecs(5); });
        QString current = text;
        for (int edit = 0; edit < 200; ++edit) {
            const qsizetype at = current.size() / 200 * edit;
            QString after = current;
            after.insert(at, u'y');
            history.record({ current, { at, 0 }, { at, 0 }, u"y"_s }, after, { at + 1, 0 });
            current = std::move(after);
        }
        state.counters["entries"] = static_cast<double>(history.size());
        state.counters["held_per_text"]
            = static_cast<double>(history.heldUnits()) / static_cast<double>(current.size());
    }
}

} // namespace

BENCHMARK(columnPasteAgainstPlainPaste)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(historyAfterTwoHundredEditsOfTenMegabytes)->Unit(benchmark::kMillisecond)->Iterations(1);
