/*
 * Reduces a result JSON to display rows, where a container becomes one row holding its fields and
 * nested containers. The text overload of compact parses and hands the root to the other, which
 * picks the starting containers; transformContainer then recurses, handing its name path down for
 * the labels. The helpers keep no state. Rows own copies of their strings, so they outlive the
 * parsed tree they came from.
 */
#include "Quorvane/Core/Inspectors/KorvidCompactTree.h"

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include "Platform/Unicode.h"

#include <algorithm>

namespace Quorvane {

using ZephCore::JSONNode;
using ZephCore::JSONValueKind;

namespace {

constexpr std::int64_t shownValueLength = 72;

// Empty pieces are kept, so two spaces in a row give an empty piece between them, and the result
// holds at least one piece even for an empty text.
std::vector<std::string> splitAtSpaces(const std::string& text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = text.find(' ', start);
        pieces.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos)
            return pieces;
        start = space + 1;
    }
}

bool isArray(const JSONNode* node)
{
    return node != nullptr && node->kind() == JSONValueKind::array;
}

} // namespace

// The first child with the key wins, and a child without a key never matches. The pointer leads
// into the node's own children, so it lasts no longer than the tree.
const JSONNode* KorvidCompactTree::objectProperty(const JSONNode& node, std::string_view key)
{
    const std::span<const JSONNode> children = node.children();
    const auto found
        = std::ranges::find_if(children, [&](const JSONNode& child) { return child.key() == key; });
    return found == children.end() ? nullptr : &*found;
}

// Numbers and strings both come out as plain text: 8 and "8" each give 8. Escape sequences inside
// the quotes stay as written.
std::optional<std::string> KorvidCompactTree::stringValue(const JSONNode* node)
{
    if (node == nullptr || !node->value())
        return std::nullopt;
    std::string text(*node->value());
    // The size test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

// Only the presence of the keys counts, not their kinds. An object with just a name and a type is
// no container and gets no row.
bool KorvidCompactTree::isKorvidContainer(const JSONNode& node)
{
    if (node.kind() != JSONValueKind::object)
        return false;
    const auto has = [&](std::string_view key) { return objectProperty(node, key) != nullptr; };
    return has("fields") || (has("children") && (has("name") || has("type")));
}

std::vector<CompactDisplayNode> KorvidCompactTree::compact(std::string_view json)
{
    const ZephCore::JSONParseResult parsed = ZephCore::JSONStructuredParser::parse(json);
    if (const auto* tree = std::get_if<ZephCore::JSONTree>(&parsed))
        return compact(tree->root());
    return {};
}

std::vector<CompactDisplayNode> KorvidCompactTree::compact(const JSONNode& root)
{
    const auto concatenate = [](std::span<const JSONNode> elements) {
        std::vector<CompactDisplayNode> rows;
        for (const JSONNode& element : elements)
            for (CompactDisplayNode& row : transformContainer(element, ""))
                rows.push_back(std::move(row));
        return rows;
    };
    // The order matters: a root with a children array is only a wrapper and gets no row of its
    // own, even if it would pass as a container itself.
    if (const JSONNode* children = objectProperty(root, "children"); isArray(children))
        return concatenate(children->children());
    if (root.kind() == JSONValueKind::array)
        return concatenate(root.children());
    if (isKorvidContainer(root))
        return transformContainer(root, "");
    return {};
}

// Gives one row, or none when the node is no container. A container b inside a gets the path a/b,
// while the row's id comes from the JSON path and so does not depend on names.
std::vector<CompactDisplayNode> KorvidCompactTree::transformContainer(
    const JSONNode& node, std::string_view logicalPath)
{
    if (!isKorvidContainer(node))
        return {};
    const std::string name = extractAtomName(node);
    const std::string path = logicalPath.empty() ? name : std::string(logicalPath) + "/" + name;
    const std::string type = stringValue(objectProperty(node, "type")).value_or("?");
    const std::string length = stringValue(objectProperty(node, "length")).value_or("?");

    const std::string jsonPath = node.path();
    CompactDisplayNode row { jsonPath, jsonPath, {}, std::nullopt, false, {} };
    if (const JSONNode* fields = objectProperty(node, "fields"); isArray(fields)) {
        for (const JSONNode& field : fields->children()) {
            const std::optional<std::string> fieldName = stringValue(objectProperty(field, "name"));
            if (!fieldName)
                continue;
            // The decoded value comes first, then the raw one, then a question mark; a field is
            // left out only when it has no name.
            std::optional<std::string> value = stringValue(objectProperty(field, "value"));
            if (!value)
                value = stringValue(objectProperty(field, "raw"));
            CompactValue shown = truncate(value.value_or("?"));
            const std::string fieldPath = field.path();
            row.children.push_back({ fieldPath, fieldPath, *fieldName + ": " + shown.display,
                shown.truncated ? std::optional(std::move(shown.full)) : std::nullopt, shown.truncated, {} });
        }
    }
    if (const JSONNode* children = objectProperty(node, "children"); isArray(children))
        for (const JSONNode& child : children->children())
            for (CompactDisplayNode& childRow : transformContainer(child, path))
                row.children.push_back(std::move(childRow));
    // The length is compared as text, so an unknown one reads "? bytes".
    const char* unit = length == "1" ? " byte" : " bytes";
    // The label has to wait until fields and children are in: a row with something below it shows
    // only its path, and type and length appear only on a row with nothing to open.
    row.displayLabel = row.children.empty() ? path + " \u2014 " + type + ": " + length + unit : path;
    return { std::move(row) };
}

// Tries the shortest telling part of the name first: "Box [abc]" gives abc, "Chunk abc" gives abc,
// and "Main Header" gives Header. Without a name, the field called type decides, and "node" is the
// last resort.
std::string KorvidCompactTree::extractAtomName(const JSONNode& node)
{
    if (const std::optional<std::string> name = stringValue(objectProperty(node, "name"))) {
        const std::size_t open = name->find('[');
        const std::size_t close = name->find(']');
        if (open != std::string::npos && close != std::string::npos && close > open)
            return name->substr(open + 1, close - open - 1);
        if (Platform::lowercased(*name).starts_with("chunk ")) {
            std::vector<std::string> pieces = splitAtSpaces(*name);
            std::string rest;
            // Joining from the second piece on drops only the first word, so "Chunk a b" gives "a
            // b".
            for (std::size_t i = 1; i < pieces.size(); ++i)
                rest += (i == 1 ? "" : " ") + pieces[i];
            return rest;
        }
        if (name->find(' ') != std::string::npos)
            return splitAtSpaces(*name).back();
        return *name;
    }
    if (const JSONNode* fields = objectProperty(node, "fields"); isArray(fields))
        for (const JSONNode& field : fields->children())
            if (stringValue(objectProperty(field, "name")) == "type")
                return stringValue(objectProperty(field, "value")).value_or("node");
    return "node";
}

CompactValue KorvidCompactTree::truncate(const std::string& value)
{
    // A text that already carries an ellipsis passes through whole, whatever its length; its full
    // form is then that same text.
    if (value.find("\u2026") != std::string::npos || value.find("...") != std::string::npos)
        return { value, true, value };
    if (Platform::graphemeCount(value) <= shownValueLength)
        return { value, false, value };
    // Cutting by clusters rather than bytes keeps a multi-byte character in one piece: 72 clusters
    // stay whole, 73 become 72 and an ellipsis.
    return { std::string(Platform::graphemePrefix(value, shownValueLength)) + "\u2026", true, value };
}

} // namespace Quorvane
