/*
 * Finds the format spec that a name, a path or a file's bytes call for. The built-in texts are
 * decoded once and handed out as copies; resolve picks a spec by file or name, and detect tries
 * candidates in order, letting matches test the bytes after any envelope is removed. The overloads
 * that take a list work on the caller's specs instead of the built-in ones.
 */
#include "KorvidKit/SpecLoader.h"

#include "KorvidKit/BuiltinSpecs.h"
#include "KorvidKit/ByteTokens.h"
#include "KorvidKit/ParseError.h"
#include "KorvidKit/detail/Saturating.h"
#include "Platform/FileSystem.h"

#include <algorithm>

namespace KorvidKit::SpecLoader {

std::vector<LoadedSpec> decodeAll(std::span<const std::string_view> texts)
{
    std::vector<LoadedSpec> specs;
    for (const std::string_view text : texts) {
        try {
            FormatSpec spec = FormatSpec::decode(text);
            // Copied before the next line moves the spec away, since the name is read from the
            // spec itself.
            std::string name = spec.format;
            specs.push_back({ std::move(name), std::move(spec) });
        } catch (const ParseError&) {
            // A built-in text that does not decode is left out of the list.
        }
    }
    return specs;
}

std::vector<LoadedSpec> bundled()
{
    // Decoded on the first call; the language makes this initialisation run once even with several
    // threads.
    static const std::vector<LoadedSpec> specs = decodeAll(builtinSpecTexts());
    return specs;
}

std::map<std::string, FormatSpec> bundledMap()
{
    std::map<std::string, FormatSpec> map;
    // The loop owns a fresh copy of the list, so moving out of its entries leaves the cached one
    // whole. If two specs share a name the last wins here, while resolve takes the first.
    for (LoadedSpec& loaded : bundled())
        map.insert_or_assign(std::move(loaded.name), std::move(loaded.spec));
    return map;
}

FormatSpec load(const std::filesystem::path& path)
{
    return FormatSpec::decode(Platform::readFileBytes(path));
}

FormatSpec resolve(std::string_view identifier)
{
    return resolve(identifier, bundled());
}

FormatSpec resolve(std::string_view identifier, std::span<const LoadedSpec> builtins)
{
    const std::filesystem::path path { std::string(identifier) };
    std::error_code error;
    // A file comes before a built-in name, so an existing path called like a built-in spec hides
    // it. A name ending in ".json" is loaded without a check. The error code keeps exists from
    // throwing.
    if (identifier.ends_with(".json") || std::filesystem::exists(path, error))
        return load(path);
    const auto builtin = std::ranges::find(builtins, identifier, &LoadedSpec::name);
    if (builtin != builtins.end())
        return builtin->spec;
    throw ParseError("no bundled spec named '" + std::string(identifier) + "' and no such file", 0);
}

std::optional<FormatSpec> detect(std::span<const std::uint8_t> data)
{
    return detect(data, bundled());
}

std::optional<FormatSpec> detect(std::span<const std::uint8_t> data, std::span<const LoadedSpec> candidates)
{
    // The first match wins, so the order of the candidates matters.
    for (const LoadedSpec& candidate : candidates) {
        if (!candidate.spec.detect)
            continue;
        const std::optional<std::vector<std::uint8_t>> unwrapped
            = unwrapEnvelope(data, candidate.spec.envelope);
        if (matches(*candidate.spec.detect, unwrapped ? std::span<const std::uint8_t>(*unwrapped) : data))
            return candidate.spec;
    }
    return std::nullopt;
}

bool matches(const Detect& test, std::span<const std::uint8_t> bytes)
{
    // A list of alternatives replaces the test's other fields, and an empty list matches nothing.
    if (test.anyOf) {
        return std::ranges::any_of(
            *test.anyOf, [&](const Detect& alternative) { return matches(alternative, bytes); });
    }
    if (!test.equals)
        return false;
    const std::vector<std::uint8_t> expected = expectedBytes(*test.equals);
    const std::int64_t count = static_cast<std::int64_t>(bytes.size());
    // `at` wins over `fromEnd`. With 100 bytes, a `fromEnd` of 4 starts at 96; one of 120 gives
    // -20, which the next check rejects.
    const std::int64_t start = test.at ? *test.at
        : test.fromEnd                 ? detail::saturatingSub(count, *test.fromEnd)
                                       : 0;
    // The start is checked first, so `count - start` cannot be negative. With 10 bytes, start 8
    // and 4 expected bytes, 4 > 2 fails the test.
    if (start < 0 || start > count || static_cast<std::int64_t>(expected.size()) > count - start)
        return false;
    const std::span<const std::uint8_t> taken
        = bytes.subspan(static_cast<std::size_t>(start), expected.size());
    std::vector<std::uint8_t> mask;
    if (test.mask)
        mask = expectedBytes(*test.mask);
    // A mask that is empty or of another length is ignored and the bytes must match exactly.
    if (mask.empty() || mask.size() != expected.size())
        return std::ranges::equal(taken, expected);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Only the file's byte is masked: with mask F0, expected 50 accepts 5A, but expected 5A
        // could match nothing.
        if ((taken[i] & mask[i]) != expected[i])
            return false;
    }
    return true;
}

} // namespace KorvidKit::SpecLoader
