#pragma once

#include <QString>

#include <variant>

namespace Quorvane {

// What a document window hands back to the entry point. No result at all counts as Cancelled.
struct QuorvaneResult {
    struct Copy {
        QString text; // the whole editor text
        bool operator==(const Copy&) const = default;
    };
    struct PasteBack {
        QString text;
        bool operator==(const PasteBack&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    // Never produced by the window's footer; emitted as nothing with exit code 0.
    struct ViewOnly {
        bool operator==(const ViewOnly&) const = default;
    };

    std::variant<Copy, PasteBack, Cancelled, ViewOnly> value;

    bool operator==(const QuorvaneResult&) const = default;
};

} // namespace Quorvane
