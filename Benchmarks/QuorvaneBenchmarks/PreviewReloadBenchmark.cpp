// preview-reload: a 1 MB Markdown tab gets 20 keystrokes 20 ms apart, each rebuilding its page as
// typing does, in a real preview web view. Prints how many page loads followed (one is right) and
// the longest main-thread stall as a ratio to one Markdown render of the same text (target <= 1.5).
// Run under a display, e.g. `xvfb-run -a build/ci/Benchmarks/QuorvaneBenchmarks/preview-reload`.
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/WindowModel/ContentView.h"
#include "Quorvane/WebEngine/PreviewWebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Quorvane::PreviewWebView;

namespace {

QString megabyteOfMarkdown()
{
    QString text;
    for (int section = 0; text.size() < 1'000'000; ++section) {
        text += u"## Section %1\n\nSome *emphasis*, some **strong** text, a [link](https://example.com/%1) "
                "and `code`.\n\n- one item\n- another item with more words in it\n\n"
                "| a | b |\n|---|---|\n| 1 | 2 |\n\n> A quote that runs on for a while.\n\n"_s.arg(section);
    }
    return text;
}

void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PreviewWebView::registerScheme();
    QApplication application(argc, argv);

    QString text = megabyteOfMarkdown();
    QElapsedTimer clock;
    clock.start();
    (void)Quorvane::MarkdownRenderer::toHTML(text);
    const double renderMilliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    Quorvane::CommandBus bus;
    PreviewWebView::Services services;
    services.observeZoom = Quorvane::PreviewWebServices::zoomOf(bus);
    services.storedZoom = [] { return 1.0; };
    PreviewWebView view(Quorvane::ContentView::markdownPreviewHTML(text, Quorvane::PreviewBackground::system),
        {}, std::nullopt, services);
    int loads = 0;
    QObject::connect(&view, &QWebEngineView::loadFinished, &view, [&loads](bool) { ++loads; });
    view.resize(900, 700);
    view.show();
    for (int attempt = 0; attempt < 600 && loads == 0; ++attempt)
        wait(50);
    if (loads == 0) {
        std::fprintf(stderr, "the first page did not load\n");
        return 1;
    }
    const int startLoads = view.coordinator().loadCount();

    // The longest gap between two turns of the event loop is the longest stall.
    qint64 longestStall = 0;
    QElapsedTimer beat;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, beat.nsecsElapsed());
        beat.restart();
    });
    int typed = 0;
    QTimer keystrokes;
    keystrokes.setInterval(20);
    QObject::connect(&keystrokes, &QTimer::timeout, [&] {
        text.insert(text.size() / 2, u'x');
        view.update(
            Quorvane::ContentView::markdownPreviewHTML(text, Quorvane::PreviewBackground::system), {});
        if (++typed == 20)
            keystrokes.stop();
    });
    beat.start();
    ticker.start();
    keystrokes.start();
    wait(20 * 20 + 3000);
    ticker.stop();

    const double stallMilliseconds = static_cast<double>(longestStall) / 1e6;
    std::printf(
        "page loads after 20 keystrokes: %d (expected 1)\n", view.coordinator().loadCount() - startLoads);
    std::printf(
        "one toHTML of %lld characters: %.1f ms\n", static_cast<long long>(text.size()), renderMilliseconds);
    std::printf("longest main-thread stall: %.1f ms, ratio %.2f (target <= 1.5)\n", stallMilliseconds,
        stallMilliseconds / renderMilliseconds);
    return 0;
}
