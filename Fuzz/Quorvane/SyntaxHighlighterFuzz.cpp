#include "Quorvane/Core/Highlighting/SyntaxHighlighter.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

// Any text colours in every mode with rules, one role per UTF-16 unit; the first byte picks the
// mode so that each input is one pass.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Quorvane::AppMode;
    constexpr AppMode modes[] = { AppMode::markdown, AppMode::json, AppMode::xml, AppMode::mermaid,
        AppMode::javascript, AppMode::typescript, AppMode::shell, AppMode::python, AppMode::go,
        AppMode::swift, AppMode::yaml, AppMode::toml, AppMode::ini, AppMode::zephkeys };
    if (size == 0)
        return 0;
    const AppMode mode = modes[data[0] % std::size(modes)];
    const QString text = QString::fromUtf8(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));
    if (Quorvane::SyntaxHighlighter::roles(text, mode, true).size() != static_cast<std::size_t>(text.size()))
        std::abort();
    return 0;
}
