// The printable-strings view as a whole process, for strings-vs-binutils.sh: reads a file, hands
// it to the view (offscreen), waits for the list and prints the time and the longest pause of the
// main thread meanwhile, measured by a 1 ms timer.
#include "Quorvane/Panes/AsciiRenderView.h"

#include "Platform/FileSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane-strings-probe FILE\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const Quorvane::SharedBytes bytes(Platform::readFileBytes(argv[1]));
    Quorvane::AsciiRenderView view;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &view, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });
    QObject::connect(&view, &Quorvane::AsciiRenderView::resultsShown, &application, [&] {
        const qint64 total = clock.nsecsElapsed();
        longestStall = std::max(longestStall, total - lastTick);
        std::printf("strings %zu elapsed_ms %.1f longest_stall_ms %.1f stall_share %.3f\n",
            view.model()->results().size(), static_cast<double>(total) / 1e6,
            static_cast<double>(longestStall) / 1e6,
            static_cast<double>(longestStall) / static_cast<double>(total));
        application.quit();
    });
    clock.start();
    ticker.start();
    view.setSource(bytes, QString());
    return application.exec();
}
