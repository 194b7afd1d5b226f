// Opening a 256 MiB binary file from the window, up to the hex tab's state, against a plain
// QFile::readAll of the same file in the same run. Target: at most 1.5 times the plain read.
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Fakes/FakeProcessLauncher.h"
#include "Quorvane/Fakes/FakePrompter.h"
#include "Quorvane/Fakes/FakeSessionStore.h"
#include "Quorvane/Fakes/FakeSettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// The sample is written in blocks of 1 MiB, so this has to be a whole number of them. Otherwise
// the last block would overshoot and the exact size check in openInWindow would fail.
constexpr qint64 fileSize = binaryRefusalSize;

// One file of varied bytes for the whole run, removed at its end.
const QString& sampleFile()
{
    // Both statics are set up on the first call and shared by the two benchmarks. The folder is
    // constructed before the path is computed, and its destructor removes the file when the
    // process exits.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(u"sample.bin"_s);
        QFile out(file);
        // On failure the path is still returned. The benchmarks then report the error themselves,
        // through the failed open in plainReadAll and the size check in openInWindow.
        if (!out.open(QIODevice::WriteOnly))
            return file;
        QByteArray block(1 << 20, '\0');
        std::uint32_t value = 12345;
        for (qint64 written = 0; written < fileSize; written += block.size()) {
            for (char& byte : block) {
                // The start value is fixed, so every run gets the same bytes, and the state
                // carries over from block to block, so the blocks are not copies of each other.
                // Unsigned overflow wraps by definition. The top byte is taken because the lowest
                // byte of such a generator repeats every 256 steps.
                value = value * 1664525u + 1013904223u;
                byte = static_cast<char>(value >> 24);
            }
            out.write(block);
        }
        return file;
    }();
    return path;
}

void plainReadAll(benchmark::State& state)
{
    // Asking for the path before the loop keeps the writing of the sample out of the timing.
    const QString path = sampleFile();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the sample");
            return;
        }
        const QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.constData());
    }
}

void openInWindow(benchmark::State& state)
{
    const QUrl url = QUrl::fromLocalFile(sampleFile());
    CommandBus bus;
    QuorvaneFakes::FakeSettingsStore settings { QuorvaneFakes::FakeSettingsStore::Writes::dropped };
    QuorvaneFakes::FakeSessionStore sessions;
    QuorvaneFakes::FakePrompter prompter;
    prompter.answer = true; // the large-file question: Open
    QuorvaneFakes::FakeProcessLauncher launcher;
    for (auto _ : state) {
        // Building the controller is not timed: the clock covers the opening and the check after
        // it.
        state.PauseTiming();
        sessions.clear(); // each window starts as the first
        auto controller = std::make_unique<DocumentWindowController>(
            InvocationPayload {}, bus, settings, sessions, prompter, launcher);
        state.ResumeTiming();
        controller->files().openFileInDocument(url);
        // A file that was refused or opened as text has no matching byte count, so it ends the
        // benchmark with an error rather than giving a misleadingly short time.
        if (std::ssize(controller->view().activeDocument().binary()) != fileSize) {
            state.SkipWithError("the file did not open as bytes");
            return;
        }
        // The window and its bytes are released off the clock, before the next one is built. The
        // timer has to run again when the loop takes its next turn.
        state.PauseTiming();
        controller.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(plainReadAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(openInWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
