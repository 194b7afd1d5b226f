#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Editor/SourceStructureMatcher.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace Quorvane {

// One tag found by the tag rule.
struct XMLTagToken {
    QString name; // lower-cased
    SourceRange range; // from "<" to ">"
    bool closing = false;
    bool selfClosing = false; // "/>", or a void element in html mode

    bool operator==(const XMLTagToken&) const = default;
};

// The structures other than brackets that the caret can belong to. Each rule scans the whole
// text once with its expression, anchors on the last match starting at or before the caret, and
// answers none outside its modes.
namespace StructureMates {

// Every tag of the text by the tag rule's expression, in order.
std::vector<XMLTagToken> xmlTagTokens(QStringView text, AppMode mode);
// xml, html and svg: the tag pair, names compared lower-cased.
std::optional<SourceMateMatch> xmlTagMate(QStringView text, qsizetype caret, AppMode mode);
// markdown: the heading and its section, up to the next heading of the same or a higher level.
std::optional<SourceMateMatch> markdownSectionMate(QStringView text, qsizetype caret, AppMode mode);
// mermaid: a subgraph line and its end line.
std::optional<SourceMateMatch> mermaidMate(QStringView text, qsizetype caret, AppMode mode);
// yaml, toml and ini: a section head and its section, up to the next head.
std::optional<SourceMateMatch> settingsSectionMate(QStringView text, qsizetype caret, AppMode mode);

// The four rules above in that order; the first that answers.
std::optional<SourceMateMatch> structureMate(QStringView text, qsizetype caret, AppMode mode);

} // namespace StructureMates

// Every tag pair of one text, found once, for callers that ask at each press: answers as
// StructureMates::xmlTagMate does, by a binary search.
class XMLTagIndex {
public:
    XMLTagIndex() = default;
    // Empty outside xml, html and svg.
    XMLTagIndex(QStringView text, AppMode mode);

    std::optional<SourceMateMatch> mate(qsizetype caret) const;
    std::size_t size() const { return tags_.size(); }

private:
    struct Tag {
        SourceRange range;
        std::int64_t partner = -1; // the mate's index in tags_; -1 when none or self-closing
        bool closing = false;
    };

    std::vector<Tag> tags_;
};

} // namespace Quorvane
