/*
 * Feeds the flat tree list from parsed XML nodes. The base class passes opaque handles, and the
 * overrides cast each one back through `node()` and ask the parser's node for what they need.
 * Handles are plain addresses into the parsed tree, so that tree must outlive the rows.
 */
#include "Quorvane/Core/Inspectors/XMLTreeModel.h"

#include "Platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace Quorvane {

std::vector<TreeLabelRun> XMLTreeModel::label(Node handle) const
{
    const ZephCore::XMLStructuredNode& xml = node(handle);
    std::vector<TreeLabelRun> runs;
    if (xml.kind() == ZephCore::XMLStructuredNodeKind::text) {
        TreeLabelRun text { QString::fromStdString(xml.label()), TreeTextColor::primary };
        text.elides = true;
        runs.push_back(std::move(text));
        return runs;
    }
    runs.push_back({ u"<"_s + QString::fromStdString(xml.name()) + u">"_s, TreeTextColor::tag });
    const std::vector<ZephCore::XMLAttribute> attributes = xml.attributes();
    const std::size_t shown = std::min<std::size_t>(attributes.size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
        const ZephCore::XMLAttribute& attribute = attributes[i];
        std::string value = attribute.value;
        // Counted in graphemes, so a cut never splits a character: a value of 25 keeps its first
        // 23 and gains "…", while one of 24 stays whole.
        if (Platform::graphemeCount(value) >= longAttributeValue)
            value = std::string(Platform::graphemePrefix(value, longAttributeValue - 2)) + "\u2026";
        runs.push_back({ QString::fromStdString(attribute.name) + u'=', TreeTextColor::attributeName, 11 });
        runs.push_back({ u'"' + QString::fromStdString(value) + u'"', TreeTextColor::attributeValue, 11, true,
            false, 1 });
    }
    if (attributes.size() > 3)
        runs.push_back({ u"\u2026"_s, TreeTextColor::secondary, 11, false });
    return runs;
}

int XMLTreeModel::childCount(Node handle) const
{
    return static_cast<int>(node(handle).children().size());
}

StructureTreeModel::Node XMLTreeModel::child(Node handle, int index) const
{
    // The index must be below `childCount`, as nothing checks it here.
    return &node(handle).children()[static_cast<std::size_t>(index)];
}

std::string XMLTreeModel::path(Node handle) const
{
    return node(handle).path();
}

} // namespace Quorvane
