#pragma once

#include "KorvidKit/ContentExtractor.h"
#include "KorvidKit/OneNote/OneNoteReader.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace KorvidKit {

// A OneNote section file (.one) as a content tree of pages: title, date, level and parents, and
// the page content as paragraphs, headings, code lines, lists, tables and images. Refuses with a
// ParseError only a file that is no section, is cut short or has no root file node list; beyond
// that, what cannot be read is left out, within a work budget bounded by the file's size.
class OneNoteContentExtractor final : public ContentExtractor {
public:
    static const OneNoteContentExtractor& shared();

    std::string_view formatName() const override { return "onenote"; }
    bool matches(std::span<const std::uint8_t> data) const override;
    Node extract(const ByteBuffer& data, std::optional<std::string_view> title) const override;

    // The character that opens a field (a hyperlink) inside OneNote rich text.
    static constexpr std::string_view hyperlinkMarker = "\xEF\xB7\x9F";

    // The shared state of one page's rendering.
    struct RenderContext {
        std::unordered_map<std::uint32_t, OneNote::ObjectData> objects {};
        std::unordered_map<std::uint32_t, std::string> fileDataGuid {};
        const std::unordered_map<std::string, OneNote::EmbeddedImage>* imagesByGuid = nullptr;
        int bodySize = 22;
        std::set<std::string> placed {};
        OneNote::WorkBudget* budget = nullptr;
        // The objects being rendered, outermost first: a table cell never re-enters them.
        std::unordered_multiset<std::uint32_t> path {};
    };

    struct Style {
        std::optional<std::string> color {};
        std::optional<std::int64_t> size {};
        std::optional<std::string> font {};
        std::optional<std::string> styleId {};

        bool operator==(const Style&) const = default;
    };

    struct Segment {
        std::string text {};
        std::optional<std::string> color {};
    };

    struct HyperlinkField {
        std::string prefix {};
        std::string url {};
        std::string display {};

        bool operator==(const HyperlinkField&) const = default;
    };

    using Visited = std::unordered_set<std::uint32_t>;

    static std::optional<Node> buildPage(OneNote::Reader& reader, const OneNote::Ref& spaceRef,
        const std::optional<std::string>& pageGuid,
        const std::unordered_map<std::string, OneNote::EmbeddedImage>& imagesByGuid,
        std::set<std::string>& placed);
    static void renderObject(
        std::uint32_t id, RenderContext& ctx, std::vector<Node>& into, Visited& visited, int depth);
    static void renderChildren(const OneNote::ObjectData& object, RenderContext& ctx, std::vector<Node>& into,
        Visited& visited, int depth);
    static void renderOutlineElement(const OneNote::ObjectData& object, RenderContext& ctx,
        std::vector<Node>& into, Visited& visited, int depth);
    static std::optional<Node> renderRichText(const OneNote::ObjectData& object, RenderContext& ctx);
    static std::optional<Node> buildTable(
        const OneNote::ObjectData& table, RenderContext& ctx, Visited& visited, int depth);
    static std::optional<OneNote::EmbeddedImage> resolveImage(
        const OneNote::ObjectData& object, RenderContext& ctx);
    static Style styleOf(std::optional<std::uint32_t> id, const RenderContext& ctx);
    static std::optional<std::string> colorHex(std::optional<std::uint64_t> value);
    static std::optional<int> headingLevel(const Style& style, int bodySize, std::string_view text);
    static Node contentNode(
        std::string_view type, std::string text, std::string html, std::optional<int> level);
    // In the machine's time zone, from TZ.
    static std::optional<std::string> formatDate(
        std::optional<std::uint64_t> time32, std::optional<std::uint64_t> filetime);
    // The most frequent paragraph font size; the smallest of equally frequent ones; 22 without any.
    static int bodySize(const std::unordered_map<std::uint32_t, OneNote::ObjectData>& objects);

    static std::string inlineHTML(std::string_view text, const Style& base,
        const std::vector<std::uint32_t>& runIDs, const std::vector<std::int64_t>& runIndex,
        const RenderContext& ctx);
    static std::string resolveHyperlinks(const std::vector<Segment>& segments);
    static std::optional<HyperlinkField> parseHyperlinkField(std::string_view text);
    // A target whose scheme a browser would run as script becomes its escaped display text alone.
    static std::string anchor(std::string_view target, std::string_view text);
    static std::string linkifyPlainText(std::string_view text);

private:
    static void dispatch(
        std::uint32_t id, RenderContext& ctx, std::vector<Node>& into, Visited& visited, int depth);
};

} // namespace KorvidKit
