/*
 * Derives a page tree from the order of the root's pages and their levels. apply writes the
 * outcome into the pages' fields, while tocTree builds it as nested nodes and leaves its input
 * unchanged. Both keep a stack of open ancestors, drop those whose level is not below the current
 * page's, and count pages alike, so the anchors of one match those of the other.
 */
#include "KorvidKit/OneNote/OneNotePageHierarchy.h"

#include "KorvidKit/detail/NodeFields.h"

#include <algorithm>
#include <memory>

namespace KorvidKit::OneNotePageHierarchy {

namespace {

bool isPage(const Node& node)
{
    return node.type == "Page";
}

void setField(Node& node, const std::string& name, std::string value)
{
    // Drops every field of that name and puts the new one at the end. As apply sets its fields in
    // a fixed order, a second run leaves the same sequence.
    std::erase_if(node.fields, [&](const FieldValue& field) { return field.name == name; });
    node.fields.push_back({ name, std::move(value) });
}

void removeField(Node& node, std::string_view name)
{
    std::erase_if(node.fields, [&](const FieldValue& field) { return field.name == name; });
}

// A decimal integer with an optional sign and digits only.
std::optional<long long> decimal(std::string_view text)
{
    // The sign is dropped and not applied: "-2" gives 2, which is why pageLevel looks for the
    // minus itself.
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    // Any 18 digits fit a long long, so stoll below cannot go out of range.
    if (text.empty() || text.size() > 18
        || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoll(std::string(text));
}

struct TocBuilder {
    std::string anchor;
    std::string title;
    int level = 1;
    // Shared, because a node sits both in its parent's list and on the stack while children are
    // still being added to it.
    std::vector<std::shared_ptr<TocBuilder>> children;

    TocTreeNode frozen() const
    {
        TocTreeNode node { anchor, title, level, {} };
        for (const auto& child : children)
            node.children.push_back(child->frozen());
        return node;
    }
};

} // namespace

int pageLevel(const Node& page)
{
    const FieldValue* field = detail::firstField(page, "page_level");
    if (!field)
        return 1;
    std::string_view text = field->value;
    const bool negative = !text.empty() && text.front() == '-';
    const std::optional<long long> value = decimal(text);
    // "+2" gives 2, while "0", "4" and "-2" fall back to 1.
    if (!value || negative || *value < 1 || *value > 3)
        return 1;
    return static_cast<int>(*value);
}

std::optional<std::string> parentTitle(const Node& page)
{
    if (const FieldValue* field = detail::firstField(page, "parent"))
        return field->value;
    return std::nullopt;
}

std::string taxonomyPath(const Node& page)
{
    if (const FieldValue* field = detail::firstField(page, "taxonomy_path"))
        return field->value;
    return page.name;
}

void apply(Node& root)
{
    struct Frame {
        std::string title;
        int level = 1;
        int ordinal = 0;
    };
    std::vector<Frame> stack;
    int ordinal = 0;
    for (Node& page : root.children) {
        if (!isPage(page))
            continue;
        const int level = pageLevel(page);
        // Levels on the stack rise strictly, so at most three pages are open. For levels 1, 2, 3,
        // 2 the last page pops the 3 and the 2 and gets the first page as its parent. A level 3
        // straight after a level 1 becomes that page's child.
        while (!stack.empty() && stack.back().level >= level)
            stack.pop_back();
        setField(page, "page_level", std::to_string(level));
        std::string taxonomy;
        if (stack.empty()) {
            // Fields left from an earlier run must go, as the page may have had a parent then.
            removeField(page, "parent");
            removeField(page, "parent_anchor");
            removeField(page, "parent_path");
            taxonomy = page.name;
        } else {
            std::string path;
            for (const Frame& frame : stack)
                path += (path.empty() ? "" : " / ") + frame.title;
            setField(page, "parent", stack.back().title);
            setField(page, "parent_anchor", "page-" + std::to_string(stack.back().ordinal));
            setField(page, "parent_path", path);
            taxonomy = path + " / " + page.name;
        }
        setField(page, "taxonomy_path", std::move(taxonomy));
        stack.push_back({ page.name, level, ordinal });
        // Counts pages alone; other children of the root do not use up a number.
        ++ordinal;
    }
}

std::vector<TocTreeNode> tocTree(const Node& root)
{
    std::vector<std::shared_ptr<TocBuilder>> stack;
    std::vector<std::shared_ptr<TocBuilder>> top;
    int ordinal = 0;
    for (const Node& page : root.children) {
        if (!isPage(page))
            continue;
        auto node = std::make_shared<TocBuilder>(
            TocBuilder { "page-" + std::to_string(ordinal), page.name, pageLevel(page), {} });
        ++ordinal;
        while (!stack.empty() && stack.back()->level >= node->level)
            stack.pop_back();
        (stack.empty() ? top : stack.back()->children).push_back(node);
        stack.push_back(node);
    }
    std::vector<TocTreeNode> result;
    for (const auto& node : top)
        result.push_back(node->frozen());
    return result;
}

} // namespace KorvidKit::OneNotePageHierarchy
