// The project's side of highlighter-vs-peers.sh: generates a sample file, or runs one colouring
// pass over a file and prints how many of its units it coloured.
//   quorvane-highlight generate <mode> <megabytes> <file>
//   quorvane-highlight <mode> <file>
#include "SampleTexts.h"

#include "Quorvane/Core/SyntaxHighlighter.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

using namespace Quorvane;

int main(int argc, char** argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "generate") {
        const auto mode = appModeFromRawValue(QString::fromUtf8(argv[2]));
        QFile out(QString::fromUtf8(argv[4]));
        if (!mode || !out.open(QIODevice::WriteOnly))
            return 2;
        out.write(SampleTexts::make(*mode, QByteArray(argv[3]).toLongLong() * 1024 * 1024).toUtf8());
        return 0;
    }
    if (argc != 3)
        return 2;
    const auto mode = appModeFromRawValue(QString::fromUtf8(argv[1]));
    QFile in(QString::fromUtf8(argv[2]));
    if (!mode || !in.open(QIODevice::ReadOnly))
        return 2;
    // Mapped rather than copied: the bytes are read once, while they are decoded.
    const uchar* bytes = in.size() > 0 ? in.map(0, in.size()) : nullptr;
    const QString text = bytes ? QString::fromUtf8(QByteArrayView(bytes, in.size())) : QString::fromUtf8(in.readAll());
    const std::vector<SyntaxHighlighter::ColorRole> roles = SyntaxHighlighter::roles(text, *mode, true);
    const auto coloured = std::count_if(roles.begin(), roles.end(), [](SyntaxHighlighter::ColorRole role) {
        return role != SyntaxHighlighter::ColorRole::labelColor;
    });
    std::printf("%td of %td units coloured\n", coloured, std::ssize(roles));
    return 0;
}
