#pragma once

#include "KorvidKit/ByteBuffer.h"
#include "KorvidKit/ContentExtractor.h"
#include "KorvidKit/FormatSpec.h"
#include "KorvidKit/NativeExtractor.h"
#include "KorvidKit/Node.h"
#include "KorvidKit/Serializer.h"
#include "KorvidKit/SpecLoader.h"

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The facade through which everything outside the engine opens a binary file: it picks a native
// extractor, a format spec or a content extractor, runs it, and returns the tree or its rendering.
// Nothing is cached between calls and no partial result comes with an error.
namespace KorvidKit::Korvid {

// The outcome of one parse: what produced the tree (a spec's format or an extractor's name).
struct Result {
    std::string format {};
    Node tree {};

    bool operator==(const Result&) const = default;
};

// What the facade chooses from. `standard()` holds the built-in specs and the registered
// extractors; tests make their own.
class Catalog {
public:
    Catalog(std::vector<SpecLoader::LoadedSpec> specs, std::vector<const NativeExtractor*> nativeExtractors,
        std::vector<const ContentExtractor*> contentExtractors);

    // Built once, on first use.
    static const Catalog& standard();

    // In trial order, and the same keyed by name (a later spec of a name replaces an earlier one).
    const std::vector<SpecLoader::LoadedSpec>& specs() const noexcept { return specs_; }
    const std::map<std::string, FormatSpec>& specMap() const noexcept { return specMap_; }
    std::span<const NativeExtractor* const> nativeExtractors() const noexcept { return nativeExtractors_; }
    std::span<const ContentExtractor* const> contentExtractors() const noexcept { return contentExtractors_; }

private:
    std::vector<SpecLoader::LoadedSpec> specs_;
    std::map<std::string, FormatSpec> specMap_;
    std::vector<const NativeExtractor*> nativeExtractors_;
    std::vector<const ContentExtractor*> contentExtractors_;
};

// With an identifier: the native extractor of that name (ignoring case), else the spec it
// resolves to (a spec file or a built-in name). Without: the first native extractor that matches,
// else the first spec whose signature test matches. The input is shared, not copied, by the parse.
Result parse(ByteBuffer data, std::optional<std::string_view> specIdentifier = std::nullopt,
    const Catalog& catalog = Catalog::standard());
// The format a parse without an identifier would choose, by the signature tests alone: nothing is
// parsed, so bytes that pass a signature may still fail to parse. None when nothing claims them.
std::optional<std::string> detectFormat(const ByteBuffer& data, const Catalog& catalog = Catalog::standard());
// Reads the whole file, then parses it. A read failure is a Platform::FileError.
Result parseFile(const std::filesystem::path& file,
    std::optional<std::string_view> specIdentifier = std::nullopt,
    const Catalog& catalog = Catalog::standard());

// The content tree of the content extractor named by the identifier (ignoring case), or of the
// first that matches the input; none when there is no such extractor.
std::optional<Node> contentTree(const ByteBuffer& data, std::optional<std::string_view> specIdentifier,
    std::optional<std::string_view> title, const Catalog& catalog = Catalog::standard());

// The file parsed and rendered. For HTML a content extractor is tried first, titled by the file
// name without its extension.
std::string render(const std::filesystem::path& file, OutputFormat format,
    std::optional<std::string_view> specIdentifier = std::nullopt,
    const Catalog& catalog = Catalog::standard());

// The spec names and native extractor names, sorted; what a format picker offers.
std::vector<std::string> availableFormats(const Catalog& catalog = Catalog::standard());

} // namespace KorvidKit::Korvid
