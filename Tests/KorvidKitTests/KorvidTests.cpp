/*
 * Tests how Korvid picks a parser for some bytes, which errors come out, and how results are
 * rendered. Most tests share one small catalog of three specs, a fake native extractor and a fake
 * content extractor, so the expected choice does not depend on the bundled formats. Bytes go in
 * through parse, contentTree or detectFormat, or from a file through parseFile and render. Tests
 * that need files work in a folder from freshFolder and remove it at their end.
 */
#include "KorvidKit/Korvid.h"

#include "KorvidKit/ParseError.h"
#include "Platform/FileSystem.h"
#include "SpecTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace KorvidKit;
using namespace KorvidKit::Testing;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

bool startsWith(std::span<const std::uint8_t> data, std::string_view prefix)
{
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

class FakePdfExtractor final : public NativeExtractor {
public:
    std::string_view formatName() const override { return "pdf"; }
    bool matches(std::span<const std::uint8_t> data) const override { return startsWith(data, "%PDF-"); }
    // Repeats the signature check because a caller can name this extractor for bytes it does not
    // match, as the "Pdf" failure case does. The specs field carries the number of specs handed
    // over, which lets a test see that the catalog's own map arrived.
    Node parse(const ByteBuffer& data, const std::map<std::string, FormatSpec>& specs) const override
    {
        if (!matches(data))
            throw ParseError("not a PDF (missing %PDF- header)", 0);
        return Node { .name = "pdf",
            .type = "pdf",
            .length = static_cast<std::int64_t>(data.size()),
            .fields = { { .name = "specs", .value = std::to_string(specs.size()) } } };
    }
};

class FakeNoteExtractor final : public ContentExtractor {
public:
    std::string_view formatName() const override { return "onenote"; }
    bool matches(std::span<const std::uint8_t> data) const override { return startsWith(data, "NOTE"); }
    // Ignores the bytes altogether, so a test can tell which title was passed: a missing one shows
    // up as the default name.
    Node extract(const ByteBuffer&, std::optional<std::string_view> title) const override
    {
        return Node { .name = std::string(title.value_or("OneNote section")), .type = "onenote-content" };
    }
};

const FakePdfExtractor pdfExtractor;
const FakeNoteExtractor noteExtractor;

// Builds a minimal spec: a signature expected at byte 0 and one four-byte text field named tag.
// Input shorter than four bytes therefore fails in the read, not in detection, once the spec is
// named.
std::string specText(std::string_view format, std::string_view signature)
{
    return R"({"format": ")" + std::string(format) + R"(", "detect": {"at": 0, "equals": ")"
        + std::string(signature)
        + R"("}, "root": {"fields": [{"name": "tag", "kind": "ascii", "size": 4}]}, "segments": {}})";
}

const Korvid::Catalog& catalog()
{
    // Built once, on first use, and shared by the tests as a constant. The extractors are passed
    // by address and have static lifetime, so those pointers stay valid as long as the catalog
    // does.
    static const Korvid::Catalog catalog = [] {
        const std::string texts[]
            = { specText("pdfish", "%PDF"), specText("onenote", "NOTE"), specText("alpha", "ALPH") };
        // The views borrow from texts, so decoding has to happen inside this lambda, while the
        // strings are still alive.
        const std::vector<std::string_view> views(std::begin(texts), std::end(texts));
        return Korvid::Catalog(SpecLoader::decodeAll(views), { &pdfExtractor }, { &noteExtractor });
    }();
    return catalog;
}

} // namespace

TEST(Korvid, ParseChoosesExtractorOrSpec)
{
    struct Case {
        const char* input;
        std::optional<std::string_view> identifier;
        const char* format;
    };
    // The last three cases name the format. "PDF" finds the native extractor despite its upper
    // case, "pdfish" makes the spec win over that extractor, and "onenote" is applied to "ALPHA"
    // although its signature is "NOTE". A named format skips detection.
    const Case cases[] = {
        // A native extractor wins over a spec that also detects the input.
        { "%PDF-1.7", std::nullopt, "pdf" },
        { "ALPHA", std::nullopt, "alpha" },
        { "NOTE", std::nullopt, "onenote" },
        { "%PDF-1.7", "PDF", "pdf" },
        { "%PDF-1.7", "pdfish", "pdfish" },
        { "ALPHA", "onenote", "onenote" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + std::string(c.identifier.value_or("-")));
        const Korvid::Result result = Korvid::parse(bytesOf(c.input), c.identifier, catalog());
        EXPECT_EQ(result.format, c.format);
        EXPECT_EQ(result.tree.name, c.format);
    }
    // The value is the size of the spec map the extractor received: pdfish, onenote and alpha make
    // 3.
    EXPECT_EQ(Korvid::parse(bytesOf("%PDF-"), std::nullopt, catalog()).tree.fields.at(0).value, "3");
}

TEST(Korvid, ParseFailuresAreTheChosenPartsErrors)
{
    struct Case {
        const char* input;
        std::optional<std::string_view> identifier;
        const char* message;
    };
    // Empty and unknown input fail in detection. "Pdf" reaches the extractor, whose own error must
    // come through unchanged. "AL" with the alpha spec has two bytes, and the four-byte tag
    // overruns them.
    const Case cases[] = {
        { "", std::nullopt, "parse error at byte 0: could not detect a known format (try --spec)" },
        { "BETA", std::nullopt, "parse error at byte 0: could not detect a known format (try --spec)" },
        { "ALPHA", "Pdf", "parse error at byte 0: not a PDF (missing %PDF- header)" },
        // Spec names are not lower-cased.
        { "ALPHA", "ALPHA", "parse error at byte 0: no bundled spec named 'ALPHA' and no such file" },
        { "AL", "alpha", "parse error at byte 0: read of 4 bytes overruns end of data" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The call sits in a lambda so that the matcher runs it and catches the exception itself.
        EXPECT_THAT([&] { Korvid::parse(bytesOf(c.input), c.identifier, catalog()); },
            ThrowsMessage<ParseError>(StrEq(c.message)));
    }
}

TEST(Korvid, ContentTreesComeFromContentExtractorsOnly)
{
    const Bytes note = bytesOf("NOTE....");
    EXPECT_EQ(Korvid::contentTree(note, "OneNote", "Title", catalog())->name, "Title");
    // A named extractor is used without asking whether it matches: "other" does not begin with
    // "NOTE" and still gives a tree, under the default name because no title is passed.
    EXPECT_EQ(
        Korvid::contentTree(bytesOf("other"), "ONENOTE", std::nullopt, catalog())->name, "OneNote section");
    EXPECT_EQ(Korvid::contentTree(note, std::nullopt, std::nullopt, catalog())->type, "onenote-content");
    // The name belongs to a native extractor, so there is no content tree even though the bytes
    // would match the note extractor. The result is empty, not an error.
    EXPECT_EQ(Korvid::contentTree(note, "pdf", std::nullopt, catalog()), std::nullopt);
    EXPECT_EQ(Korvid::contentTree(bytesOf("ALPHA"), std::nullopt, std::nullopt, catalog()), std::nullopt);
    // Compares addresses: the lookup must return the very object registered in the catalog,
    // whatever the case of the name.
    EXPECT_EQ(ContentExtractors::named("OneNote", catalog().contentExtractors()), &noteExtractor);
}

TEST(Korvid, RenderPrefersContentPagesForHtml)
{
    const std::filesystem::path folder = freshFolder();
    const std::filesystem::path notePath = folder / "My Notes.one";
    Platform::writeFileAtomically(notePath, std::string_view("NOTEbody"));

    // The expected title is the file name without its extension, which render has to pass to the
    // content extractor.
    const Node content { .name = "My Notes", .type = "onenote-content" };
    EXPECT_EQ(Korvid::render(notePath, OutputFormat::html, std::nullopt, catalog()),
        Serializer::htmlOneNote(content));
    // The tree format goes through the spec instead of the content extractor. "NOTEbody" has 8
    // bytes, hence +8, and the tag field reads the first four.
    EXPECT_EQ(Korvid::render(notePath, OutputFormat::tree, std::nullopt, catalog()),
        "onenote  @0 +8\n• tag: NOTE\n");
    // Naming a spec that has no content extractor turns the content page off, and HTML falls back
    // to the general form of the parsed tree.
    EXPECT_EQ(Korvid::render(notePath, OutputFormat::html, "alpha", catalog()),
        Serializer::html(Korvid::parse(bytesOf("NOTEbody"), "alpha", catalog()).tree));
    EXPECT_EQ(Korvid::render(notePath, OutputFormat::json, "onenote", catalog()),
        Serializer::json(Korvid::parseFile(notePath, std::nullopt, catalog()).tree));

    // A spec file named by its path.
    const std::filesystem::path specPath = folder / "custom.json";
    Platform::writeFileAtomically(specPath, std::string_view(specText("custom", "x")));
    // The note file does not start with the custom spec's signature "x", so this also shows that a
    // spec named by path is applied without detection.
    EXPECT_EQ(Korvid::parseFile(notePath, specPath.string(), catalog()).format, "custom");

    EXPECT_THROW(Korvid::render(folder / "missing.one", OutputFormat::tree, std::nullopt, catalog()),
        Platform::FileError);
    std::filesystem::remove_all(folder);
}

TEST(Korvid, AvailableFormatsListSpecsAndNativeExtractorsSorted)
{
    // The name onenote appears once although a spec and a content extractor both carry it, and pdf
    // is there only through the native extractor.
    EXPECT_EQ(Korvid::availableFormats(catalog()),
        (std::vector<std::string> { "alpha", "onenote", "pdf", "pdfish" }));
    std::vector<std::string> builtins;
    for (const SpecLoader::LoadedSpec& spec : SpecLoader::bundled())
        builtins.push_back(spec.name);
    std::ranges::sort(builtins);
    // The expected size is a plain sum, so a bundled spec with the same name as a native extractor
    // would be counted twice here.
    EXPECT_EQ(Korvid::availableFormats().size(), builtins.size() + NativeExtractors::all().size());
}

// Fields keep views of the mapped input; another program cutting the file short afterwards
// must not end the process when they are read: the lost bytes read as zeros.
TEST(Korvid, FileCutShortAfterParsingLeavesTheResultReadable)
{
    const std::filesystem::path folder = freshFolder();
    const std::filesystem::path path = folder / "movie.mp4";
    std::string payload(3 << 20, '\0');
    // Bytes run from 1 to 250 and are never zero, so a zero read back later can only be a lost
    // byte.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(1 + i % 250);
    // The size stored in the box counts its own 8 header bytes: 3145728 + 8 = 3145736.
    const std::uint32_t boxSize = static_cast<std::uint32_t>(payload.size() + 8);
    // The literal is split because a hex escape takes in every hex digit after it, and the "f" of
    // "ftyp" would become part of \x10. The explicit length 16 keeps the zero bytes, at which a
    // plain C string would end.
    std::string file("\0\0\0\x10"
                     "ftypisom\0\0\0\0",
        16);
    // Writes the size with its highest byte first: 3145736 is 0x00300008, giving 00 30 00 08.
    for (const int shift : { 24, 16, 8, 0 })
        file.push_back(static_cast<char>((boxSize >> shift) & 0xFF));
    file += "mdat" + payload;
    Platform::writeFileAtomically(path, std::string_view(file));

    const Korvid::Result result = Korvid::parseFile(path, "mp4");
    // The cut comes while result is still held. Of the 100 bytes left, 24 are headers, so 76
    // payload bytes remain in the file.
    std::filesystem::resize_file(path, 100);

    ASSERT_EQ(result.tree.children.size(), 2u);
    const Node& mdat = result.tree.children[1];
    ASSERT_EQ(mdat.fields.size(), 3u);
    ASSERT_TRUE(mdat.fields[2].data);
    const ByteBuffer& data = *mdat.fields[2].data;
    ASSERT_EQ(data.size(), payload.size());
    // No byte can count as both unchanged and lost, because the payload has no zeros. A sum equal
    // to the payload size therefore proves that each byte is either original or zero. How many are
    // lost is left open.
    std::size_t unchanged = 0;
    std::size_t lost = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        unchanged += data[i] == static_cast<std::uint8_t>(payload[i]) ? 1u : 0u;
        lost += data[i] == 0 ? 1u : 0u;
    }
    EXPECT_EQ(unchanged + lost, payload.size());
    // Parsing the cut file anew sees what is left.
    EXPECT_EQ(Korvid::parseFile(path, "mp4").tree.length, 100);
    std::filesystem::remove_all(folder);
}

TEST(Korvid, DetectFormatNamesWhatParseWouldChooseWithoutParsing)
{
    // "%PDF-1.7" fits both the native extractor and the pdfish spec, and must give the same answer
    // as parse. Unknown and empty input give no name instead of an error.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "%PDF-1.7", "pdf" },
        { "ALPHA", "alpha" },
        { "NOTE", "onenote" },
        { "nothing", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        const std::string_view text(input);
        EXPECT_EQ(
            Korvid::detectFormat(ByteBuffer(std::vector<std::uint8_t>(text.begin(), text.end())), catalog()),
            expected);
    }
}
