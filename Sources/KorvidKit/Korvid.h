#pragma once

#include "KorvidKit/Node.h"

#include <string>

namespace KorvidKit::Korvid {

// The outcome of one parse: what produced the tree (a spec's format or an extractor's name).
struct Result {
    std::string format{};
    Node tree{};

    bool operator==(const Result&) const = default;
};

} // namespace KorvidKit::Korvid
