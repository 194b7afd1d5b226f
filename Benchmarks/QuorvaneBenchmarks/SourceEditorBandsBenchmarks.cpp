// One arrow-key move in the source editor with 10,000 find hits, offscreen, at 50 KB and at 5 MB,
// timed side by side in one run: the bands (current line, mate, hits near the view) cost the same
// whatever the text's size. Target: the 5 MB move at most 2× the 50 KB one.
#include "SampleTexts.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Fakes/FakePrompter.h"
#include "Quorvane/Fakes/FakeSessionStore.h"
#include "Quorvane/Fakes/FakeSettingsStore.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "Quorvane/Panes/SyntaxHighlightAdapter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

constexpr int hitCount = 10'000;

// A JSON editor of `units`, its caret mid-text, with hits spread evenly over the whole text.
struct Editor {
    explicit Editor(qsizetype units)
        : controller(launch(units), bus, settings, session, prompter, launcher)
    {
        controller.setMode(AppMode::json);
        pane = std::make_unique<SourceEditorPane>(controller);
        pane->resize(900, 700);
        pane->show();
        const QString& text = controller.view().activeDocument().editor();
        std::vector<IndexRange> hits;
        for (int hit = 0; hit < hitCount; ++hit)
            hits.push_back({ text.size() / hitCount * hit, 2 });
        pane->setFindHighlights(std::move(hits), IndexRange { text.size() / 2, 2 });
        controller.editorSelection().editor().setSelectionRange({ text.size() / 2, 0 });
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        pane->syntaxHighlighting().flush();
        pane->syntaxHighlighting().mateIndex();
        for (int move = 0; move < 10; ++move)
            step();
    }

    static InvocationPayload launch(qsizetype units)
    {
        InvocationPayload payload;
        payload.sourceText = SampleTexts::make(AppMode::json, units);
        payload.ephemeralSession = true;
        return payload;
    }

    // Down and up in turn, so the caret stays in one place of the text.
    qint64 step()
    {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(pane->editor(), down ? Qt::Key_Down : Qt::Key_Up);
        down = !down;
        return timer.nsecsElapsed();
    }

    CommandBus bus;
    QuorvaneFakes::FakeSettingsStore settings;
    QuorvaneFakes::FakeSessionStore session;
    QuorvaneFakes::FakePrompter prompter;
    DetachedProcessLauncher launcher;
    DocumentWindowController controller;
    std::unique_ptr<SourceEditorPane> pane;
    bool down = true;
};

void arrowKeyMoveWithTenThousandHits(benchmark::State& state)
{
    Editor small(50'000);
    Editor large(5 * 1024 * 1024);
    qint64 smallTotal = 0;
    qint64 largeTotal = 0;
    for (auto _ : state) {
        smallTotal += small.step();
        largeTotal += large.step();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["small_us"] = static_cast<double>(smallTotal) / iterations / 1000.0;
    state.counters["large_us"] = static_cast<double>(largeTotal) / iterations / 1000.0;
    state.counters["ratio"]
        = static_cast<double>(largeTotal) / static_cast<double>(std::max<qint64>(1, smallTotal));
}

} // namespace

BENCHMARK(arrowKeyMoveWithTenThousandHits)->Unit(benchmark::kMicrosecond)->Iterations(400);
