// The JSON tree against the stock Qt way of showing JSON (QJsonDocument::fromJson, a
// QStandardItemModel holding every node, a QTreeView), offscreen, in one run: parse, model and
// first paint at 256,000 characters and at 5 MB; expand-all of 50,000 nodes to the first paint;
// and the structure mates over 1 MB and 2 MB of text with long blank runs. Prints the ratios.
#include "Quorvane/Core/Editor/StructureMates.h"
#include "Quorvane/Panes/JSONTreeView.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// An array of small records, at least `characters` long.
QString recordsJSON(qsizetype characters, int records = -1)
{
    QString text = u"[\n"_s;
    // With `records` at its default of -1 the text grows until it reaches `characters`, so it
    // overshoots by at most one record and the closing bracket. With a count from 0 up,
    // `characters` is ignored.
    for (int i = 0; records < 0 ? text.size() < characters : i < records; ++i) {
        if (i > 0)
            text += u",\n"_s;
        // A single arg() call fills both %1 places, so record 7 gets id 7 and name "item 7".
        text += u"  {\"id\": %1, \"name\": \"item %1\", \"ok\": true}"_s.arg(i);
    }
    return text + u"\n]"_s;
}

// Adds one item per JSON value and recurses into containers, so the call depth equals the nesting
// depth. Array elements pass an empty key and get no prefix; the item of a whole record reads
// "{3}", its first member "id: 7".
void addPeerItems(QStandardItem* parent, const QString& key, const QJsonValue& value)
{
    const QString prefix = key.isEmpty() ? QString() : key + u": "_s;
    auto* item = new QStandardItem;
    // The parent takes ownership here, so the whole item tree is freed with its model.
    parent->appendRow(item);
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        item->setText(prefix + u'{' + QString::number(object.size()) + u'}');
        for (auto member = object.begin(); member != object.end(); ++member)
            addPeerItems(item, member.key(), member.value());
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        item->setText(prefix + u'[' + QString::number(array.size()) + u']');
        for (const QJsonValue& element : array)
            addPeerItems(item, QString(), element);
    } else {
        item->setText(prefix + value.toVariant().toString());
    }
}

// The peer: the document, a model of every node, and the stock tree view over it.
struct PeerTree {
    PeerTree()
    {
        view.resize(800, 600);
        // repaint() does nothing on a hidden widget, so the view must be shown before load() can
        // measure a paint.
        view.show();
    }
    void load(const QByteArray& utf8)
    {
        const QJsonDocument document = QJsonDocument::fromJson(utf8);
        auto next = std::make_unique<QStandardItemModel>();
        addPeerItems(next->invisibleRootItem(), QString(),
            document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
        // The view moves to the new model before the assignment below destroys the old one; the
        // view doesn't own either.
        view.setModel(next.get());
        model = std::move(next);
        // Opens the top-level array, so that the paint covers rows of records and not just one
        // collapsed row.
        view.expand(model->index(0, 0));
        // repaint() paints before it returns, which keeps the paint inside the timed load;
        // update() would leave it to an event loop that doesn't run here.
        view.viewport()->repaint();
    }

    QTreeView view;
    std::unique_ptr<QStandardItemModel> model;
};

struct OurTree {
    OurTree()
    {
        view.resize(800, 600);
        view.show();
    }
    void load(const QString& text)
    {
        // The conversion to UTF-8 counts as part of this load, whereas the peer receives bytes
        // converted before its loop.
        view.setResult(std::make_shared<const ZephCore::JSONParseResult>(
            ZephCore::JSONStructuredParser::parse(text.toStdString())));
        view.list()->viewport()->repaint();
    }

    JSONTreeView view;
};

// Reads the value given with Arg() at registration, so only benchmarks registered with one may
// call it.
qsizetype sizeArgument(const benchmark::State& state)
{
    return static_cast<qsizetype>(state.range(0));
}

void oursParseModelPaint(benchmark::State& state)
{
    const QString text = recordsJSON(sizeArgument(state));
    OurTree tree;
    for (auto _ : state)
        tree.load(text);
}

void oursParseAlone(benchmark::State& state)
{
    const QString text = recordsJSON(sizeArgument(state));
    // Includes the same toStdString() conversion as OurTree::load, so the two times differ only by
    // model and paint.
    for (auto _ : state)
        benchmark::DoNotOptimize(ZephCore::JSONStructuredParser::parse(text.toStdString()));
}

void peerParseModelPaint(benchmark::State& state)
{
    const QByteArray utf8 = recordsJSON(sizeArgument(state)).toUtf8();
    PeerTree tree;
    for (auto _ : state)
        tree.load(utf8);
}

// 12,500 records of four nodes and the array: 50,001 nodes.
constexpr int expandRecords = 12'500;

void oursExpandAll(benchmark::State& state)
{
    OurTree tree;
    tree.load(recordsJSON(0, expandRecords));
    for (auto _ : state) {
        // Collapsing and its repaint stay off the clock; each timed pass then starts from a
        // collapsed tree already painted.
        state.PauseTiming();
        tree.view.performExpansion(JSONTreeExpansionCommand::collapseAll);
        tree.view.list()->viewport()->repaint();
        state.ResumeTiming();
        tree.view.performExpansion(JSONTreeExpansionCommand::expandAll);
        tree.view.list()->viewport()->repaint();
    }
}

void peerExpandAll(benchmark::State& state)
{
    PeerTree tree;
    tree.load(recordsJSON(0, expandRecords).toUtf8());
    for (auto _ : state) {
        state.PauseTiming();
        tree.view.collapseAll();
        tree.view.viewport()->repaint();
        state.ResumeTiming();
        tree.view.expandAll();
        tree.view.viewport()->repaint();
    }
}

// Markdown, Mermaid and TOML text of about `units` UTF-16 units, mostly long runs of blank lines.
void matesOverBlankRuns(benchmark::State& state)
{
    const qsizetype units = sizeArgument(state);
    QString body;
    // Each block has 4,039 units, so 1,048,576 asked for gives 260 blocks and 2,097,152 gives 520:
    // exactly twice the text.
    while (body.size() < units)
        body += u"# heading\nsubgraph s\n[table]\n"_s + QString(4000, u'\n') + u"   \n\t\nend\n"_s;
    const std::pair<AppMode, QString> texts[]
        = { { AppMode::markdown, body }, { AppMode::mermaid, body }, { AppMode::toml, body } };
    // One iteration covers all three modes, each asked at the middle of the text, so the reported
    // time is their sum.
    for (auto _ : state)
        for (const auto& [mode, text] : texts)
            benchmark::DoNotOptimize(StructureMates::structureMate(text, text.size() / 2, mode));
}

// Keeps each run's real time per iteration, to print the ratios after the table.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            // MinTime() adds a suffix to the run's name; cutting it leaves
            // "oursParseModelPaint/256000", the form main looks up. A name without the suffix
            // stays whole.
            name = name.substr(0, name.find("/min_time"));
            seconds[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Gives -1 when either run is absent, for example left out by a benchmark filter.
    double ratio(const std::string& ours, const std::string& peer) const
    {
        const auto a = seconds.find(ours);
        const auto b = seconds.find(peer);
        return a == seconds.end() || b == seconds.end() ? -1 : a->second / b->second;
    }

    // Keyed by the shortened name. The values are in each benchmark's own time unit, so a ratio
    // holds only between runs registered with the same one, here milliseconds.
    std::map<std::string, double> seconds;
};

} // namespace

// The arguments become part of the run names (5 << 20 is 5242880). Changing one means changing the
// names in main too, or its ratio is no longer found.
BENCHMARK(oursParseModelPaint)->Arg(256'000)->Arg(5 << 20)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(peerParseModelPaint)->Arg(256'000)->Arg(5 << 20)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(oursParseAlone)->Arg(256'000)->Arg(5 << 20)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(oursExpandAll)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(peerExpandAll)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(matesOverBlankRuns)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond)->MinTime(1);

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto print
        = [&](const char* what, const std::string& ours, const std::string& peer, double target) {
              const double value = reporter.ratio(ours, peer);
              // A comparison with a run that didn't take place prints no line at all.
              if (value >= 0)
                  std::printf("%-52s %6.2fx  (target <= %.2fx)  %s\n", what, value, target,
                      value <= target ? "met" : "MISSED");
          };
    std::printf("\n");
    print("parse+model+paint 256,000 chars, ours / Qt peer", "oursParseModelPaint/256000",
        "peerParseModelPaint/256000", 1.0);
    print("parse+model+paint 5 MB, ours / Qt peer", "oursParseModelPaint/5242880",
        "peerParseModelPaint/5242880", 0.5);
    print("expand-all 50,000 nodes to paint, ours / QTreeView", "oursExpandAll", "peerExpandAll", 0.5);
    // Linear work gives about 2 for twice the text and quadratic work about 4, so 2.2 leaves a
    // little room for noise.
    print("mates, 2 MB / 1 MB", "matesOverBlankRuns/2097152", "matesOverBlankRuns/1048576", 2.2);
    // These two ratios have no target; they show what model and paint add to the parse, 1.00x
    // meaning nothing.
    const double parse256 = reporter.ratio("oursParseModelPaint/256000", "oursParseAlone/256000");
    const double parse5 = reporter.ratio("oursParseModelPaint/5242880", "oursParseAlone/5242880");
    std::printf("ours against our parse alone: %.2fx at 256,000 chars, %.2fx at 5 MB\n", parse256, parse5);
    // A missed target shows only in the printed text; the exit status stays 0.
    return 0;
}
