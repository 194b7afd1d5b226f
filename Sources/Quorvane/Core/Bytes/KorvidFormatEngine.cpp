/*
 * Forwards the app's format calls to KorvidKit, converting strings both ways. render() hands over
 * a path, while detect() and recognize() lend bytes already in memory. Nothing is caught here, so
 * the library's exceptions reach the caller.
 */
#include "Quorvane/Core/Bytes/KorvidFormatEngine.h"

#include "KorvidKit/Korvid.h"

namespace Quorvane {

namespace {

KorvidKit::OutputFormat engineFormat(OutputFormat format)
{
    // With no default label, compilers can warn about a format that lacks a case.
    switch (format) {
    case OutputFormat::tree:
        return KorvidKit::OutputFormat::tree;
    case OutputFormat::json:
        return KorvidKit::OutputFormat::json;
    case OutputFormat::markdown:
        return KorvidKit::OutputFormat::markdown;
    case OutputFormat::html:
        return KorvidKit::OutputFormat::html;
    }
    return KorvidKit::OutputFormat::json;
}

} // namespace

QString KorvidFormatEngine::render(
    const QUrl& fileURL, OutputFormat format, const std::optional<QString>& specIdentifier) const
{
    // This string must outlive the call below, which receives only a view into it.
    const std::optional<std::string> identifier
        = specIdentifier ? std::optional<std::string>(specIdentifier->toStdString()) : std::nullopt;
    const std::string path = fileURL.toLocalFile().toStdString();
    return QString::fromStdString(KorvidKit::Korvid::render(path, engineFormat(format),
        identifier ? std::optional<std::string_view>(*identifier) : std::nullopt));
}

QString KorvidFormatEngine::detect(const SharedBytes& bytes) const
{
    // The engine reads the tab's own buffer; nothing is copied.
    const KorvidKit::ByteBuffer shared(bytes.storage(), bytes.span());
    return QString::fromStdString(KorvidKit::Korvid::parse(shared).format);
}

// Replaces the inherited detect-and-catch version: no match arrives as an empty optional, without
// a parse.
std::optional<QString> KorvidFormatEngine::recognize(const SharedBytes& bytes) const
{
    const KorvidKit::ByteBuffer shared(bytes.storage(), bytes.span());
    const std::optional<std::string> format = KorvidKit::Korvid::detectFormat(shared);
    return format ? std::optional<QString>(QString::fromStdString(*format)) : std::nullopt;
}

std::vector<QString> KorvidFormatEngine::availableFormats() const
{
    std::vector<QString> names;
    // Keeps the library's order, so the sorted list FormatEngine promises depends on it.
    for (const std::string& name : KorvidKit::Korvid::availableFormats())
        names.push_back(QString::fromStdString(name));
    return names;
}

} // namespace Quorvane
