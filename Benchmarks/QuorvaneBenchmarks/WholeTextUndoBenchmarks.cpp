// Undo and redo of a change of the whole text in a 50 MiB tab (select all, type one letter),
// offscreen: the longest the window's thread is busy at a time, from the key until the window is
// quiet again. The key budget is 100 ms.
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Fakes/FakePrompter.h"
#include "Quorvane/Fakes/FakeSessionStore.h"
#include "Quorvane/Fakes/FakeSettingsStore.h"
#include "Quorvane/Panes/SourceEditorPane.h"

#include "WindowTurns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// 50 MiB of word lines of about 68 units (some 771,000 of them), the same for every run.
QString wordLines()
{
    constexpr qsizetype units = 50 * 1024 * 1024;
    const QString words[] = { u"lorem"_s, u"ipsum"_s, u"dolor"_s, u"sit"_s, u"amet"_s, u"window"_s,
        u"editor"_s, u"buffer"_s, u"layout"_s, u"paint"_s, u"tab"_s };
    QString text;
    text.reserve(units + 128);
    std::uint32_t seed = 771'012;
    while (text.size() < units) {
        for (int word = 0; word < 11; ++word) {
            seed = seed * 1'664'525u + 1'013'904'223u;
            text += words[(seed >> 16) % std::size(words)];
            text += word == 10 ? u'\n' : u' ';
        }
    }
    text.truncate(units);
    return text;
}

struct Editor {
    Editor()
        : controller(launch(), bus, settings, session, prompter, launcher)
    {
        pane = std::make_unique<SourceEditorPane>(controller);
        pane->resize(900, 700);
        pane->show();
        pane->editor()->setFocus();
        quiet();
    }

    static InvocationPayload launch()
    {
        InvocationPayload payload;
        payload.sourceText = wordLines();
        payload.ephemeralSession = true;
        return payload;
    }

    double quiet(double first = 0)
    {
        return QuorvaneBenchmarks::longestTurnUntilQuiet([this] { return pane->isFilling(); }, first);
    }

    double key(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QElapsedTimer handling;
        handling.start();
        QTest::keyClick(pane->editor(), key, modifiers);
        return quiet(static_cast<double>(handling.nsecsElapsed()) / 1e6);
    }

    void replaceAll()
    {
        pane->editor()->selectAll();
        key(Qt::Key_X, Qt::NoModifier);
    }

    CommandBus bus;
    QuorvaneFakes::FakeSettingsStore settings;
    QuorvaneFakes::FakeSessionStore session;
    QuorvaneFakes::FakePrompter prompter;
    DetachedProcessLauncher launcher;
    DocumentWindowController controller;
    std::unique_ptr<SourceEditorPane> pane;
};

Editor& editor()
{
    static Editor shared;
    return shared;
}

using QuorvaneBenchmarks::reportBlock;

void undoOfWholeTextChange(benchmark::State& state)
{
    Editor& shown = editor();
    for (auto _ : state) {
        shown.replaceAll();
        reportBlock(state, shown.key(Qt::Key_Z, Qt::ControlModifier));
    }
}

void redoOfWholeTextChange(benchmark::State& state)
{
    Editor& shown = editor();
    for (auto _ : state) {
        shown.replaceAll();
        shown.key(Qt::Key_Z, Qt::ControlModifier);
        reportBlock(state, shown.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
        // Back to the whole text for the next round.
        shown.key(Qt::Key_Z, Qt::ControlModifier);
    }
}

} // namespace

BENCHMARK(undoOfWholeTextChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(redoOfWholeTextChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
