/*
 * Builds small page object spaces for tests and reads facts out of KorvidKit node trees. paragraph
 * and element make objects that refer to one another by oid, and pageSpace puts them behind a page
 * and its outline. field, countNodes and imageBytes reduce a tree to one value that a test can
 * compare.
 */
#pragma once

#include "KorvidKit/Node.h"

#include "OneStoreWriter.h"

#include <string>
#include <vector>

// Pages for the extractor's tests, built from the section writer.
namespace OneNoteTesting {

using namespace OneStoreTesting;

inline const std::string pageGuid = "0A0B0C0D-1111-2222-3333-444455556666";

// A page object (oid 1) whose outline (oid 2) holds the given outline elements, plus the objects.
inline SectionBuilder::Space pageSpace(std::vector<std::uint32_t> elements,
    std::vector<SectionBuilder::Object> objects, std::string guid = pageGuid)
{
    // Oids 1 and 2 are taken here, so the caller's objects need other oids, and the entries in
    // elements refer to those.
    SectionBuilder::Space space { std::move(guid), {}, {} };
    space.objects.push_back({ 1, Ids::page, PropertySet().objectIds(Ids::elementChildNodes, { 2 }) });
    space.objects.push_back({ 2, Ids::outline, PropertySet().objectIds(Ids::elementChildNodes, elements) });
    for (SectionBuilder::Object& object : objects)
        space.objects.push_back(std::move(object));
    return space;
}

inline SectionBuilder::Object paragraph(std::uint32_t oid, std::u16string text)
{
    return { oid, Ids::richTextNode, PropertySet().text(Ids::richText, text) };
}

inline SectionBuilder::Object element(std::uint32_t oid, std::vector<std::uint32_t> content,
    std::vector<std::uint32_t> nested = {}, bool listEntry = false)
{
    PropertySet properties;
    properties.objectIds(Ids::contentChildNodes, content);
    // Without nested elements the property is left out, not written as an empty list.
    if (!nested.empty())
        properties.objectIds(Ids::elementChildNodes, nested);
    // This only refers to oid 0x99; the list object itself is not made here.
    if (listEntry)
        properties.objectIds(Ids::listNodes, { 0x99 });
    return { oid, Ids::outlineElement, properties };
}

inline std::string field(const KorvidKit::Node& node, std::string_view name)
{
    // The first field of that name wins if there are several.
    for (const KorvidKit::FieldValue& value : node.fields) {
        if (value.name == name)
            return value.value;
    }
    // Differs from an empty string, so a missing field can be told from an empty one.
    return "<none>";
}

inline std::size_t countNodes(const KorvidKit::Node& node)
{
    std::size_t count = 1;
    for (const KorvidKit::Node& child : node.children)
        count += countNodes(child);
    return count;
}

inline std::size_t imageBytes(const KorvidKit::Node& node)
{
    std::size_t total = 0;
    // A field without data adds nothing.
    for (const KorvidKit::FieldValue& value : node.fields)
        total += value.data ? value.data->size() : 0;
    for (const KorvidKit::Node& child : node.children)
        total += imageBytes(child);
    return total;
}

} // namespace OneNoteTesting
