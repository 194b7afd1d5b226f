#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include "ZephCore/StructuredParsers/XMLStructuredNode.h"

#include <QString>

#include <optional>
#include <vector>

namespace Quorvane {

// Adds an SVG transform to the source: the innermost transformable element at the caret gets or
// extends its `transform` attribute, or the complete elements of a selection are wrapped in a
// `g`. Pure; positions are UTF-16 units, as the parser's node ranges are.
namespace SVGTransformWizard {

struct EditResult {
    QString text;
    IndexRange selection;
    std::optional<QString> message;

    bool operator==(const EditResult&) const = default;
};

using Node = ZephCore::XMLStructuredNode;

bool isTransformable(const Node& node);
// "&", then the double quote, "<" and ">" as entities; single quotes stay.
QString escapedTransform(const QString& transform);

// `transform` is already trimmed.
std::optional<EditResult> apply(const QString& transform, const QString& text, IndexRange selection);
std::optional<EditResult> wrapSelectedElements(
    const QString& transform, const QString& text, const Node& document, IndexRange selection);
// Both ends of a node's range count as inside it.
const Node* deepestTransformable(qsizetype offset, const Node& node);
std::vector<const Node*> topLevelSelectedTransformables(const Node& document, IndexRange selection);
void collectTopLevelSelected(const Node& node, IndexRange selection, std::vector<const Node*>& into);
QString indentationBefore(qsizetype position, const QString& text);
std::optional<IndexRange> openingTagRange(const Node& element, const QString& text);
std::optional<EditResult> editElement(
    const Node& element, const QString& transform, const QString& text, bool appendToExisting);

} // namespace SVGTransformWizard

} // namespace Quorvane
