#pragma once

#include "KorvidKit/Node.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace KorvidKit::detail {

// The first field of that name, as readers of a content tree take it; none without one.
inline const FieldValue* firstField(const Node& node, std::string_view name)
{
    const auto found = std::ranges::find(node.fields, name, &FieldValue::name);
    return found == node.fields.end() ? nullptr : &*found;
}

inline std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace KorvidKit::detail
