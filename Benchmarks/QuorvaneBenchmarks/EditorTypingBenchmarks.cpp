// Typing into a 5 MB JSON file in the source editor, offscreen: the time from a key to the repaint
// of the typed character, with colouring on and off; and, after a quote typed at the top, the
// time until the visible area shows its final colours, against one pure pass over the same text.
#include "SampleTexts.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Highlighting/SyntaxHighlighter.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Fakes/FakePrompter.h"
#include "Quorvane/Fakes/FakeSessionStore.h"
#include "Quorvane/Fakes/FakeSettingsStore.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "Quorvane/Panes/SyntaxHighlightAdapter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype fileUnits = 5 * 1024 * 1024;

// One window's editor on the sample file, shown offscreen.
struct Editor {
    explicit Editor(bool colouring)
        : controller(launch(), bus, settings, session, prompter, launcher)
    {
        controller.setMode(AppMode::json);
        controller.editing().setSyntaxHighlighting(colouring);
        pane = std::make_unique<SourceEditorPane>(controller);
        pane->resize(900, 700);
        pane->show();
        settle();
        controller.editorSelection().editor().setSelectionRange({ 1, 0 });
        // The first keystrokes lay out and cache what every later one reuses.
        for (int key = 0; key < 5; ++key)
            typeAndRepaint("y");
        settle();
    }

    static InvocationPayload launch()
    {
        InvocationPayload payload;
        payload.sourceText = SampleTexts::make(AppMode::json, fileUnits);
        payload.ephemeralSession = true;
        return payload;
    }

    void settle()
    {
        QCoreApplication::processEvents();
        pane->syntaxHighlighting().flush();
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    }

    // Key to repaint: the key is handled, queued work of this turn runs, the viewport repaints.
    void typeAndRepaint(const char* key)
    {
        QTest::keyClicks(pane->editor(), QString::fromLatin1(key));
        QCoreApplication::processEvents();
        pane->editor()->viewport()->repaint();
    }

    CommandBus bus;
    QuorvaneFakes::FakeSettingsStore settings;
    QuorvaneFakes::FakeSessionStore session;
    QuorvaneFakes::FakePrompter prompter;
    DetachedProcessLauncher launcher;
    DocumentWindowController controller;
    std::unique_ptr<SourceEditorPane> pane;
};

void keyToRepaint(benchmark::State& state)
{
    Editor editor(state.range(0) != 0);
    for (auto _ : state)
        editor.typeAndRepaint("x");
    state.SetLabel(state.range(0) != 0 ? "colouring on" : "colouring off");
}

// Until every visible block shows the colours of the final text.
void quoteAtTheTopUntilFinalColours(benchmark::State& state)
{
    Editor editor(true);
    SyntaxHighlightAdapter& adapter = editor.pane->syntaxHighlighting();
    for (auto _ : state) {
        editor.controller.editorSelection().editor().setSelectionRange({ 1, 0 });
        QElapsedTimer clock;
        clock.start();
        editor.typeAndRepaint("\"");
        while (adapter.isPassPending()
            || adapter.colouredText() != editor.controller.view().activeDocument().editor())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        editor.pane->editor()->viewport()->repaint();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}

void purePassOfTheFile(benchmark::State& state)
{
    const QString text = SampleTexts::make(AppMode::json, fileUnits);
    for (auto _ : state)
        benchmark::DoNotOptimize(SyntaxHighlighter::roles(text, AppMode::json, true));
}

} // namespace

BENCHMARK(keyToRepaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(quoteAtTheTopUntilFinalColours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(purePassOfTheFile)->Unit(benchmark::kMillisecond)->Iterations(4);
