// Commands on large texts, offscreen: the longest the window's thread is busy at a time, from the
// command until the window is quiet again. The key budget is 100 ms. Each case opens its own tab:
//   mate after an edit    16 MiB of "{" in javascript, "x" typed, then Jump to Match at once
//   tag mate              16 MiB of "<a>" in xml, Jump to Match (first press, then a second)
//   wrap off              one 50 MB line, and a million short lines
//   bold                  Select All then Bold in 16 MiB of Markdown
//   indent undo / redo    a million lines: indent all, then undo, then redo
//   base64                Select All then Base64 Encode on one 50 MB line
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Window/SourceCommands.h"
#include "Quorvane/Fakes/FakePrompter.h"
#include "Quorvane/Fakes/FakeSessionStore.h"
#include "Quorvane/Fakes/FakeSettingsStore.h"
#include "Quorvane/Panes/SourceEditorPane.h"

#include "WindowTurns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <functional>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype mebibytes16 = 16 * 1024 * 1024;

QString repeated(QStringView piece, qsizetype units)
{
    QString text;
    text.reserve(units + piece.size());
    while (text.size() < units)
        text += piece;
    text.truncate(units);
    return text;
}

QString millionLines()
{
    return repeated(u"alpha beta gamma\n", 17 * 1'000'000);
}

struct Editor {
    Editor(const QString& text, const QString& mode)
        : controller(launch(text, mode), bus, settings, session, prompter, launcher)
        , commands(controller)
    {
        pane = std::make_unique<SourceEditorPane>(controller);
        pane->resize(900, 700);
        pane->show();
        pane->editor()->setFocus();
        quiet();
    }

    static InvocationPayload launch(const QString& text, const QString& mode)
    {
        InvocationPayload payload;
        payload.sourceText = text;
        payload.mode = mode;
        payload.modeGiven = true;
        payload.ephemeralSession = true;
        return payload;
    }

    double quiet(double first = 0)
    {
        return QuorvaneBenchmarks::longestTurnUntilQuiet(
            [this] { return pane->isFilling() || pane->isPreparingEdit(); }, first);
    }

    double run(const std::function<void()>& command)
    {
        QElapsedTimer handling;
        handling.start();
        command();
        return quiet(static_cast<double>(handling.nsecsElapsed()) / 1e6);
    }

    double key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return run([&] { QTest::keyClick(pane->editor(), key, modifiers); });
    }

    void select(IndexRange range) { pane->setSelectionRange(range); }

    CommandBus bus;
    QuorvaneFakes::FakeSettingsStore settings;
    QuorvaneFakes::FakeSessionStore session;
    QuorvaneFakes::FakePrompter prompter;
    DetachedProcessLauncher launcher;
    DocumentWindowController controller;
    SourceCommands commands;
    std::unique_ptr<SourceEditorPane> pane;
};

using QuorvaneBenchmarks::reportBlock;

void mateRightAfterAnEdit(benchmark::State& state)
{
    Editor shown(repeated(u"{", mebibytes16), u"javascript"_s);
    for (auto _ : state) {
        shown.select({ mebibytes16 / 2, 0 });
        QTest::keyClick(shown.pane->editor(), Qt::Key_X);
        reportBlock(state, shown.run([&] { shown.commands.jumpToMate(); }));
    }
}

void tagMate(benchmark::State& state)
{
    Editor shown(repeated(u"<a>", mebibytes16), u"xml"_s);
    for (auto _ : state) {
        shown.select({ mebibytes16 / 2, 0 });
        const double first = shown.run([&] { shown.commands.jumpToMate(); });
        state.counters["second_press_ms"] = shown.run([&] { shown.commands.jumpToMate(); });
        reportBlock(state, first);
    }
}

void wrapOff(benchmark::State& state, const QString& text)
{
    Editor shown(text, u"plain"_s);
    for (auto _ : state) {
        if (!shown.controller.view().editorWordWrap)
            shown.run([&] { shown.controller.editing().toggleWordWrap(); });
        reportBlock(state, shown.run([&] { shown.controller.editing().toggleWordWrap(); }));
    }
}

void boldOnSelectAll(benchmark::State& state)
{
    Editor shown(repeated(u"Some *emphasis* and **strong** words.\n", mebibytes16), u"markdown"_s);
    for (auto _ : state) {
        shown.pane->editor()->selectAll();
        reportBlock(
            state, shown.run([&] { shown.commands.applyFormatting(SourceCommands::FormatAction::bold); }));
        shown.key(Qt::Key_Z, Qt::ControlModifier);
    }
}

// The process's resident memory in MiB.
double residentMiB()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() < 2 ? 0 : fields[1].toDouble() * 4096 / (1024 * 1024);
}

void indentUndoRedo(benchmark::State& state)
{
    Editor shown(millionLines(), u"plain"_s);
    for (auto _ : state) {
        shown.pane->editor()->selectAll();
        state.counters["indent_ms"] = shown.run([&] { shown.pane->indentSelection(); });
        const double undo = shown.key(Qt::Key_Z, Qt::ControlModifier);
        state.counters["redo_ms"] = shown.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        reportBlock(state, undo);
        shown.key(Qt::Key_Z, Qt::ControlModifier);
        // Steps back and forth across the edit hold no new copy of the text each.
        const double before = residentMiB();
        for (int step = 0; step < 5; ++step) {
            shown.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            shown.key(Qt::Key_Z, Qt::ControlModifier);
        }
        state.counters["ten_steps_growth_mib"] = residentMiB() - before;
    }
}

void base64OnOneLine(benchmark::State& state)
{
    Editor shown(repeated(u"abcdefghij", 50'000'000), u"plain"_s);
    for (auto _ : state) {
        shown.pane->editor()->selectAll();
        shown.controller.transforms().setSelectedTransformId(u"base64.encode"_s);
        reportBlock(state, shown.run([&] { shown.controller.transforms().applyTransform(); }));
        shown.key(Qt::Key_Z, Qt::ControlModifier);
    }
}

} // namespace

BENCHMARK(mateRightAfterAnEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(tagMate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(wrapOff, oneLine50MB, repeated(u"abcdefghij", 50'000'000))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(wrapOff, millionLines, millionLines())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(boldOnSelectAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(indentUndoRedo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(base64OnOneLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
