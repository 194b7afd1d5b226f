/*
 * Makes OneNote section files of a chosen size, or four small seed files, without needing any
 * saved notebook. page() builds one page as a space of numbered objects that refer to each other
 * by id, main adds the spaces and the image files to a SectionBuilder, and build() gives the bytes
 * to write. A page names its image by GUID, so main must add a file under the same GUID. Nothing
 * random goes in beyond seeded noise, so page content and image bytes repeat from run to run.
 */
#include "OneStoreWriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using namespace OneStoreTesting;

namespace {

void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The PNG signature followed by noise, so this passes for a PNG by its first bytes but holds no
// picture. Equal seeds give equal bytes, and a size under 8 still gives the whole signature.
Bytes pngOf(std::size_t size, std::uint32_t seed)
{
    Bytes bytes { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
    bytes.reserve(size);
    while (bytes.size() < size) {
        seed = seed * 1664525u + 1013904223u;
        bytes.push_back(static_cast<std::uint8_t>(seed >> 24));
    }
    return bytes;
}

// The number fills the first and last groups: 1 gives 00000001-0000-4000-8000-000000000001. That
// is 36 characters and the closing null, which fit the buffer.
std::string guidOf(std::uint32_t n)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012X", n, n);
    return text;
}

// A page of `paragraphs` paragraphs, a list entry, a table, a link and optionally one image.
SectionBuilder::Space page(std::uint32_t n, int paragraphs, std::optional<std::string> image)
{
    // The offset keeps page GUIDs apart from image GUIDs, which main counts up from 1.
    SectionBuilder::Space space { guidOf(0x10000000 + n), {}, {} };
    std::vector<std::uint32_t> elements;
    std::vector<SectionBuilder::Object> objects;
    // Ids below 10 are kept for fixed uses: 1 is the page, 2 its metadata and 9 the image's file
    // data.
    std::uint32_t oid = 10;
    // Stores the object and returns the id it was given, then moves on to the next. A child
    // therefore has to be added before the parent that lists it.
    const auto add = [&](std::uint32_t jcid, PropertySet properties) {
        objects.push_back({ oid, jcid, std::move(properties) });
        return oid++;
    };
    const std::uint32_t style = add(Ids::style,
        PropertySet().fixed(Ids::fontSize, 22).fixed(Ids::fontColor, n % 2 ? 0xFF000000 : 0x0000C0));
    const std::uint32_t title = add(Ids::richTextNode,
        PropertySet().text(Ids::richText, u"Page " + std::u16string(1, char16_t(u'A' + n % 26))));
    for (int i = 0; i < paragraphs; ++i) {
        // Besides text and style, a saved paragraph carries times, layout and language: a few of
        // those here, so that the text pages weigh about what saved ones do per paragraph.
        PropertySet text;
        text.text(Ids::richText,
                i % 20 == 0 ? u"A paragraph with a link https://example.org/page and more words to read."
                            : u"A paragraph of ordinary note text, a sentence or two as people type them "
                              u"into a page.")
            .objectId(Ids::paragraphStyle, style)
            .fixed(
                propertyId(0x6, 0x1D7A), 0x01D0000000000000 + static_cast<std::uint64_t>(i)) // last modified
            .fixed(propertyId(0x5, 0x1C3B), 1033) // language
            .fixed(propertyId(0x3, 0x1C03), 0); // alignment
        const std::uint32_t textId = add(Ids::richTextNode, text);
        PropertySet outlineElement;
        outlineElement.objectIds(Ids::contentChildNodes, { textId })
            .fixed(propertyId(0x5, 0x1D09), 1'400'000'000) // created
            .fixed(propertyId(0x6, 0x1D7A), 0x01D0000000000000) // last modified
            .fixed(propertyId(0x5, 0x1C14), 0x3F800000) // horizontal offset
            .fixed(propertyId(0x5, 0x1C15), 0x3F800000) // vertical offset
            .fixed(propertyId(0x5, 0x1C1B), 0x41C00000) // layout width
            .fixed(propertyId(0x3, 0x1C1C), 1); // layout tight
        elements.push_back(add(Ids::outlineElement, outlineElement));
    }
    // The link sits inside the text itself: the marker U+FDDF, the field with its quoted address,
    // then the visible word "Item".
    const std::uint32_t item = add(
        Ids::richTextNode, PropertySet().text(Ids::richText, u"\uFDDFHYPERLINK \"https://example.org\"Item"));
    elements.push_back(add(Ids::outlineElement,
        PropertySet().objectIds(Ids::contentChildNodes, { item }).objectIds(Ids::listNodes, { 1 })));
    const std::uint32_t cellText = add(Ids::richTextNode, PropertySet().text(Ids::richText, u"cell"));
    const std::uint32_t cell
        = add(Ids::tableCell, PropertySet().objectIds(Ids::contentChildNodes, { cellText }));
    // The row lists the same cell twice with id 0 between, which no object here has, so a reader
    // of the file meets both a repeated child and an empty reference.
    const std::uint32_t row
        = add(Ids::tableRow, PropertySet().objectIds(Ids::elementChildNodes, { cell, 0, cell }));
    elements.push_back(add(Ids::table, PropertySet().objectIds(Ids::elementChildNodes, { row })));
    if (image) {
        // The picture refers to id 9, and the fileData entry ties that id to the GUID of the file.
        const std::uint32_t picture = add(Ids::image, PropertySet().objectId(Ids::pictureContainer, 9));
        space.fileData.push_back({ 9, *image });
        elements.push_back(
            add(Ids::outlineElement, PropertySet().objectIds(Ids::contentChildNodes, { picture })));
    }
    const std::uint32_t outline
        = add(Ids::outline, PropertySet().objectIds(Ids::elementChildNodes, elements));
    space.objects.push_back({ 1, Ids::page,
        PropertySet()
            .objectIds(Ids::elementChildNodes, { outline })
            .objectIds(Ids::structureElementChildNodes, { title }) });
    // The level runs 1, 2, 3 and starts again, so neighbouring pages differ in depth.
    space.objects.push_back({ 2, Ids::pageMetaData,
        PropertySet().fixed(Ids::pageLevel, 1 + n % 3).fixed(Ids::creationTimeStamp, 1'400'000'000) });
    for (SectionBuilder::Object& object : objects)
        space.objects.push_back(std::move(object));
    return space;
}

} // namespace

// make-onenote-section OUT MEGABYTES: a section of about that size, half images, half text pages.
// make-onenote-section --seeds DIR: small sections for the fuzzer's corpus.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-onenote-section OUT MEGABYTES | --seeds DIR\n");
        return 2;
    }
    if (std::string(argv[1]) == "--seeds") {
        const std::filesystem::path dir = argv[2];
        std::filesystem::create_directories(dir);
        // File n has n + 1 pages of n paragraphs. writer-0.one thus has one page without ordinary
        // paragraphs, though still with a title, a list entry, a table and the image.
        for (int n = 0; n < 4; ++n) {
            SectionBuilder builder;
            builder.addFile(guidOf(1), pngOf(64, 1));
            // No page refers to this second file, so the section also carries file data that is
            // not used.
            builder.addFile(guidOf(2), { 'B', 'M', 1, 2 });
            for (std::uint32_t p = 0; p < static_cast<std::uint32_t>(n + 1); ++p)
                builder.addSpace(page(p, n, p == 0 ? std::optional<std::string>(guidOf(1)) : std::nullopt));
            writeFile(dir / ("writer-" + std::to_string(n) + ".one"), builder.build());
        }
        return 0;
    }
    // Text that is not a number gives 0, which leaves no images and a single page.
    const std::uint64_t target = std::strtoull(argv[2], nullptr, 10) * 1024 * 1024;
    SectionBuilder builder;
    constexpr std::size_t imageSize = 256 * 1024;
    std::uint64_t imageBytes = 0;
    std::uint32_t images = 0;
    while (imageBytes < target / 2) {
        ++images;
        builder.addFile(guidOf(images), pngOf(imageSize, images));
        imageBytes += imageSize;
    }
    // About 72 KB of property sets and file nodes per page of 200 paragraphs.
    const std::uint64_t pages = (target / 2) / (200 * 360) + 1;
    // For 10 MB, each half is 5,242,880 bytes: 20 images of 256 KB, and 5,242,880 / 72,000 + 1 =
    // 73 pages. The first 20 pages take one image each; images count from 1 and pages from 0,
    // hence n + 1.
    for (std::uint32_t n = 0; n < pages; ++n)
        builder.addSpace(page(n, 200, n < images ? std::optional<std::string>(guidOf(n + 1)) : std::nullopt));
    writeFile(argv[1], builder.build());
    return 0;
}
