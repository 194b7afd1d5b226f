#pragma once

#include "KorvidKit/FormatSpec.h"
#include "KorvidKit/Node.h"
#include "KorvidKit/Parser.h"
#include "KorvidKit/Serializer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Small specs written inline: a root body and segments in JSON, parsed over bytes.
namespace KorvidKit::Testing {

using Bytes = std::vector<std::uint8_t>;

inline FormatSpec makeSpec(std::string_view root, std::string_view segments = "{}", std::string_view format = "t")
{
    return FormatSpec::decode(R"({"format":")" + std::string(format) + R"(","root":)" + std::string(root)
                              + R"(,"segments":)" + std::string(segments) + "}");
}

inline Node parseSpec(std::string_view root, std::string_view segments, Bytes bytes,
                      const Parser::SpecMap& specs = {})
{
    const FormatSpec spec = makeSpec(root, segments);
    return Parser::parse(spec, std::move(bytes), specs);
}

// The text tree, the most compact way to compare whole results.
inline std::string parseToTree(std::string_view root, std::string_view segments, Bytes bytes,
                               const Parser::SpecMap& specs = {})
{
    return Serializer::tree(parseSpec(root, segments, std::move(bytes), specs));
}

// A body of fields only.
inline std::string fieldsBody(std::string_view fields)
{
    return R"({"fields":[)" + std::string(fields) + "]}";
}

} // namespace KorvidKit::Testing
