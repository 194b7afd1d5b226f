/*
 * Turns the object spaces of a OneNote section into a tree of page nodes whose content carries
 * plain text with matching HTML. The extract method checks the file, walks the section and hands
 * the object spaces one by one to buildPage, which fills a RenderContext and renders objects
 * recursively through dispatch. The renderers append nodes to a vector given by the caller and
 * share the context's object map, body font size, resolved image keys and current path. Rich text
 * goes on through inlineHTML, resolveHyperlinks and anchor. The reader's work budget is shared by
 * the pages of a file, so a costly page leaves less for later ones.
 */
#include "KorvidKit/OneNote/OneNoteContentExtractor.h"

#include "KorvidKit/OneNote/OneNotePackage.h"
#include "KorvidKit/OneNote/OneNotePageHierarchy.h"
#include "KorvidKit/ParseError.h"
#include "KorvidKit/Serializer.h"
#include "KorvidKit/detail/NodeFields.h"
#include "Platform/Regex.h"
#include "Platform/Unicode.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace KorvidKit {

using namespace OneNote;

namespace {

// Compared byte for byte with the start of the file, so the order here is the order on disk.
constexpr std::array<std::uint8_t, 16> sectionFileType { 0xE4, 0x52, 0x5C, 0x7B, 0x8C, 0xD8, 0xA7, 0x4D, 0xAE,
    0xB1, 0x53, 0x78, 0xD0, 0x29, 0x96, 0xD3 };

// Header fields: the root file node list's reference and the file's length as written.
constexpr std::int64_t rootListOffset = 172;
constexpr std::int64_t expectedLengthOffset = 196;

// These are searched for as substrings of a lowercased font name, so entries must be lower case:
// Courier New becomes "courier new" and matches through "courier".
constexpr std::array<std::string_view, 12> monospaceFonts { "consolas", "courier", "menlo", "monaco", "mono",
    "lucida console", "inconsolata", "cascadia", "sf mono", "source code", "fira code", "andale" };

// These two limits bound the recursion. Children of an outline element at depth 59 are still
// dispatched at depth 60, where plain text renders but a further outline element is dropped
// together with what it holds.
constexpr int maxContainerDepth = 63;
constexpr int maxOutlineDepth = 59;

std::string trimmed(std::string_view text)
{
    return std::string(Platform::trimmedWhitespaceAndNewlines(text));
}

bool isBlank(std::string_view text)
{
    return Platform::trimmedHorizontalWhitespace(text).empty();
}

// Cuts out the marker as a whole three-byte character, so UTF-8 text stays well formed. The scan
// resumes after each marker, and text without one is copied in a single step.
std::string withoutMarker(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t found = text.find(OneNoteContentExtractor::hyperlinkMarker, at);
        if (found == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, found - at));
        at = found + OneNoteContentExtractor::hyperlinkMarker.size();
    }
    return out;
}

// A missing property and an empty list both give nullopt. The id itself is not checked against the
// object map, so callers must still expect the lookup to fail.
std::optional<std::uint32_t> firstRef(const ObjectData& object, std::uint32_t propertyId)
{
    const std::vector<std::uint32_t>* refs = object.refs(propertyId);
    if (!refs || refs->empty())
        return std::nullopt;
    return refs->front();
}

std::optional<std::uint64_t> intOf(const ObjectData& object, std::uint32_t propertyId)
{
    const auto found = object.ints.find(propertyId);
    if (found == object.ints.end())
        return std::nullopt;
    return found->second;
}

// The value is a readable summary, such as "2048 bytes (image/png)" for 2048 bytes of PNG, while
// the image data travels in the last member.
FieldValue imageField(std::string name, const EmbeddedImage& image)
{
    return { std::move(name), std::to_string(image.data.size()) + " bytes (" + image.mime + ")", std::nullopt,
        std::nullopt, image.data };
}

} // namespace

// One instance can serve all callers because the class adds no data of its own: what a run needs
// lives in local variables and in the RenderContext. The language runs the initialisation of a
// local static once, even when threads race for it.
const OneNoteContentExtractor& OneNoteContentExtractor::shared()
{
    static const OneNoteContentExtractor extractor;
    return extractor;
}

bool OneNoteContentExtractor::matches(std::span<const std::uint8_t> data) const
{
    // The size test must come first, since taking the first 16 bytes of a shorter span is
    // undefined behaviour.
    return data.size() >= sectionFileType.size()
        && std::ranges::equal(data.first(sectionFileType.size()), sectionFileType);
}

Node OneNoteContentExtractor::extract(const ByteBuffer& data, std::optional<std::string_view> title) const
{
    Node root;
    // A title of nothing but whitespace trims to an empty string and falls back to the default
    // name, just as a missing title does.
    root.name = title ? trimmed(*title) : std::string();
    if (root.name.empty())
        root.name = "OneNote section";
    root.type = "onenote-content";
    root.length = static_cast<std::int64_t>(data.size());
    root.description = "OneNote pages rendered as title, date, and content.";

    // A file the reader cannot start on is refused rather than shown as a section of no pages.
    // One cut short is refused too, whatever its first pages still hold: a section indexed from
    // it would stand in for the whole. A length of 0 is a writer that does not record one. A
    // section saved by OneNote for the web has neither field: its data elements are read, and
    // it is whole when they reach their closing mark.
    if (!matches(data.span()))
        throw ParseError("not a OneNote section (missing section file-type GUID)", 0);
    Reader reader(data);
    const bool packaged = Package::matches(reader);
    if (!packaged) {
        const std::uint64_t expectedLength = reader.u64(expectedLengthOffset);
        // Only a file shorter than its recorded length is refused: 4096 bytes with 5000 recorded
        // throws, while 5000 bytes with 4096 recorded goes on.
        if (expectedLength > data.size())
            throw ParseError("OneNote section cut short (" + std::to_string(data.size()) + " of "
                    + std::to_string(expectedLength) + " bytes)",
                static_cast<std::int64_t>(data.size()));
        const std::uint64_t rootStp = reader.u64(rootListOffset);
        // The root list has to begin inside the file, so an offset equal to the file size is
        // already out of range.
        if (rootStp == 0 || rootStp >= data.size())
            throw ParseError("OneNote section without a root file node list", rootListOffset);
    }

    Reader::Section section = reader.sectionWalk();
    if (packaged && !reader.packageComplete())
        throw ParseError("OneNote section cut short (" + std::to_string(data.size())
                + " bytes, its data elements end early)",
            static_cast<std::int64_t>(data.size()));
    // The scan finds images by going through the file and may meet again those the walk has
    // linked; their offsets tell them apart. The rest get a key made from the offset, such as
    // "unlinked-4096". They go into the images list but not into the map pages look images up in,
    // so they surface in the closing images node.
    std::set<std::int64_t> placedOffsets(section.placedOffsets.begin(), section.placedOffsets.end());
    for (Reader::ScannedImage& scanned : reader.scanEmbeddedImages()) {
        if (!placedOffsets.contains(scanned.offset))
            section.images.emplace_back("unlinked-" + std::to_string(scanned.offset),
                EmbeddedImage { std::move(scanned.mime), std::move(scanned.data) });
    }

    // Gathers the image keys that pages resolve, so that the loop after the pages lists only the
    // images left over. It must be filled before that loop runs.
    std::set<std::string> placed;
    for (const Reader::ObjectSpace& space : section.objectSpaces) {
        // When the budget is used up the walk over pages stops, but the pages built so far are
        // kept and the result is still returned.
        if (!reader.budget().canVisitNodes())
            break;
        if (std::optional<Node> page = buildPage(reader, space.ref, space.guid, section.imagesByGuid, placed))
            root.children.push_back(std::move(*page));
    }

    Node images { "", "Images", 0, 0, std::nullopt, {}, {} };
    for (const auto& [key, image] : section.images) {
        // The key is tested first, so an image that a page has already resolved costs no bytes of
        // the budget here.
        if (placed.contains(key) || !reader.budget().spendImageBytes(image.data.size()))
            continue;
        // The number comes from the fields added so far and not from the loop position, so skipped
        // images leave no gaps: if the first of three is skipped, the others become image 1 and
        // image 2.
        images.fields.push_back(imageField("image " + std::to_string(images.fields.size() + 1), image));
    }
    if (!images.fields.empty()) {
        images.name = "Embedded images (" + std::to_string(images.fields.size()) + ")";
        root.children.push_back(std::move(images));
    }
    if (root.children.empty())
        root.fields.push_back({ "note", "No pages were recovered from the object-space tree." });
    OneNotePageHierarchy::apply(root);
    return root;
}

// Each rich text object casts one vote for the font size of the paragraph style it refers to,
// whatever the length of its text. Objects without a style, or whose style is unknown or has no
// size, cast none. Sizes 22, 22 and 28 give 22. The result is the baseline against which
// headingLevel measures.
int OneNoteContentExtractor::bodySize(const std::unordered_map<std::uint32_t, ObjectData>& objects)
{
    std::map<std::uint64_t, std::uint64_t> counts;
    for (const auto& [oid, object] : objects) {
        if (object.jcid != Jcid::richTextOENode)
            continue;
        const std::optional<std::uint32_t> styleId = firstRef(object, PropertyId::paragraphStyle);
        if (!styleId)
            continue;
        const auto style = objects.find(*styleId);
        if (style == objects.end())
            continue;
        if (const std::optional<std::uint64_t> size = intOf(style->second, PropertyId::fontSize))
            ++counts[*size];
    }
    // Ascending sizes and a strict comparison: among equally frequent sizes the smallest wins.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> best;
    for (const auto& [size, count] : counts) {
        if (!best || count > best->second)
            best = { size, count };
    }
    if (!best)
        return 22;
    // The stored size is 64 bits wide; capping it at the largest 32-bit signed value keeps the
    // conversion to int from changing it.
    return static_cast<int>(std::min<std::uint64_t>(best->first, 0x7FFFFFFF));
}

// Builds one page in stages: load the objects, render title and body, then settle level, name and
// date. It gives nullopt for a space without objects, for one with neither a page object nor text,
// and for one with neither title nor content, so the caller simply adds no page.
std::optional<Node> OneNoteContentExtractor::buildPage(Reader& reader, const Ref& spaceRef,
    const std::optional<std::string>& pageGuid,
    const std::unordered_map<std::string, EmbeddedImage>& imagesByGuid, std::set<std::string>& placed)
{
    Reader::Objects found = reader.objectSpaceWalk(spaceRef);
    if (found.order.empty())
        return std::nullopt;

    RenderContext ctx;
    // The size must be measured before the next line moves the map away. From then on objects are
    // reached through ctx.objects, while found.order still supplies their ids.
    ctx.bodySize = bodySize(found.objects);
    ctx.objects = std::move(found.objects);
    ctx.fileDataGuid = std::move(found.fileDataGuids);
    ctx.imagesByGuid = &imagesByGuid;
    ctx.budget = &reader.budget();
    // Title and body share this set. Title objects are rendered first and marked here, so the body
    // does not show them again if its child lists also name them.
    Visited visited;

    const auto firstWithJcid = [&](std::uint32_t jcid) -> const ObjectData* {
        // Follows the walk's order and not the map's, because an unordered map has no dependable
        // order and the first match could otherwise differ between runs.
        for (const std::uint32_t oid : found.order) {
            const ObjectData& object = ctx.objects.at(oid);
            if (object.jcid == jcid)
                return &object;
        }
        return nullptr;
    };

    std::vector<std::string> titleParts;
    std::vector<Node> content;
    const ObjectData* pageObject = firstWithJcid(Jcid::pageNode);
    if (pageObject) {
        std::vector<Node> titleNodes;
        if (const std::vector<std::uint32_t>* ids
            = pageObject->refs(PropertyId::structureElementChildNodes)) {
            // Title objects start at depth 1, the same depth that renderChildren gives to the
            // page's direct children when it is called with 0.
            for (const std::uint32_t id : *ids) {
                if (id != 0)
                    renderObject(id, ctx, titleNodes, visited, 1);
            }
        }
        for (const Node& node : titleNodes) {
            if (const FieldValue* text = detail::firstField(node, "text"))
                titleParts.push_back(text->value);
        }
        renderChildren(*pageObject, ctx, content, visited, 0);
    }

    // If the tree yields no body, text is gathered directly from the objects in the walk's order.
    // These paragraphs are escaped as they stand, with no styles, headings or links, and the
    // Unicode text is preferred to the extended ASCII one.
    if (content.empty()) {
        for (const std::uint32_t oid : found.order) {
            const ObjectData& object = ctx.objects.at(oid);
            const std::string* text = object.text(PropertyId::richEditTextUnicode);
            if (!text)
                text = object.text(PropertyId::textExtendedAscii);
            if (text && !text->empty())
                content.push_back(contentNode("Para", *text, Serializer::escapeHtml(*text), std::nullopt));
        }
    }
    placed.insert(ctx.placed.begin(), ctx.placed.end());

    // The section's own object space holds no page object, only the section's metadata and a copy
    // of the first page's title: without content of its own it is no page.
    if (!pageObject && content.empty())
        return std::nullopt;

    int level = 1;
    if (const ObjectData* metadata = firstWithJcid(Jcid::pageMetaData)) {
        // Levels are held to 1 through 3: a stored 0 becomes 1 and a stored 5 becomes 3. Without
        // metadata or a stored level the page stays at 1.
        if (const std::optional<std::uint64_t> stored = intOf(*metadata, PropertyId::pageLevel))
            level = *stored <= 1 ? 1 : *stored == 2 ? 2 : 3;
    }

    // The first cached title in the walk's order wins over the rendered title text. A cached title
    // that is blank still counts as present, and the page is then named "Untitled page" below.
    std::optional<std::string> title;
    for (const std::uint32_t oid : found.order) {
        if (const std::string* cached = ctx.objects.at(oid).text(PropertyId::cachedTitleString)) {
            title = *cached;
            break;
        }
    }
    if (!title && !titleParts.empty())
        title = titleParts.front();
    if (!title && content.empty())
        return std::nullopt;

    // The two stamps are looked for independently, so they may come from different objects. The
    // first object that has one supplies it, even if its value is zero.
    std::optional<std::uint64_t> time32;
    std::optional<std::uint64_t> filetime;
    for (const std::uint32_t oid : found.order) {
        const ObjectData& object = ctx.objects.at(oid);
        if (!time32)
            time32 = intOf(object, PropertyId::creationTimeStamp);
        if (!filetime)
            filetime = intOf(object, PropertyId::topologyCreationTimeStamp);
    }

    Node page;
    page.name = title ? trimmed(*title) : std::string();
    if (page.name.empty())
        page.name = "Untitled page";
    page.type = "Page";
    page.description = "OneNote page";
    // The first title part is the title, and the parts after it are taken as the displayed date
    // and time. Joined by four spaces they match the gap in formatDate's pattern. The stored
    // stamps serve only when these parts are missing or empty.
    std::string date = titleParts.size() > 1
        ? detail::joined(std::vector<std::string>(titleParts.begin() + 1, titleParts.end()), "    ")
        : std::string();
    if (date.empty())
        date = formatDate(time32, filetime).value_or("");
    if (!date.empty())
        page.fields.push_back({ "date", std::move(date) });
    if (pageGuid && !pageGuid->empty())
        page.fields.push_back({ "guid", *pageGuid });
    page.fields.push_back({ "page_level", std::to_string(level) });
    page.children = std::move(content);
    return page;
}

// This is the depth gate for callers that do no check of their own, such as buildTable. The
// dispatch method does not test depth, so whoever calls it directly must have limited the depth
// first, as renderChildren and renderOutlineElement do.
void OneNoteContentExtractor::renderObject(
    std::uint32_t id, RenderContext& ctx, std::vector<Node>& into, Visited& visited, int depth)
{
    if (depth > maxContainerDepth)
        return;
    dispatch(id, ctx, into, visited, depth);
}

void OneNoteContentExtractor::dispatch(
    std::uint32_t id, RenderContext& ctx, std::vector<Node>& into, Visited& visited, int depth)
{
    // Every attempt costs a step, so that long child lists met again and again stay bounded too.
    if (ctx.budget && !ctx.budget->spendRenderSteps())
        return;
    // Id 0 means no object. The visited set stops an object from appearing twice in one rendering,
    // while the path stops cycles even where a table cell starts with an empty visited set.
    if (id == 0 || visited.contains(id) || ctx.path.contains(id))
        return;
    const auto found = ctx.objects.find(id);
    if (found == ctx.objects.end())
        return;
    // Marked before its children are rendered, so a child list that leads back to this object
    // finds it already taken.
    visited.insert(id);
    const ObjectData& object = found->second;
    const auto entered = ctx.path.insert(id);
    switch (object.jcid) {
    case Jcid::outlineElementNode:
        renderOutlineElement(object, ctx, into, visited, depth);
        break;
    case Jcid::richTextOENode:
        if (std::optional<Node> node = renderRichText(object, ctx))
            into.push_back(std::move(*node));
        break;
    case Jcid::imageNode:
    case Jcid::embeddedFileNode:
        // Embedded files take the same route as pictures, so an attached image is shown as an
        // image. Only when no image can be resolved does the name stand in, as in "[file:
        // notes.txt]". An image that the budget refuses adds nothing, not even that text.
        if (const std::optional<EmbeddedImage> image = resolveImage(object, ctx)) {
            if (!ctx.budget || ctx.budget->spendImageBytes(image->data.size()))
                into.push_back({ "image", "Image", 0, 0, std::nullopt, { imageField("image", *image) }, {} });
        } else if (const std::string* name = object.text(PropertyId::embeddedFileName)) {
            std::string text = "[file: " + *name + "]";
            std::string html = Serializer::escapeHtml(text);
            into.push_back(contentNode("Para", std::move(text), std::move(html), std::nullopt));
        }
        break;
    case Jcid::tableNode:
        if (std::optional<Node> table = buildTable(object, ctx, visited, depth))
            into.push_back(std::move(*table));
        break;
    default:
        // Any other kind is treated as a mere container: it produces no node itself, and its
        // children land directly in the caller's vector.
        renderChildren(object, ctx, into, visited, depth);
        break;
    }
    ctx.path.erase(entered);
}

void OneNoteContentExtractor::renderChildren(
    const ObjectData& object, RenderContext& ctx, std::vector<Node>& into, Visited& visited, int depth)
{
    // Children are dispatched one level deeper, so stopping at the limit itself keeps them from
    // going beyond it.
    if (depth > maxContainerDepth || depth == maxContainerDepth)
        return;
    // Child elements come before content here, whereas renderOutlineElement reads the two lists
    // the other way round.
    for (const std::uint32_t list : { PropertyId::elementChildNodes, PropertyId::contentChildNodes }) {
        if (const std::vector<std::uint32_t>* ids = object.refs(list)) {
            for (const std::uint32_t id : *ids)
                dispatch(id, ctx, into, visited, depth + 1);
        }
    }
}

// Renders the element's own content and its nested elements separately, because a list item treats
// them differently. With list nodes, the content is folded into one item and the nested elements
// become its children. Without them, both are appended flat to the caller's vector, so the nesting
// leaves no trace in the tree.
void OneNoteContentExtractor::renderOutlineElement(
    const ObjectData& object, RenderContext& ctx, std::vector<Node>& into, Visited& visited, int depth)
{
    if (depth > maxOutlineDepth)
        return;
    const auto renderList = [&](std::uint32_t list) {
        std::vector<Node> nodes;
        if (const std::vector<std::uint32_t>* ids = object.refs(list)) {
            for (const std::uint32_t id : *ids)
                dispatch(id, ctx, nodes, visited, depth + 1);
        }
        return nodes;
    };
    // Content must be rendered before the nested elements: both share the visited set, so an
    // object named in both lists is shown as content.
    std::vector<Node> own = renderList(PropertyId::contentChildNodes);
    std::vector<Node> nested = renderList(PropertyId::elementChildNodes);
    const std::vector<std::uint32_t>* listNodes = object.refs(PropertyId::listNodes);
    if (listNodes && !listNodes->empty()) {
        std::vector<std::string> htmls;
        std::vector<std::string> texts;
        for (const Node& node : own) {
            if (const FieldValue* html = detail::firstField(node, "html"))
                htmls.push_back(html->value);
            if (const FieldValue* text = detail::firstField(node, "text"))
                texts.push_back(text->value);
        }
        // Two content paragraphs "a" and "b" become one item, with a line break between them in
        // the HTML and a space in the text, "a b".
        into.push_back({ "item", "ListItem", 0, 0, std::nullopt,
            { { "html", detail::joined(htmls, "<br>") }, { "text", detail::joined(texts, " ") } },
            std::move(nested) });
        return;
    }
    std::ranges::move(own, std::back_inserter(into));
    std::ranges::move(nested, std::back_inserter(into));
}

// Turns one text object into a code, heading or paragraph node. Text without any characters gives
// no node, and neither does text the budget cannot cover. The font decides before the size does,
// so a large line in a monospace font is code and not a heading.
std::optional<Node> OneNoteContentExtractor::renderRichText(const ObjectData& object, RenderContext& ctx)
{
    if (object.texts.empty())
        return std::nullopt;
    const std::string* text = object.text(PropertyId::richEditTextUnicode);
    if (!text)
        text = object.text(PropertyId::textExtendedAscii);
    if (!text || text->empty())
        return std::nullopt;
    // The text's length bounds what its HTML costs to build.
    if (ctx.budget && !ctx.budget->spendRenderSteps(text->size()))
        return std::nullopt;
    const Style base = styleOf(firstRef(object, PropertyId::paragraphStyle), ctx);
    static const std::vector<std::uint32_t> noRuns;
    const std::vector<std::uint32_t>* runIDs = object.refs(PropertyId::textRunFormatting);
    std::string html = inlineHTML(*text, base, runIDs ? *runIDs : noRuns, object.runIndex, ctx);

    std::optional<std::string> font = base.font;
    // The paragraph style's font has priority. Without one, the first run alone decides, so a
    // monospace run further along does not turn the line into code.
    if (!font && runIDs && !runIDs->empty()) {
        const auto run = ctx.objects.find(runIDs->front());
        if (run != ctx.objects.end())
            if (const std::string* name = run->second.text(PropertyId::font))
                font = *name;
    }
    if (font) {
        const std::string lowered = Platform::lowercased(*font);
        if (std::ranges::any_of(monospaceFonts,
                [&](std::string_view name) { return lowered.find(name) != std::string::npos; }))
            return Node { "code", "Code", 0, 0, std::nullopt,
                { { "text", *text }, { "html", std::move(html) } }, {} };
    }
    const std::optional<int> level = headingLevel(base, ctx.bodySize, *text);
    return contentNode(level ? "Heading" : "Para", *text, std::move(html), level);
}

// Builds rows from the table's child elements and skips ids that are zero, unknown or not a row.
// Cells are rendered on their own and flattened to HTML, since a row stores them as fields and not
// as child nodes. A table left without rows gives nullopt.
std::optional<Node> OneNoteContentExtractor::buildTable(
    const ObjectData& table, RenderContext& ctx, Visited& /*visited*/, int depth)
{
    const std::vector<std::uint32_t>* rows = table.refs(PropertyId::elementChildNodes);
    if (!rows || rows->empty())
        return std::nullopt;
    Node result { "table", "Table", 0, 0, std::nullopt, {}, {} };
    for (const std::uint32_t rowId : *rows) {
        if (rowId == 0 || (ctx.budget && !ctx.budget->spendRenderSteps()))
            continue;
        const auto rowObject = ctx.objects.find(rowId);
        if (rowObject == ctx.objects.end() || rowObject->second.jcid != Jcid::tableRowNode)
            continue;
        const std::vector<std::uint32_t>* cells = rowObject->second.refs(PropertyId::elementChildNodes);
        if (!cells)
            continue;
        Node row { "row", "Row", 0, 0, std::nullopt, {}, {} };
        for (std::size_t k = 0; k < cells->size(); ++k) {
            const std::uint32_t cellId = (*cells)[k];
            if (cellId == 0)
                continue;
            // A fresh visited set lets a cell show what was shown elsewhere; the render path
            // still keeps a cell from entering the table that holds it.
            std::vector<Node> rendered;
            Visited cellVisited;
            // Goes through renderObject and not dispatch, because this method has no depth check
            // of its own and nested tables could otherwise recurse without limit.
            renderObject(cellId, ctx, rendered, cellVisited, depth + 1);
            std::vector<std::string> htmls;
            for (const Node& node : rendered) {
                const FieldValue* html = detail::firstField(node, "html");
                if (html && !html->value.empty())
                    htmls.push_back(html->value);
            }
            // The field name comes from the cell's position, so columns stay aligned: with ids 7,
            // 0 and 9 the row has c1 and c3. A cell that renders to nothing still gets its field,
            // with an empty value.
            row.fields.push_back({ "c" + std::to_string(k + 1), detail::joined(htmls, "<br>") });
        }
        result.children.push_back(std::move(row));
    }
    if (result.children.empty())
        return std::nullopt;
    return result;
}

// Follows a chain from the object's container reference to a file data GUID and from there to the
// image. The picture container is tried first and the embedded file container second. A break
// anywhere in the chain gives nullopt. Success records the GUID, which keeps the image out of the
// closing images node.
std::optional<EmbeddedImage> OneNoteContentExtractor::resolveImage(
    const ObjectData& object, RenderContext& ctx)
{
    const std::vector<std::uint32_t>* refs = object.refs(PropertyId::pictureContainer);
    if (!refs || refs->empty())
        refs = object.refs(PropertyId::embeddedFileContainer);
    if (!refs || refs->empty() || !ctx.imagesByGuid)
        return std::nullopt;
    const auto guid = ctx.fileDataGuid.find(refs->front());
    if (guid == ctx.fileDataGuid.end())
        return std::nullopt;
    const auto image = ctx.imagesByGuid->find(guid->second);
    if (image == ctx.imagesByGuid->end())
        return std::nullopt;
    ctx.placed.insert(guid->second);
    return image->second;
}

// A missing or unknown style gives an empty Style, and each property is optional by itself, so
// callers can use the result without a further check. The size stays in its stored unit, which
// works because it is only compared with a body size in that same unit.
OneNoteContentExtractor::Style OneNoteContentExtractor::styleOf(
    std::optional<std::uint32_t> id, const RenderContext& ctx)
{
    Style style;
    if (!id || ctx.objects.empty())
        return style;
    const auto found = ctx.objects.find(*id);
    if (found == ctx.objects.end())
        return style;
    const ObjectData& object = found->second;
    style.color = colorHex(intOf(object, PropertyId::fontColor));
    if (const std::optional<std::uint64_t> size = intOf(object, PropertyId::fontSize))
        style.size = static_cast<std::int64_t>(*size);
    if (const std::string* font = object.text(PropertyId::font))
        style.font = *font;
    if (const std::string* styleId = object.text(PropertyId::paragraphStyleId))
        style.styleId = *styleId;
    return style;
}

std::optional<std::string> OneNoteContentExtractor::colorHex(std::optional<std::uint64_t> value)
{
    // A top byte of 0xFF stands for no colour of its own, so the caller's default applies. Other
    // values in the top byte are ignored.
    if (!value || (*value & 0xFF000000) == 0xFF000000)
        return std::nullopt;
    char text[8];
    // Red sits in the lowest byte, so the bytes are written from low to high: 0x00FF8000 becomes
    // "#0080ff". The buffer holds exactly the hash sign, six digits and the closing null.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(*value & 0xFF),
        static_cast<unsigned>((*value >> 8) & 0xFF), static_cast<unsigned>((*value >> 16) & 0xFF));
    return std::string(text);
}

// A style id from h1 to h6, in either case, settles the level whatever the text's length.
// Otherwise the size is compared with the body size, and only for short text on a single line.
// With a body size of 22, a size of 31 gives level 2 (1.41), 26 gives level 3 (1.18) and 25 gives
// none (1.14).
std::optional<int> OneNoteContentExtractor::headingLevel(
    const Style& style, int bodySize, std::string_view text)
{
    if (style.styleId) {
        const std::string id = Platform::lowercased(*style.styleId);
        if (id.size() == 2 && id[0] == 'h' && id[1] >= '1' && id[1] <= '6')
            return id[1] - '0';
    }
    if (style.size && Platform::graphemeCount(text) < 100 && text.find('\n') == std::string_view::npos) {
        const double ratio = static_cast<double>(*style.size) / static_cast<double>(std::max(bodySize, 1));
        if (ratio >= 1.4)
            return 2;
        if (ratio >= 1.15)
            return 3;
    }
    return std::nullopt;
}

Node OneNoteContentExtractor::contentNode(
    std::string_view type, std::string text, std::string html, std::optional<int> level)
{
    // The node's name is its type in lower case, so "Heading" is named "heading". The level field
    // follows text and html and is present only when a level was given.
    Node node { Platform::lowercased(type), std::string(type), 0, 0, std::nullopt,
        { { "text", std::move(text) }, { "html", std::move(html) } }, {} };
    if (level)
        node.fields.push_back({ "level", std::to_string(*level) });
    return node;
}

// Both stamps are converted to seconds since the Unix epoch. The 32-bit one needs only a shift, so
// 86400 becomes 315619200. The other counts 100-nanosecond ticks, hence the division by ten
// million before its shift. A zero counts as missing, and the first stamp wins when both are set.
std::optional<std::string> OneNoteContentExtractor::formatDate(
    std::optional<std::uint64_t> time32, std::optional<std::uint64_t> filetime)
{
    double seconds = 0;
    if (time32 && *time32 != 0)
        seconds = static_cast<double>(*time32) + 315532800.0;
    else if (filetime && *filetime != 0)
        seconds = static_cast<double>(*filetime) / 10'000'000.0 - 11644473600.0;
    else
        return std::nullopt;
    // Building a formatter is costly; one per thread, in the zone ICU took from TZ.
    thread_local std::unique_ptr<icu::SimpleDateFormat> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString::fromUTF8("EEEE, MMMM d, yyyy    h:mm a"), icu::Locale("en_US"), status);
        return U_FAILURE(status) ? nullptr : std::move(made);
    }();
    // The initialiser runs once per thread, so a failure lasts for that thread, and its pages go
    // without a formatted date.
    if (!formatter)
        return std::nullopt;
    icu::UnicodeString formatted;
    // ICU takes dates as milliseconds, hence the factor of 1000.
    formatter->format(seconds * 1000.0, formatted);
    std::string text;
    formatted.toUTF8String(text);
    if (text.empty())
        return std::nullopt;
    return text;
}

// Cuts the text into coloured segments, one for each formatting run. The index holds the
// boundaries after the first run, counted in UTF-16 units, so the text is converted before cutting
// and each piece is converted back. For "Hello world" with two runs and the index 5, the pieces
// are 0 to 5 and 5 to 11. With fewer than two runs or no index, the whole text takes the base
// colour.
std::string OneNoteContentExtractor::inlineHTML(std::string_view text, const Style& base,
    const std::vector<std::uint32_t>& runIDs, const std::vector<std::int64_t>& runIndex,
    const RenderContext& ctx)
{
    std::vector<Segment> segments;
    if (runIDs.size() < 2 || runIndex.empty()) {
        segments.push_back({ std::string(text), base.color });
        return resolveHyperlinks(segments);
    }
    const std::u16string units = Platform::toUtf16(text);
    const auto n = static_cast<std::int64_t>(units.size());
    std::vector<std::int64_t> bounds { 0 };
    bounds.insert(bounds.end(), runIndex.begin(), runIndex.end());
    segments.reserve(runIDs.size());
    for (std::size_t i = 0; i < runIDs.size(); ++i) {
        const std::int64_t start = i < bounds.size() ? bounds[i] : n;
        const std::int64_t end = i + 1 < bounds.size() ? bounds[i + 1] : n;
        // The boundaries come from the file and may be negative, too large or out of order.
        // Clamping the start to the text and the end to no less than the start keeps the substring
        // call in range; a reversed pair gives an empty piece.
        const std::int64_t s = std::clamp<std::int64_t>(start, 0, n);
        const std::int64_t e = std::clamp<std::int64_t>(end, s, n);
        std::optional<std::string> color = base.color;
        const auto run = ctx.objects.find(runIDs[i]);
        if (run != ctx.objects.end())
            if (std::optional<std::string> own = colorHex(intOf(run->second, PropertyId::fontColor)))
                color = std::move(own);
        segments.push_back({ Platform::toUtf8(std::u16string_view(units).substr(
                                 static_cast<std::size_t>(s), static_cast<std::size_t>(e - s))),
            std::move(color) });
    }
    return resolveHyperlinks(segments);
}

// A link's field and its visible text may lie in different runs, so a field without display text
// leaves its address pending for a following segment. The segments HYPERLINK "u" and Docs together
// become one link to u that reads Docs. Ordinary text gets its colour and has bare addresses
// linked, while links carry no colour.
std::string OneNoteContentExtractor::resolveHyperlinks(const std::vector<Segment>& segments)
{
    std::string out;
    std::optional<std::string> pending;
    const auto colored = [](const std::optional<std::string>& color, std::string html) {
        return color ? "<span style=\"color:" + *color + "\">" + html + "</span>" : html;
    };
    for (const Segment& segment : segments) {
        const std::optional<HyperlinkField> field = parseHyperlinkField(segment.text);
        if (!field) {
            const std::string cleaned = withoutMarker(segment.text);
            // A segment with only the marker and blanks shows nothing and must not use up the
            // pending address, which belongs to the text after it.
            if (segment.text.find(hyperlinkMarker) != std::string::npos && isBlank(cleaned))
                continue;
            if (!pending) {
                if (!cleaned.empty())
                    out += colored(segment.color, linkifyPlainText(cleaned));
            } else {
                out += anchor(*pending, cleaned);
                pending.reset();
            }
            continue;
        }
        if (!field->prefix.empty())
            out += colored(segment.color, linkifyPlainText(field->prefix));
        if (isBlank(field->display))
            pending = field->url;
        else
            out += anchor(field->url, field->display);
    }
    return out;
}

// Splits a field into the text before it, the quoted address and whatever follows the closing
// quote. The text See HYPERLINK "u"Docs gives the prefix "See ", the address u and the display
// text Docs. Without the keyword, which must be in capitals, or without both quotes, the result is
// nullopt and the segment is handled as plain text.
std::optional<OneNoteContentExtractor::HyperlinkField> OneNoteContentExtractor::parseHyperlinkField(
    std::string_view text)
{
    static constexpr std::string_view keyword = "HYPERLINK";
    const std::size_t h = text.find(keyword);
    if (h == std::string_view::npos)
        return std::nullopt;
    const std::size_t marker = text.find(hyperlinkMarker);
    const std::string_view prefix = text.substr(0, marker != std::string_view::npos ? marker : h);
    const std::string_view rest = text.substr(h + keyword.size());
    const std::size_t q1 = rest.find('"');
    if (q1 == std::string_view::npos)
        return std::nullopt;
    const std::size_t q2 = rest.find('"', q1 + 1);
    if (q2 == std::string_view::npos)
        return std::nullopt;
    return HyperlinkField { std::string(prefix), std::string(rest.substr(q1 + 1, q2 - q1 - 1)),
        std::string(rest.substr(q2 + 1)) };
}

namespace {

// The scheme a browser would take from the target: C0 controls and spaces trimmed at both ends,
// tabs and line breaks inside dropped, ASCII letters lowered.
bool runsScript(std::string_view target)
{
    std::size_t first = 0;
    std::size_t last = target.size();
    // The cast matters where char is signed: bytes of non-ASCII characters would be negative there
    // and would be trimmed as if they were control characters.
    while (first < last && static_cast<unsigned char>(target[first]) <= 0x20)
        ++first;
    while (last > first && static_cast<unsigned char>(target[last - 1]) <= 0x20)
        --last;
    std::string scheme;
    for (const char c : target.substr(first, last - first)) {
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c == ':')
            return scheme == "javascript" || scheme == "vbscript" || scheme == "data";
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        // The longest scheme looked for has ten letters, so an eleventh character rules out a
        // match and long targets need not be read to the end.
        if (scheme.size() > 10)
            return false;
    }
    return false;
}

} // namespace

std::string OneNoteContentExtractor::anchor(std::string_view target, std::string_view text)
{
    // The display text is settled before the scheme is tested, so a target that may not become a
    // link still leaves something to read. Text that is blank once the marker is gone is replaced
    // by the target itself.
    std::string display = withoutMarker(text);
    if (isBlank(display))
        display = std::string(target);
    if (runsScript(target))
        return Serializer::escapeHtml(display);
    return "<a href=\"" + Serializer::escapeHtml(target) + "\">" + Serializer::escapeHtml(display) + "</a>";
}

// Turns bare addresses in plain text into links and escapes the text around them. The pattern is
// compiled once; if that fails, the text is still escaped but gets no links. Match positions count
// UTF-16 units, so cutting is done on the converted text and not on the UTF-8 bytes.
std::string OneNoteContentExtractor::linkifyPlainText(std::string_view text)
{
    static const std::unique_ptr<Platform::Regex> pattern = []() -> std::unique_ptr<Platform::Regex> {
        try {
            return std::make_unique<Platform::Regex>(
                std::string_view("(?i)\\b(?:https?://|onenote:)[^\\s<>\"']+"));
        } catch (const Platform::RegexError&) {
            return nullptr;
        }
    }();
    if (!pattern)
        return Serializer::escapeHtml(text);
    const std::u16string units = Platform::toUtf16(text);
    const std::u16string_view view(units);
    const auto piece = [&](std::int64_t from, std::int64_t to) {
        return Platform::toUtf8(
            view.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    };
    std::string out;
    std::int64_t cursor = 0;
    for (const Platform::Regex::Match& match : pattern->allMatches(view)) {
        const std::int64_t location = match.range.location;
        if (location > cursor)
            out += Serializer::escapeHtml(piece(cursor, location));
        std::int64_t urlEnd = location + match.range.length;
        // Closing punctuation usually belongs to the sentence and not to the address. An address
        // in brackets at the end of a sentence is matched with ")." attached, and both characters
        // are handed back to the text.
        while (urlEnd > location) {
            const char16_t last = view[static_cast<std::size_t>(urlEnd - 1)];
            if (last != u'.' && last != u',' && last != u')' && last != u';' && last != u']' && last != u'"'
                && last != u'\'')
                break;
            --urlEnd;
        }
        const std::string url = piece(location, urlEnd);
        out += anchor(url, url);
        out += Serializer::escapeHtml(piece(urlEnd, location + match.range.length));
        // The cursor moves past the whole match, since the punctuation cut from its end has just
        // been written; stopping at the end of the address would write it twice.
        cursor = location + match.range.length;
    }
    if (cursor < static_cast<std::int64_t>(view.size()))
        out += Serializer::escapeHtml(piece(cursor, static_cast<std::int64_t>(view.size())));
    return out;
}

} // namespace KorvidKit
