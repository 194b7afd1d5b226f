// Opening a 256 MiB binary file from the window, up to the hex tab's state, against a plain
// QFile::readAll of the same file in the same run. Target: at most 1.5 times the plain read.
#include "Quorvane/Core/Window/CommandBus.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Shell/ProcessLauncher.h"
#include "Quorvane/Core/Session/SessionStore.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Window/WindowPrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 fileSize = FileCommands::binaryRefusalSize;

class NoSettings final : public SettingsStore {
public:
    std::optional<QVariant> value(const QString&) const override { return std::nullopt; }
    void setValue(const QString&, const QVariant&) override {}
    void remove(const QString&) override {}
};

class NoSessions final : public SessionStore {
public:
    SessionFileReading load() const override { return {}; }
    void save(const QuorvaneSessionFile&) override {}
    void clear() override {}
};

// Answers the large-file question with Open.
class AcceptingPrompter final : public WindowPrompter {
public:
    bool confirm(const QString&, const QString&, const QString&, const QString&) override { return true; }
    std::optional<QString> requestText(const QString&, const QString&, const QString&, const QString&, const QString&,
                                       const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QUrl> chooseSaveLocation(const QString&, const QUrl&) override { return std::nullopt; }
};

class NoLauncher final : public ProcessLauncher {
public:
    std::optional<QString> ownExecutable() const override { return std::nullopt; }
    std::optional<QString> startDetached(const QString&, const QStringList&) override { return std::nullopt; }
};

// One file of varied bytes for the whole run, removed at its end.
const QString& sampleFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(u"sample.bin"_s);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return file;
        QByteArray block(1 << 20, '\0');
        std::uint32_t value = 12345;
        for (qint64 written = 0; written < fileSize; written += block.size()) {
            for (char& byte : block) {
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
    NoSettings settings;
    NoSessions sessions;
    AcceptingPrompter prompter;
    NoLauncher launcher;
    for (auto _ : state) {
        state.PauseTiming();
        auto controller =
            std::make_unique<DocumentWindowController>(InvocationPayload{}, bus, settings, sessions, prompter, launcher);
        state.ResumeTiming();
        controller->files().openFileInDocument(url);
        if (std::ssize(controller->view().activeDocument().binary) != fileSize) {
            state.SkipWithError("the file did not open as bytes");
            return;
        }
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
