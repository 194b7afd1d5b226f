// Renders a Markdown file to HTML on standard output, or writes a generated Markdown file, for
// Benchmarks/markdown-vs-cmark.sh.
//   MarkdownRenderTool render FILE
//   MarkdownRenderTool generate BYTES FILE
#include "Quorvane/Core/Preview/MarkdownRenderer.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// One section: headings, paragraphs with inline markup and links, lists, a table, a fence, a
// quote and a footnote.
std::string section(long n)
{
    // The number makes links, table values and the footnote label differ from section to section.
    // The reference [^f7] in the paragraph and the definition [^f7] at the end must be built from
    // the same id, or the footnote has nothing to point at.
    const std::string id = std::to_string(n);
    return "## Section " + id + ": notes on part " + id
        + "\n\n"
          "A paragraph with **bold text**, *emphasis*, `inline code`, a [link](https://example.com/page/"
        + id + ") and a footnote[^f" + id
        + "]. More words follow so that the paragraph reads like prose,\n"
          "with a bare address http://example.org/item/"
        + id
        + " and ~~struck~~ words, _underscored_ too.\n"
          "A third line closes it.\n\n"
          "- first item with `code`\n"
          "- second item with a [link](https://example.net/"
        + id
        + ")\n"
          "  - nested item with *emphasis*\n"
          "- [x] finished task\n"
          "- [ ] open task\n\n"
          "1. step one\n"
          "2. step two with **bold**\n\n"
          "| Name | Value | Note |\n"
          "| :--- | ---: | :---: |\n"
          "| alpha "
        + id + " | " + id
        + " | **x** |\n"
          "| beta | 2 | *y* |\n\n"
          "```js\n"
          "function scale(x) {\n"
          "    return x * "
        + id
        + " < 100 ? x : 0;\n"
          "}\n"
          "```\n\n"
          "> A quote with *emphasis* and a few more words.\n\n"
          "[^f"
        + id + "]: Footnote " + id + " with a [reference](https://example.com/notes/" + id + ").\n\n";
}

int generate(long bytes, const char* path)
{
    // Binary mode keeps each newline a single byte on every platform, so the file's length equals
    // text.size(). An existing file at this path is emptied.
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
        return 1;
    std::string text = "# Generated document\n\n";
    // The size is tested before each append and sections are added whole, so the result reaches
    // the requested size and overshoots it by less than one section. A size of zero or less, which
    // std::atol also gives for an argument that is not a number, leaves just the title.
    for (long n = 1; static_cast<long>(text.size()) < bytes; ++n)
        text += section(n);
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose stands first in the condition so that it runs even after a short write. It also
    // flushes the buffer, so a full disk may show up here rather than in fwrite.
    return std::fclose(out) == 0 && written ? 0 : 1;
}

int render(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // The file is decoded from UTF-8 to UTF-16 and the HTML encoded back, so a timed run of this
    // tool includes both conversions as well as the render.
    const QByteArray html = Quorvane::MarkdownRenderer::toHTML(QString::fromUtf8(file.readAll())).toUtf8();
    return std::fwrite(html.data(), 1, static_cast<std::size_t>(html.size()), stdout)
            == static_cast<std::size_t>(html.size())
        ? 0
        : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "render")
        return render(argv[2]);
    if (argc == 4 && std::string_view(argv[1]) == "generate")
        return generate(std::atol(argv[2]), argv[3]);
    std::fprintf(stderr, "usage: MarkdownRenderTool render FILE | generate BYTES FILE\n");
    // Exit code 2 means a wrong command line, while 1 means that reading or writing failed.
    return 2;
}
