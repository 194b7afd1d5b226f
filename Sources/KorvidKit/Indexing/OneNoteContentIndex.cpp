/*
 * Flattens the content tree of a section into the records the index stores. pages takes the root's
 * direct Page children and gathers text, images, links and a content hash from each one's subtree;
 * documents calls pages and moves the results into the store's record type, with a taxonomy prefix
 * in front. The functions keep no state between calls. sha256Hex serves both image names and
 * content hashes, and its exception passes through pages and documents to the caller.
 */
#include "KorvidKit/Indexing/OneNoteContentIndex.h"

#include "KorvidKit/ImageMime.h"
#include "KorvidKit/OneNote/OneNotePageHierarchy.h"
#include "KorvidKit/detail/NodeFields.h"
#include "Platform/UniqueHandle.h"

#include <openssl/evp.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

namespace KorvidKit::OneNoteContentIndex {

namespace {

using DigestContext = Platform::UniqueHandle<EVP_MD_CTX, EVP_MD_CTX_free>;

// Tells a missing field, which gives none, from a field that is present but empty, which gives an
// empty string.
std::optional<std::string> fieldValue(const Node& node, std::string_view name)
{
    if (const FieldValue* field = detail::firstField(node, name))
        return field->value;
    return std::nullopt;
}

// Visits a node before its children and siblings in stored order; the order of a page's images and
// links follows from this. Recursion goes as deep as the tree.
void walk(const Node& node, const std::function<void(const Node&)>& visit)
{
    visit(node);
    for (const Node& child : node.children)
        walk(child, visit);
}

void collectText(const Node& node, std::vector<std::string>& into)
{
    // Empty values are left out, so they add no blank lines to the joined text.
    if (const FieldValue* text = detail::firstField(node, "text"); text && !text->value.empty())
        into.push_back(text->value);
    for (const Node& child : node.children)
        collectText(child, into);
}

// Takes the first field that carries data from each Image node and passes over images without one.
// An image that occurs twice gives two entries, so a caller that wants one per digest has to
// filter.
std::vector<OneNoteIndexedAsset> collectAssets(const Node& page)
{
    std::vector<OneNoteIndexedAsset> assets;
    walk(page, [&](const Node& node) {
        if (node.type != "Image")
            return;
        const auto field
            = std::ranges::find_if(node.fields, [](const FieldValue& f) { return f.data.has_value(); });
        if (field == node.fields.end())
            return;
        const ByteBuffer& bytes = *field->data;
        std::string mime = sniffImageMime(bytes.span()).value_or("application/octet-stream");
        std::string digest = sha256Hex(bytes.span());
        // Built before the digest is moved into the record below.
        std::string filename = digest + "." + std::string(fileExtension(mime));
        assets.push_back({ std::move(digest), std::move(mime), static_cast<std::int64_t>(bytes.size()), bytes,
            std::move(filename) });
    });
    return assets;
}

std::vector<OneNoteIndexedLink> collectLinks(const Node& page)
{
    std::vector<OneNoteIndexedLink> links;
    std::set<std::string> seen;
    walk(page, [&](const Node& node) {
        const FieldValue* html = detail::firstField(node, "html");
        if (!html)
            return;
        for (OneNoteIndexedLink& link : parseAnchors(html->value)) {
            // The NUL keeps the two parts apart: without it, href ab with text c and href a with
            // text bc would share a key. The key is made before the link is moved, and the first
            // occurrence on the page keeps its place.
            std::string key = link.href + '\0' + link.linkText;
            if (seen.insert(std::move(key)).second)
                links.push_back(std::move(link));
        }
    });
    return links;
}

} // namespace

std::string sha256Hex(std::span<const std::uint8_t> bytes)
{
    const DigestContext context(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Each OpenSSL step reports success as 1, and the chain stops at the first failure, so a null
    // context is not used and a partial digest is not returned.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1
        || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1
        || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw std::runtime_error("SHA-256 is unavailable");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first: byte 0xA3 becomes a3. SHA-256 yields 32 bytes, hence 64 digits.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0xF];
    }
    return text;
}

std::string_view fileExtension(std::string_view mimeType)
{
    if (mimeType == "image/png")
        return "png";
    if (mimeType == "image/jpeg")
        return "jpg";
    if (mimeType == "image/gif")
        return "gif";
    if (mimeType == "image/bmp")
        return "bmp";
    if (mimeType == "image/webp")
        return "webp";
    // Also the answer for application/octet-stream, which collectAssets sets when the image type
    // is not recognized.
    return "bin";
}

// A plain text search, not an HTML parser: it matches lower-case tag and attribute names and
// double-quoted targets. Entities and tags inside the link text are kept as they stand.
std::vector<OneNoteIndexedLink> parseAnchors(std::string_view html)
{
    std::vector<OneNoteIndexedLink> links;
    std::size_t cursor = 0;
    for (;;) {
        const std::size_t open = html.find("<a ", cursor);
        if (open == std::string_view::npos)
            break;
        const std::size_t href = html.find("href=\"", open + 3);
        if (href == std::string_view::npos)
            break;
        // Offset of the opening quote. For an anchor at 0 whose href starts at 3, the quote is at
        // 8; a one-letter target then sits at 9 and the closing quote at 10.
        const std::size_t quote = href + 5;
        const std::size_t close = html.find('"', quote + 1);
        if (close == std::string_view::npos)
            break;
        const std::size_t tagEnd = html.find('>', close);
        const std::size_t end = tagEnd == std::string_view::npos ? tagEnd : html.find("</a>", tagEnd + 1);
        if (end == std::string_view::npos) {
            // An anchor without an end gives no link. The search resumes inside its target, so the
            // cursor still moves forward and the loop ends.
            cursor = quote + 1;
            continue;
        }
        links.push_back({ std::string(html.substr(quote + 1, close - quote - 1)),
            std::string(html.substr(tagEnd + 1, end - tagEnd - 1)) });
        cursor = end + 4;
    }
    return links;
}

std::string plainText(const Node& node)
{
    std::vector<std::string> texts;
    collectText(node, texts);
    return detail::joined(texts, "\n");
}

std::vector<OneNoteIndexedPage> pages(const Node& root)
{
    std::vector<OneNoteIndexedPage> result;
    std::int64_t ordinal = 0;
    // Ordinals count pages alone: the children Page, something else, Page get page-0 and page-1.
    for (const Node& child : root.children) {
        if (child.type != "Page")
            continue;
        OneNoteIndexedPage page;
        page.ordinal = ordinal;
        page.anchor = "page-" + std::to_string(ordinal);
        page.title = child.name;
        page.plainText = plainText(child);
        page.dateText = fieldValue(child, "date");
        page.pageGuid = fieldValue(child, "guid");
        page.pageLevel = OneNotePageHierarchy::pageLevel(child);
        page.parentTitle = OneNotePageHierarchy::parentTitle(child);
        page.taxonomyPath = OneNotePageHierarchy::taxonomyPath(child);
        std::string hashed = page.title;
        // Marks where the title ends, so a word that moves from the title into the text changes
        // the hash.
        hashed += '\0';
        hashed += page.plainText;
        page.contentHash
            = sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(hashed.data()), hashed.size()));
        page.assets = collectAssets(child);
        page.links = collectLinks(child);
        result.push_back(std::move(page));
        ++ordinal;
    }
    return result;
}

std::vector<IndexedTextDocument> documents(const Node& root, const std::vector<std::string>& taxonomyPrefix)
{
    std::vector<IndexedTextDocument> result;
    for (OneNoteIndexedPage& page : pages(root)) {
        std::vector<std::string> path = taxonomyPrefix;
        // The page's own path goes last: the prefix Work, Plans and the page path Intro give Work
        // / Plans / Intro.
        path.push_back(page.taxonomyPath);
        IndexedTextDocument document;
        document.documentKind = "onenotePage";
        document.title = page.title;
        // The list of pages is a temporary that lives as long as this loop, so its fields can be
        // moved out instead of copied.
        document.body = std::move(page.plainText);
        document.taxonomyPath = detail::joined(path, " / ");
        document.anchor = std::move(page.anchor);
        document.ordinal = page.ordinal;
        document.pageLevel = page.pageLevel;
        document.parentTitle = std::move(page.parentTitle);
        document.pageGuid = std::move(page.pageGuid);
        document.contentHash = std::move(page.contentHash);
        document.dateText = std::move(page.dateText);
        document.assets = std::move(page.assets);
        document.links = std::move(page.links);
        result.push_back(std::move(document));
    }
    return result;
}

} // namespace KorvidKit::OneNoteContentIndex
