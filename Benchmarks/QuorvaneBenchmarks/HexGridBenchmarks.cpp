// One viewport of the hex grid painted at the start, middle and end of a 200 MB file, and one
// page-down step, each against the same on a 1 MB file (offscreen). The grid lays out a row from
// its offset and paints only the visible rows, so the size of the file must not show: target
// ratios of at most 1.2, printed after the runs.
#include "Quorvane/Panes/HexEditorView.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using Quorvane::HexEditorView;
using Quorvane::SharedBytes;

constexpr std::int64_t small = 1 << 20;
constexpr std::int64_t large = 200'000'000;

const SharedBytes& bytesOf(std::int64_t size)
{
    static std::map<std::int64_t, SharedBytes> made;
    auto found = made.find(size);
    if (found == made.end()) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
        found = made.emplace(size, SharedBytes(std::move(bytes))).first;
    }
    return found->second;
}

struct Grid {
    explicit Grid(std::int64_t size)
    {
        view.resize(1200, 800);
        view.setWidthHasBeenAutoset(true);
        view.setWidthBytes(32);
        view.setData(bytesOf(size));
        view.show();
        QApplication::processEvents();
    }
    void paint()
    {
        QWidget* viewport = view.body()->viewport();
        viewport->render(&canvas);
    }

    HexEditorView view;
    QPixmap canvas { 1200, 800 };
};

// 0: start, 1: middle, 2: end.
void paintViewport(benchmark::State& state)
{
    Grid grid(state.range(0));
    QScrollBar* bar = grid.view.body()->verticalScrollBar();
    bar->setValue(static_cast<int>(bar->maximum() * state.range(1) / 2));
    for (auto _ : state)
        grid.paint();
}

void pageDown(benchmark::State& state)
{
    Grid grid(state.range(0));
    QScrollBar* bar = grid.view.body()->verticalScrollBar();
    for (auto _ : state) {
        if (bar->value() >= bar->maximum() - bar->pageStep())
            bar->setValue(0);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        grid.paint();
    }
}

BENCHMARK(paintViewport)->ArgsProduct({ { small, large }, { 0, 1, 2 } })->Unit(benchmark::kMicrosecond);
BENCHMARK(pageDown)->Arg(small)->Arg(large)->Unit(benchmark::kMicrosecond);

// Keeps each run's time beside the console output, for the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const std::string& largeName, const std::string& smallName) {
        const auto big = reporter.times.find(largeName);
        const auto little = reporter.times.find(smallName);
        if (big == reporter.times.end() || little == reporter.times.end() || little->second <= 0)
            return;
        std::printf(
            "%-34s 200 MB / 1 MB = %.2f (target <= 1.2)\n", largeName.c_str(), big->second / little->second);
    };
    for (const char* where : { "0", "1", "2" })
        ratio("paintViewport/200000000/" + std::string(where), "paintViewport/1048576/" + std::string(where));
    ratio("pageDown/200000000", "pageDown/1048576");
    benchmark::Shutdown();
    return 0;
}
