#pragma once

#include "KorvidKit/FormatSpec.h"
#include "KorvidKit/Node.h"
#include "KorvidKit/Parser.h"
#include "KorvidKit/Serializer.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Small specs written inline (a root body and segments in JSON) parsed over bytes, and the
// helpers the engine's tests share.
namespace KorvidKit::Testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text)
{
    return { text.begin(), text.end() };
}

// A new, empty folder under the temporary directory; the test removes it.
inline std::filesystem::path freshFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "korvid-tests-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

inline FormatSpec makeSpec(
    std::string_view root, std::string_view segments = "{}", std::string_view format = "t")
{
    return FormatSpec::decode(R"({"format":")" + std::string(format) + R"(","root":)" + std::string(root)
        + R"(,"segments":)" + std::string(segments) + "}");
}

inline Node parseSpec(
    std::string_view root, std::string_view segments, Bytes bytes, const Parser::SpecMap& specs = {})
{
    const FormatSpec spec = makeSpec(root, segments);
    return Parser::parse(spec, std::move(bytes), specs);
}

// The text tree, the most compact way to compare whole results.
inline std::string parseToTree(
    std::string_view root, std::string_view segments, Bytes bytes, const Parser::SpecMap& specs = {})
{
    return Serializer::tree(parseSpec(root, segments, std::move(bytes), specs));
}

// A body of fields only.
inline std::string fieldsBody(std::string_view fields)
{
    return R"({"fields":[)" + std::string(fields) + "]}";
}

// The value of the first field of that name, depth first; empty when there is none.
inline std::string fieldOf(const Node& node, std::string_view name)
{
    for (const FieldValue& field : node.fields)
        if (field.name == name)
            return field.value;
    for (const Node& child : node.children)
        if (std::string value = fieldOf(child, name); !value.empty())
            return value;
    return {};
}

} // namespace KorvidKit::Testing
