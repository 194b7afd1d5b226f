// Renders the bundled SVG symbols into PNG images at build time, so the program draws them without
// mapping the SVG library and its plugins at launch. A symbol drawn in "currentColor" becomes a
// mask (black on transparent) that the program tints; any other keeps its own colours.
//
//   quorvane-render-symbols OUTPUT_DIRECTORY SYMBOL.svg...
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fputs("usage: quorvane-render-symbols OUTPUT_DIRECTORY SYMBOL.svg...\n", stderr);
        return 2;
    }
    const QString output = QFile::decodeName(argv[1]);
    for (int index = 2; index < argc; ++index) {
        const QString path = QFile::decodeName(argv[index]);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[index]);
            return 1;
        }
        QByteArray source = file.readAll();
        source.replace("currentColor", "#000000");
        QSvgRenderer renderer(source);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "not an SVG image: %s\n", argv[index]);
            return 1;
        }
        // The sizes the title bar, header and status rows ask for, at 1x, 2x and 3x.
        for (const int side : { 16, 32, 48 }) {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            const QString target
                = u"%1/%2-%3.png"_s.arg(output, QFileInfo(path).completeBaseName()).arg(side);
            if (!image.save(target, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
                return 1;
            }
        }
    }
    return 0;
}
