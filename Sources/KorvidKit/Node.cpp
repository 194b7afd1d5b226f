/*
 * Writes a node tree as JSON text and reads it back, both by recursion over the children, so call
 * depth follows tree depth. The two directions use the same member names and must change together.
 * A field's data is lost on the way, so a tree that carried it does not compare equal after a
 * round trip.
 */
#include "KorvidKit/Node.h"

#include "KorvidKit/detail/JsonDecoding.h"
#include "Platform/JsonWriter.h"

namespace KorvidKit {

namespace {

void writeOptional(
    Platform::JsonWriter& writer, std::string_view key, const std::optional<std::string>& value)
{
    // Key and value are written together or not at all; a present but empty string is still
    // written.
    if (value) {
        writer.key(key);
        writer.string(*value);
    }
}

void writeNode(Platform::JsonWriter& writer, const Node& node)
{
    writer.beginObject();
    writer.key("name");
    writer.string(node.name);
    writeOptional(writer, "type", node.type);
    writer.key("offset");
    writer.integer(node.offset);
    writer.key("length");
    writer.integer(node.length);
    writeOptional(writer, "description", node.description);
    // Written even when empty, as is "children", because decodeNode requires both members.
    writer.key("fields");
    writer.beginArray();
    for (const FieldValue& field : node.fields) {
        writer.beginObject();
        writer.key("name");
        writer.string(field.name);
        writer.key("value");
        writer.string(field.value);
        writeOptional(writer, "description", field.description);
        writeOptional(writer, "raw", field.raw);
        writer.endObject();
    }
    writer.endArray();
    writer.key("children");
    writer.beginArray();
    for (const Node& child : node.children)
        writeNode(writer, child);
    writer.endArray();
    writer.endObject();
}

Node decodeNode(const detail::JsonValue& json)
{
    // Designated initializers must keep the declaration order of Node.
    Node node {
        .name = json.required("name").string(),
        .type = json.optionalString("type"),
        .offset = json.required("offset").integer(),
        .length = json.required("length").integer(),
        .description = json.optionalString("description"),
        .fields = {},
        .children = {},
    };
    json.required("fields").forEachElement([&](const detail::JsonValue& field) {
        node.fields.push_back(FieldValue {
            .name = field.required("name").string(),
            .value = field.required("value").string(),
            .description = field.optionalString("description"),
            .raw = field.optionalString("raw"),
            .data = std::nullopt,
        });
    });
    json.required("children").forEachElement([&](const detail::JsonValue& child) {
        node.children.push_back(decodeNode(child));
    });
    return node;
}

} // namespace

std::string encodeJson(const Node& node)
{
    try {
        Platform::JsonWriter writer({ .pretty = true, .escapeSlashes = false });
        writeNode(writer, node);
        return writer.take();
    } catch (const Platform::JsonWriteError&) {
        // Text written before the failure is dropped with the writer. decodeNodeJson does not
        // accept this result, as it lacks the required "name".
        return "{}";
    }
}

Node decodeNodeJson(std::string_view jsonText)
{
    constexpr std::string_view documentName = "result tree";
    const nlohmann::json document = detail::readJsonDocument(jsonText, documentName);
    return decodeNode(detail::JsonValue(document, "", documentName));
}

} // namespace KorvidKit
