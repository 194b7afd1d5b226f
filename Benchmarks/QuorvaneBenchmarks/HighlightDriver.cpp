// The project's side of highlighter-vs-peers.sh: generates a sample file, or runs one colouring
// pass over a file and prints how many of its units it coloured.
//   quorvane-highlight generate <mode> <megabytes> <file>
//   quorvane-highlight <mode> <file>
#include "SampleTexts.h"

#include "Quorvane/Core/Highlighting/SyntaxHighlighter.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const int file = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    struct stat status { };
    if (!mode || file < 0 || ::fstat(file, &status) != 0)
        return 2;
    // Mapped and read ahead in one go: a page fault per 4 KB would cost more than the reading.
    const auto size = static_cast<std::size_t>(status.st_size);
    void* bytes = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0) : nullptr;
    ::close(file);
    if (bytes == MAP_FAILED)
        return 2;
    const QString text
        = QString::fromUtf8(QByteArrayView(static_cast<const char*>(bytes), static_cast<qsizetype>(size)));
    const std::vector<SyntaxHighlighter::ColorRole> roles = SyntaxHighlighter::roles(text, *mode, true);
    const auto coloured = std::count_if(roles.begin(), roles.end(),
        [](SyntaxHighlighter::ColorRole role) { return role != SyntaxHighlighter::ColorRole::labelColor; });
    std::printf("%td of %td units coloured\n", coloured, std::ssize(roles));
    return 0;
}
