/*
 * Turns a file's bytes into a node tree or rendered text by trying candidates in a fixed order. A
 * path goes through fileBytes to become a ByteBuffer, parse picks one candidate from the Catalog,
 * and a parseWith overload runs it and labels the result. Native extractors come before specs, and
 * render tries a content extractor before both when HTML is asked for. detectFormat repeats the
 * selection order of parse, so the two must change together.
 */
#include "KorvidKit/Korvid.h"

#include "KorvidKit/ParseError.h"
#include "KorvidKit/Parser.h"
#include "Platform/BoundedRead.h"
#include "Platform/MappedFile.h"
#include "Platform/Unicode.h"

#include <algorithm>

namespace KorvidKit::Korvid {

namespace {

Result parseWith(const NativeExtractor& extractor, const ByteBuffer& data, const Catalog& catalog)
{
    return { std::string(extractor.formatName()), extractor.parse(data, catalog.specMap()) };
}

Result parseWith(const FormatSpec& spec, ByteBuffer data, const Catalog& catalog)
{
    return { spec.format, Parser::parse(spec, std::move(data), catalog.specMap()) };
}

// A file's bytes: mapped when it can be (a large file is not copied), read otherwise. Only a
// regular file: a FIFO or a device would hold the reader for good or never end.
ByteBuffer fileBytes(const std::filesystem::path& file)
{
    if (std::shared_ptr<const Platform::MappedFile> mapped = Platform::MappedFile::open(file)) {
        // Taken before the pointer is moved: within one call the order of arguments is
        // unspecified, and mapped could already be empty.
        const std::span<const std::uint8_t> bytes = mapped->bytes();
        return ByteBuffer(std::move(mapped), bytes);
    }
    // Reached when open returned null; SIZE_MAX leaves the read without a practical size limit.
    return Platform::readRegularFile(file, SIZE_MAX);
}

} // namespace

Catalog::Catalog(std::vector<SpecLoader::LoadedSpec> specs,
    std::vector<const NativeExtractor*> nativeExtractors,
    std::vector<const ContentExtractor*> contentExtractors)
    : specs_(std::move(specs))
    , nativeExtractors_(std::move(nativeExtractors))
    , contentExtractors_(std::move(contentExtractors))
{
    // Reads the member, since the parameter of the constructor has been moved from. Of two specs
    // with one name the map keeps the second, while specs_ still holds both.
    for (const SpecLoader::LoadedSpec& loaded : specs_)
        specMap_.insert_or_assign(loaded.name, loaded.spec);
}

const Catalog& Catalog::standard()
{
    // Initialization of a local static is thread-safe, and if it throws, the next call tries
    // again. Each begin and end pair comes from two calls of all(), which must therefore view the
    // same array.
    static const Catalog catalog(SpecLoader::bundled(),
        { NativeExtractors::all().begin(), NativeExtractors::all().end() },
        { ContentExtractors::all().begin(), ContentExtractors::all().end() });
    return catalog;
}

Result parse(ByteBuffer data, std::optional<std::string_view> specIdentifier, const Catalog& catalog)
{
    if (specIdentifier) {
        const std::string lowered = Platform::lowercased(*specIdentifier);
        for (const NativeExtractor* extractor : catalog.nativeExtractors()) {
            // Only the identifier is lowered, so "PDF" finds an extractor named "pdf", but one
            // whose own name has a capital could not be chosen here. matches() is not asked when a
            // name is given.
            if (extractor->formatName() == lowered)
                return parseWith(*extractor, data, catalog);
        }
        // Spec names and paths are case-sensitive: the identifier goes on as given.
        return parseWith(SpecLoader::resolve(*specIdentifier, catalog.specs()), std::move(data), catalog);
    }
    for (const NativeExtractor* extractor : catalog.nativeExtractors()) {
        if (extractor->matches(data))
            return parseWith(*extractor, data, catalog);
    }
    // The tests before this only read data; it is moved once a spec is settled, and no later
    // candidate needs it.
    if (const std::optional<FormatSpec> spec = SpecLoader::detect(data, catalog.specs()))
        return parseWith(*spec, std::move(data), catalog);
    throw ParseError("could not detect a known format (try --spec)", 0);
}

std::optional<std::string> detectFormat(const ByteBuffer& data, const Catalog& catalog)
{
    for (const NativeExtractor* extractor : catalog.nativeExtractors()) {
        if (extractor->matches(data))
            return std::string(extractor->formatName());
    }
    if (const std::optional<FormatSpec> spec = SpecLoader::detect(data, catalog.specs()))
        return spec->format;
    return std::nullopt;
}

Result parseFile(
    const std::filesystem::path& file, std::optional<std::string_view> specIdentifier, const Catalog& catalog)
{
    return parse(fileBytes(file), specIdentifier, catalog);
}

std::optional<Node> contentTree(const ByteBuffer& data, std::optional<std::string_view> specIdentifier,
    std::optional<std::string_view> title, const Catalog& catalog)
{
    const ContentExtractor* chosen = nullptr;
    if (specIdentifier) {
        // A given name is final: without an extractor of that name the result is empty, and no
        // matching by content follows.
        chosen = ContentExtractors::named(*specIdentifier, catalog.contentExtractors());
    } else {
        const auto extractors = catalog.contentExtractors();
        const auto found = std::ranges::find_if(
            extractors, [&](const ContentExtractor* extractor) { return extractor->matches(data); });
        if (found != extractors.end())
            chosen = *found;
    }
    if (!chosen)
        return std::nullopt;
    return chosen->extract(data, title);
}

std::string render(const std::filesystem::path& file, OutputFormat format,
    std::optional<std::string_view> specIdentifier, const Catalog& catalog)
{
    ByteBuffer data = fileBytes(file);
    if (format == OutputFormat::html) {
        // Only the last extension goes: "report.final.bin" is titled "report.final".
        const std::string title = file.stem().string();
        // The buffer is lent, not moved, because parse below needs it when no content extractor
        // applies, for instance when the identifier names a spec. An exception from the extractor
        // leaves render without trying parse.
        if (const std::optional<Node> content = contentTree(data, specIdentifier, title, catalog))
            return Serializer::html(*content);
    }
    return Serializer::render(parse(std::move(data), specIdentifier, catalog).tree, format);
}

std::vector<std::string> availableFormats(const Catalog& catalog)
{
    std::vector<std::string> names;
    for (const SpecLoader::LoadedSpec& loaded : catalog.specs())
        names.push_back(loaded.name);
    for (const NativeExtractor* extractor : catalog.nativeExtractors())
        names.emplace_back(extractor->formatName());
    // Sorts by character code, so capitals come before small letters, and a name held by both a
    // spec and an extractor appears twice.
    std::ranges::sort(names);
    return names;
}

} // namespace KorvidKit::Korvid
