// make-transform-input: writes a generated benchmark input of the given kind and size.
#include "GeneratedInputs.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv)
{
    using namespace ZephCoreBenchmarks;
    // With a wrong argument count the kind stays empty and the size 0, so the usage branch below
    // catches that case too.
    const std::string_view kind = argc == 3 ? argv[1] : "";
    // Text that is no number gives 0 here and is refused below; fractions work, so 0.5 asks for
    // 524,288 bytes.
    const double megabytes = argc == 3 ? std::atof(argv[2]) : 0;
    std::string (*generate)(std::size_t) = kind == "json" ? generatedJson
        : kind == "xml"                                   ? generatedXml
        : kind == "lines"                                 ? generatedLines
        : kind == "binary"                                ? generatedBinary
                                                          : nullptr;
    if (!generate || megabytes <= 0) {
        std::fputs("usage: make-transform-input json|xml|lines|binary <megabytes>\n", stderr);
        return 2;
    }
    const std::string input = generate(static_cast<std::size_t>(megabytes * 1024 * 1024));
    std::fwrite(input.data(), 1, input.size(), stdout);
    // Flushing before returning lets a failed write of the buffered output show in the exit code.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
